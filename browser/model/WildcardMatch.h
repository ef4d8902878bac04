// Matching a name against a file-name mask with '*' (any run of characters)
// and '?' (any one character), as the browser's quick name search uses it.
#pragma once

#include <string_view>

namespace FileSelCtrl {

// Byte-wise; the caller lower-cases both sides for a search that ignores case.
bool WildcardMatch(std::string_view mask, std::string_view name);

}  // namespace FileSelCtrl
