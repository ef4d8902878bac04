#include "wizard/results/UnscannedTargetText.h"

#include "app/ResourceManager.h"
#include "platform/os/CheckedFormat.h"

namespace UiCtrl {

std::string FormatUnscannedTargets(const std::vector<TargetSizeCheck>& targets) {
    std::string text;
    for (const TargetSizeCheck& target : targets) {
        if (target.fault == TargetSizeFault::kNone) continue;
        if (!text.empty()) text += '\n';
        if (target.fault == TargetSizeFault::kEmpty)
            text += LoadLangString("DiskEmpty");
        else
            text += platform::FormatChecked(LoadLangString("DiskTooSmall"), static_cast<long long>(target.bytes));
    }
    return text;
}

}  // namespace UiCtrl
