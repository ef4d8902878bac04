// The program's hooks for the whole-wizard tests, less the advert (no test
// asks an outside server), with what the recover command's flow answered
// kept (the page does not say it). The results page's hooks are dropped
// again at the end.
#pragma once

#include "engine/CFileNode.h"
#include "wizard/main/MainDialogHooks.h"
#include "wizard/main/ProgramHooks.h"
#include "wizard/results/ResultsPageHooks.h"

namespace e2e {

class WizardProgramHooks {
public:
    WizardProgramHooks() {
        UiCtrl::InstallProgramHooks();
        UiCtrl::MainDialogHooks main = UiCtrl::GetMainDialogHooks();
        main.openAdvert = nullptr;
        UiCtrl::SetMainDialogHooks(main);
        UiCtrl::ResultsPageHooks hooks = UiCtrl::GetResultsPageHooks();
        hooks.recover = [this, flow = hooks.recover](UiCtrl::RecoveryGraphWnd& page, CFileNode* node) {
            return recovered = flow(page, node);
        };
        UiCtrl::SetResultsPageHooks(hooks);
    }
    ~WizardProgramHooks() { UiCtrl::SetResultsPageHooks({}); }
    WizardProgramHooks(const WizardProgramHooks&) = delete;
    WizardProgramHooks& operator=(const WizardProgramHooks&) = delete;

    int recovered = 1234;  // the flow's answer; 1234 until it ran
};

}  // namespace e2e
