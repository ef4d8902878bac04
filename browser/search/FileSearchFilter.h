// One search's compiled condition: built once from a FileSearchCondition on
// the search thread, asked about every found file of the walk, then dropped.
#pragma once

#include "browser/search/CWildcardListFilter.h"
#include "browser/search/CWildcardNameFilter.h"
#include "browser/search/FileSearchCondition.h"
#include "browser/search/FileSearchHolder.h"
#include "browser/search/FileTimeRange.h"
#include "browser/search/IFileFilter.h"

class CFileNode;

namespace FileSelCtrl {

class FileSearchFilter {
public:
    explicit FileSearchFilter(FileSearchCondition condition);
    FileSearchFilter(const FileSearchFilter&) = delete;  // members point into condition_
    FileSearchFilter& operator=(const FileSearchFilter&) = delete;

    // True when the node's file passes every criterion that is on; false for
    // a node without facts.
    bool Matches(const CFileNode* node) const;
    bool MatchesProperties(const IFileProperties* file) const;

    const FileSearchCondition& Condition() const { return condition_; }

private:
    FileSearchCondition condition_;
    CWildcardNameFilter nameFilter_;
    FileTimeRange timeRange_;
    FileSearchHolder sizeRange_;
    CWildcardListFilter maskFilter_;
    CFileAttributeFilter attributeFilter_;
};

}  // namespace FileSelCtrl
