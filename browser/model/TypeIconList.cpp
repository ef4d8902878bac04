/*
 * Keeps pointers to icon entries in one mutex-guarded list and converts between list positions and
 * tree icon indices.
 */
#include "browser/model/TypeIconList.h"

namespace FileSelCtrl {

TypeIconList& TypeIconList::Instance() {
    static TypeIconList list;
    return list;
}

int TypeIconList::Append(const IconTypeEntry* entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
    // The first entry gets 7 + 1 - 1 = 7, right after the category pictures.
    return kCategoryIcons + static_cast<int>(entries_.size()) - 1;
}

const IconTypeEntry* TypeIconList::At(int index) const {
    std::lock_guard lock(mutex_);
    const int i = index - kCategoryIcons;
    return i >= 0 && i < static_cast<int>(entries_.size()) ? entries_[static_cast<std::size_t>(i)] : nullptr;
}

}  // namespace FileSelCtrl
