#include "browser/model/TreeMessages.h"

#include <utility>

namespace FileSelCtrl {

bool TreeNoticeQueue::Append(std::vector<TreeNotice>& batch) {
    if (batch.empty()) return false;
    std::lock_guard lock(mutex_);
    const bool wasEmpty = queued_.empty();
    for (TreeNotice& n : batch) queued_.push_back(std::move(n));
    batch.clear();
    return wasEmpty;
}

std::vector<TreeNotice> TreeNoticeQueue::Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(queued_, {});
}

void TreeNoticeQueue::Discard() {
    std::vector<TreeNotice> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queued_);
    }
    // The references go outside the lock: a node released here may take
    // other locks on its way out.
}

}  // namespace FileSelCtrl
