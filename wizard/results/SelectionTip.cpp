#include "wizard/results/SelectionTip.h"

#include "app/SizeNumber.h"
#include "engine/CFileNode.h"
#include "platform/os/CheckedFormat.h"

namespace UiCtrl {

SizeInUnit SelectionSize(std::int64_t bytes) {
    constexpr std::int64_t kKiB = 1024, kMiB = 1LL << 20, kGiB = 1LL << 30;
    SizeInUnit size;
    std::int64_t divisor = kKiB;
    if (bytes > kGiB) {
        divisor = kGiB;
        size.unit = "GB";
    } else if (bytes > kMiB) {
        divisor = kMiB;
        size.unit = "MB";
    }
    size.value = static_cast<float>(static_cast<double>(bytes) / static_cast<double>(divisor));
    return size;
}

std::string FormatSelectionTip(const std::string& format, const CheckedSummary& summary) {
    const SizeInUnit size = SelectionSize(summary.bytes);
    return platform::FormatChecked(format, static_cast<int>(summary.files), FormatSizeNumber(size.value), size.unit);
}

}  // namespace UiCtrl
