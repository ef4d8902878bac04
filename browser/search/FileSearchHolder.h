// The search's size criterion: the file's size at most or at least a bound
// (inclusive). Refers to the size fields of the owning filter's condition.
#pragma once

#include "browser/search/FileSearchCondition.h"
#include "browser/search/IFileFilter.h"

namespace FileSelCtrl {

class FileSearchHolder : public IFileFilter {
public:
    void Set(const SearchSizeFields* fields) { fields_ = fields; }
    bool Match(const IFileProperties* file) const override;

private:
    const SearchSizeFields* fields_ = nullptr;
};

}  // namespace FileSelCtrl
