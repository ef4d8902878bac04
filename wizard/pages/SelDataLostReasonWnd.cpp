/*
 * Turns WM_COMMAND ids into one current choice: ids 100 to 103 become a zero-based reason that is
 * stored, handed to the recovery graph and reported as a usage event. Ids from 200 up are posted
 * to the parent instead, with this page as the sender. Create loads the items before it resets the
 * choice, because the reset ticks an item through the same OnCommand path as a user's choice.
 */
#include "wizard/pages/SelDataLostReasonWnd.h"

#include "app/scan/RecoveryGraph.h"
#include "app/skin/UiCheckBtnWithoutWnd.h"
#include "platform/os/Log.h"
#include "platform/os/UsageReport.h"

namespace UiCtrl {

using namespace platform::ui;

namespace {
constexpr int kFirstReason = 100;
constexpr int kLastReason = 103;
constexpr int kUsageReason = 12289;
}  // namespace

SelDataLostReasonWnd::SelDataLostReasonWnd(RecoveryGraph* graph)
    : UiSdkWndBase("SelDataLostReasonWnd", 0, 0, 0), graph_(graph) {}

RecoveryGraph* SelDataLostReasonWnd::Graph() const {
    return graph_ != nullptr ? graph_ : RecoveryGraph::GetInstance();
}

int SelDataLostReasonWnd::Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) {
    UiSdkWndBase::Create(parent, left, top, right, bottom, style);
    // Created hidden stays hidden when the parent is shown later.
    if ((style & WS_VISIBLE) == 0) hide();
    LoadSkinItems("DataLostReason", this, items_);
    ResetReason();
    return 0;
}

int SelDataLostReasonWnd::OnLanguageChanged() {
    for (auto& [id, item] : items_) item->ReloadCaption();
    return 0;
}

LResult SelDataLostReasonWnd::WindowProc(unsigned msg, WParam wParam, LParam lParam) {
    const LResult result = DefWndProc(msg, wParam, lParam);
    if (msg == WM_COMMAND) OnCommand(static_cast<int>(LowWord(wParam)));
    return result;
}

int SelDataLostReasonWnd::OnCommand(int id) {
    if (id >= 200) {
        platform::ui::PostMessage(parentWidget(), WM_COMMAND, static_cast<WParam>(id), reinterpret_cast<LParam>(this));
        return 0;
    }
    if (id < kFirstReason || id > kLastReason) return 0;
    // The old tile is found through reason_, so it must be unticked before reason_ changes. Id 102
    // gives reason 2, and the next change finds that tile again as 100 + 2. Choosing the current
    // tile once more unticks and reticks it.
    if (auto* old = dynamic_cast<UiCheckBtnWithoutWnd*>(Item(kFirstReason + reason_))) old->SetChecked(false);
    reason_ = id - kFirstReason;
    Graph()->SetScanChoice(reason_);
    if (auto* chosen = dynamic_cast<UiCheckBtnWithoutWnd*>(Item(id))) chosen->SetChecked(true);
    platform::SendUsageEvent(kUsageReason, reason_);
    WriteLog("%s SelDataLostReason %d\r\n", "UiCtrl::SelDataLostReasonWnd::OnCommand", reason_);
    return 0;
}

void SelDataLostReasonWnd::ResetReason() { OnCommand(kFirstReason); }

}  // namespace UiCtrl
