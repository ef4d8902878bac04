#include "wizard/recovery/ExportResult.h"

#include "app/ResourceManager.h"
#include "app/scan/RecoveryGraph.h"
#include "app/skin/UILinkItem.h"
#include "app/skin/UIPicButton.h"
#include "app/skin/UIStaticItem.h"
#include "platform/os/CheckedFormat.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Shell.h"

using namespace platform::ui;

ExportResult::ExportResult(QWidget* parent, RecoveryGraph* graph)
    : HomeBaseDialog(kPopupTemplate, parent), graph_(graph != nullptr ? graph : RecoveryGraph::GetInstance()) {}

std::string ExportResult::TitleText() const {
    if (success_ != 0 && !damaged_.empty())
        return platform::FormatChecked(LoadLangString("RecoveryDamagedCount").c_str(),
                                       static_cast<long long>(damaged_.size()));
    if (success_ != 0) return LoadLangString("RecoveryCompleted");
    if (failedFiles_ <= 0) return LoadLangString("RecoveryFailed");
    return platform::FormatChecked(LoadLangString("RecoveryFailedCount").c_str(), static_cast<long long>(failedFiles_),
                                   static_cast<long long>(totalFiles_));
}

std::string ExportResult::DamageText() const {
    std::string text;
    for (const DamagedFile& file : damaged_) {
        if (!text.empty()) text += ", ";
        text += platform::FormatChecked(LoadLangString("RecoveryDamagedFile").c_str(), file.name.c_str(),
                                        static_cast<long long>(file.unreadableSectors),
                                        static_cast<long long>(file.missingBytes));
        if (text.size() > 2000) break;  // the line shows far less; the log holds them all
    }
    return text;
}

bool ExportResult::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    LoadSkin("ExportResult");
    for (int id : {302, 303, 304, 306})
        if (UiCtrl::UiItem* item = SkinItem(id)) item->Show(false);
    auto* picture = dynamic_cast<UiCtrl::UIPicButton*>(SkinItem(kPicture));
    if (picture != nullptr && success_ == 0) picture->SetImages(293, 293, 293, 293);
    auto* label = dynamic_cast<UiCtrl::UIStaticItem*>(SkinItem(kLabel));
    const Rect labelText = label != nullptr ? label->GetTextRect() : Rect{68, 100, 68, 120};
    if (target_.empty()) target_ = graph_->LastRecoveryFolder();
    auto* link = dynamic_cast<UiCtrl::UILinkItem*>(SkinItem(kLink));
    if (link != nullptr) {
        // The link shows the folder; the dialog opens it (the link item itself
        // opens only web addresses).
        link->SetText(target_);
        link->SetUrl({});
        Rect r = link->GetRect();
        r.top = 100;
        r.bottom = 120;
        link->SetRect(r);
        link->FitWidthToText(labelText.right + 4);
    }
    if (label != nullptr) {
        Rect r = label->GetRect();
        r.top = 100;
        r.bottom = 120;
        label->SetRect(r);
    }
    if (picture != nullptr) {
        Rect r = picture->GetRect();
        r.top = 70;
        r.bottom = 118;
        picture->SetRect(r);
    }
    if (success_ != 0) {
        OpenFolder(target_);
    } else if (target_.empty() || failedFiles_ <= 0) {
        // Nothing was written that could be shown.
        if (label != nullptr) label->Show(false);
        if (link != nullptr) link->Show(false);
    }
    return result;
}

bool ExportResult::OnCommand(WParam wParam, LParam lParam) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (id == kLink) {
        OpenFolder(target_);
        platform::SendUsageEvent(kUsageLinkClicked);
    } else if (id == kOk) {
        EndDialog(IDOK);
    } else if (id == kClose) {
        EndDialog(IDCANCEL);
    }
    return HomeBaseDialog::OnCommand(wParam, lParam);
}

int ExportResult::DrawBackground(Canvas& dc) { return FillDialogFooter(dc, this); }

int ExportResult::DrawTexts(Canvas& dc) {
    const QFont oldFont = dc.SelectFont(ResourceManager::GetInstance()->GetFont(17, 600, 0));
    const ColorRef oldColour = dc.SetTextColor(Rgb(0, 0, 0));
    Rect title{68, 68, 450, 88};
    if (success_ == 0 && (target_.empty() || failedFiles_ <= 0)) {
        title.top += 12;
        title.bottom += 12;
    }
    dc.DrawText(TitleText(), title, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    if (const std::string damage = DamageText(); !damage.empty()) {
        dc.SelectFont(ResourceManager::GetInstance()->GetFont(14, 400, 0));
        dc.SetTextColor(Rgb(0xB0, 0x30, 0x20));
        Rect line{68, 122, 380, 140};
        dc.DrawText(damage, line, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    return 0;
}
