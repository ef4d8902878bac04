// The search's time criterion: one of the file's three times inside an
// inclusive range. Refers to the time fields of the owning filter's condition.
#pragma once

#include "browser/search/FileSearchCondition.h"
#include "browser/search/IFileFilter.h"

namespace FileSelCtrl {

class FileTimeRange : public IFileFilter {
public:
    // Puts the bounds in order (exchanges them in the fields when reversed).
    explicit FileTimeRange(SearchTimeFields* fields);
    bool Match(const IFileProperties* file) const override;
    bool Contains(platform::FileTime t) const;

private:
    const SearchTimeFields* fields_;
};

}  // namespace FileSelCtrl
