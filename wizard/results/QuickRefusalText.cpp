#include "wizard/results/QuickRefusalText.h"

#include "app/ResourceManager.h"
#include "platform/os/CheckedFormat.h"

namespace UiCtrl {

std::string FormatQuickRefusals(const std::vector<QuickRefusalNote>& refusals) {
    std::string text;
    for (const QuickRefusalNote& note : refusals) {
        if (note.why == QuickRefusal::kNone) continue;
        if (!text.empty()) text += '\n';
        text += platform::FormatChecked(LoadLangString(QuickRefusalKey(note.why)), note.target);
    }
    return text;
}

}  // namespace UiCtrl
