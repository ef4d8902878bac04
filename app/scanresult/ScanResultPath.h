// Names of scan-result files: the ".rsf" extension is recognised in any
// case, and a path is never changed except for the extension added to it.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char* kScanResultExtension = ".rsf";

// True when the path ends in ".rsf" in any mix of cases.
bool HasScanResultExtension(std::string_view path);
// The path as given when it already ends in ".rsf" (any case), else the path
// with ".rsf" appended. The rest of the path keeps its case.
std::string WithScanResultExtension(std::string_view path);

// A file-dialog filter "<description> (*.rsf *.rsF ... *.RSF)" that shows
// scan-result files whatever the case of their extension.
std::string ScanResultFileFilter(std::string_view description);
