// The icons of the file-type tree beyond the category pictures: each
// extension listed in FileType.xml adds its icon-cache entry here, and the
// tree shows it at the index it got. The category pictures of the skin take
// the first indices.
#pragma once

#include <mutex>
#include <vector>

namespace FileSelCtrl {

struct IconTypeEntry;

class TypeIconList {
public:
    // Cells of the skin's category picture strip, ahead of the extension icons.
    static constexpr int kCategoryIcons = 7;

    static TypeIconList& Instance();
    // The index the entry's icon is shown at.
    int Append(const IconTypeEntry* entry);
    // The entry at an index past the category pictures; null otherwise.
    const IconTypeEntry* At(int index) const;

private:
    mutable std::mutex mutex_;
    std::vector<const IconTypeEntry*> entries_;
};

}  // namespace FileSelCtrl
