#include "wizard/results/QuickRefusalText.h"

#include "app/ResourceManager.h"
#include "platform/os/CheckedFormat.h"

namespace UiCtrl {

std::string FormatQuickRefusals(const std::vector<QuickRefusalNote>& refusals) {
    std::string text;
    for (const QuickRefusalNote& note : refusals) {
        if (note.why == QuickRefusal::kNone) continue;
        if (!text.empty()) text += '\n';
        // Records a silent disk did not give say nothing of its file system.
        const char* key = note.diskStoppedAnswering ? "QuickDiskSilent" : QuickRefusalKey(note.why);
        text += platform::FormatChecked(LoadLangString(key), note.target);
    }
    return text;
}

}  // namespace UiCtrl
