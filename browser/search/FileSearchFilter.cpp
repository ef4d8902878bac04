/*
 * Combines the name, mask, time, size and attribute tests of one search. The name test needs no
 * criterion bit, the others run only when theirs is set, and the first failure ends the check.
 */
#include "browser/search/FileSearchFilter.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"

namespace FileSelCtrl {

// condition_ is declared first and so built first; the other members read it or keep pointers into
// it, and timeRange_ may exchange its time bounds.
FileSearchFilter::FileSearchFilter(FileSearchCondition condition)
    : condition_(std::move(condition)),
      nameFilter_(condition_.namePattern, condition_.caseSensitive != 0),
      timeRange_(&condition_.time),
      maskFilter_(condition_.maskList),
      attributeFilter_(condition_.allAttributes != 0 ? -1 : kAttrEncrypted) {
    sizeRange_.Set(&condition_.size);
}

bool FileSearchFilter::Matches(const CFileNode* node) const {
    return node != nullptr && MatchesProperties(node->GetProperties());
}

bool FileSearchFilter::MatchesProperties(const IFileProperties* file) const {
    if (file == nullptr) return false;
    const std::uint32_t criteria = condition_.criteria;
    // Unknown attributes keep the file: only a known 0x40 leaves it out.
    if ((criteria & kCriterionNoEncrypted) != 0 && condition_.allAttributes == 0 && attributeFilter_.Match(file))
        return false;
    if (!nameFilter_.Match(file)) return false;
    if ((criteria & kCriterionMaskList) != 0 && !maskFilter_.Match(file)) return false;
    if ((criteria & kCriterionTimeRange) != 0 && !timeRange_.Match(file)) return false;
    if ((criteria & kCriterionSizeBound) != 0 && !sizeRange_.Match(file)) return false;
    return true;
}

}  // namespace FileSelCtrl
