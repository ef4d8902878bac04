// What a file search asks for: a name pattern that is always tested and
// optional mask-list, time, size and encrypted-file criteria. Filled by the
// caller, default-constructed to "everything off".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/FileTime.h"

namespace FileSelCtrl {

enum SearchCriterion : std::uint32_t {
    kCriterionMaskList = 1,
    kCriterionTimeRange = 2,
    kCriterionSizeBound = 4,
    kCriterionNoEncrypted = 8,  // leave out files whose attribute word has 0x40
};

enum SearchTimeKind : std::uint32_t { kTimeLastWrite = 1, kTimeCreation = 2, kTimeLastAccess = 4 };
enum SearchSizeKind : std::uint32_t { kSizeAtMost = 1, kSizeAtLeast = 2 };

// The time fields criterion 2 reads; both bounds inclusive.
struct SearchTimeFields {
    std::uint32_t timeKind = 0;
    platform::FileTime timeFrom = 0;
    platform::FileTime timeTo = 0;
};

// The size fields criterion 4 reads; the bound is inclusive.
struct SearchSizeFields {
    std::uint32_t sizeKind = 0;
    std::uint64_t sizeLimit = 0;
};

struct FileSearchCondition {
    static constexpr std::size_t kMaxPattern = 259;  // bytes; longer patterns are cut

    std::string namePattern;  // wildcard pattern the whole name must match
    std::uint32_t criteria = 0;
    std::string maskList;  // ';'-separated wildcard masks (criterion 1)
    SearchTimeFields time;
    SearchSizeFields size;
    std::uint32_t caseSensitive = 0;
    std::uint32_t allAttributes = 0;  // nonzero: criterion 8 never excludes
};

// The browser's name search: "*" + the text lower-cased (A-Z) + "*", every
// attribute, nothing else tested, letters without case.
FileSearchCondition NameSearchCondition(std::string_view text);

}  // namespace FileSelCtrl
