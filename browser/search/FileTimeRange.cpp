/*
 * Picks one of three file times by the kind in the fields and tests it against the range, provided
 * the file marks that time as valid.
 */
#include "browser/search/FileTimeRange.h"

#include <utility>

#include "engine/IFileProperties.h"

namespace FileSelCtrl {

FileTimeRange::FileTimeRange(SearchTimeFields* fields) : fields_(fields) {
    // The exchange is written into the caller's fields, so Contains needs no order check: 20 and
    // 10 become 10 and 20.
    if (fields != nullptr && fields->timeFrom > fields->timeTo) std::swap(fields->timeFrom, fields->timeTo);
}

bool FileTimeRange::Match(const IFileProperties* file) const {
    if (file == nullptr || fields_ == nullptr) return false;
    const int valid = file->GetValidFieldMask();
    // The kind is compared whole, so combined bits such as 3 match nothing.
    switch (fields_->timeKind) {
        case kTimeLastWrite:
            return (valid & kValidLastWriteTime) != 0 && Contains(file->GetTime2());
        case kTimeCreation:
            return (valid & kValidCreationTime) != 0 && Contains(file->GetTime1());
        case kTimeLastAccess:
            return (valid & kValidLastAccessTime) != 0 && Contains(file->GetTime3());
        default:
            return false;
    }
}

bool FileTimeRange::Contains(platform::FileTime t) const {
    if (fields_ == nullptr) return false;
    return fields_->timeFrom <= t && t <= fields_->timeTo;
}

}  // namespace FileSelCtrl
