// The selected-file tip of the results page: how many found files are checked
// and how much they hold, in the unit that fits, through the language text
// "SelectedFileTip".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wizard/recovery/CheckedTotals.h"

namespace UiCtrl {

using CheckedSummary = recovery::CheckedTotals;

// Recounts each root and adds up its checked files and bytes.
inline CheckedSummary SumCheckedFiles(const std::vector<CFileSystemNode*>& roots) {
    return recovery::RecountCheckedTotals(roots);
}

// "GB" above 2^30 bytes, "MB" above 2^20, else "KB", with the value in that
// unit. The one rule for the sizes of the results header (found and selected).
struct SizeInUnit {
    double value = 0;
    const char* unit = "KB";
};
SizeInUnit SelectionSize(std::int64_t bytes);

// The format text ("%d ... (%s %s)") with the files, the size's figure in the
// chosen language's locale ("67,38" in German) and its unit, checked against
// its conversions. The found totals of the progress strip use it too.
std::string FormatSelectionTip(const std::string& format, const CheckedSummary& summary);

}  // namespace UiCtrl
