#include "browser/control/CFileSelCtrlContainer.h"

#include <QPainter>
#include <algorithm>

#include <tinyxml.h>

#include "browser/bars/CWndRightCommand.h"
#include "browser/control/CWndRightView.h"
#include "browser/model/CFileSelCtrlConfig.h"
#include "browser/model/CFileSelIconManager.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/views/BrowserPictures.h"
#include "browser/views/BrowserSkin.h"
#include "browser/views/CommandBand.h"
#include "browser/views/TabOrder.h"

namespace FileSelCtrl {

namespace {

// The root element of the skin file, null when it cannot be read.
const TiXmlElement* ReadSkinFile(TiXmlDocument& document, const std::filesystem::path& skinFile) {
    return document.LoadFile(skinFile.string().c_str()) ? document.RootElement() : nullptr;
}

}  // namespace

CFileSelCtrlContainer::CFileSelCtrlContainer(CFileVirtualNodeManager& manager, QWidget* parent)
    : CWndBaseContainer(kVerticalSplitter, parent), manager_(manager) {
    const CFileSelCtrlConfig& config = CFileSelCtrlConfig::GetInstance();
    // The panes take the skin values when they are built.
    TiXmlDocument document;
    const TiXmlElement* root = ReadSkinFile(document, config.GetSkinFilePath());
    ReadBrowserSkin(root, Skin());
    // The model's trees were made before the skin was read.
    manager_.RefreshCaptions();
    LoadBrowserPictures(config.GetLanguageFolder());
    left_ = std::make_unique<CWndLeftView>(manager, [this](bool collapse) { SetLeftCollapsed(collapse); }, this);
    // Until the user places the splitter, the tree pane follows its rows.
    left_->SetWantedWidthHook([this] {
        if (!splitterPlaced_) Relayout(false, 0);
    });
    left_->setObjectName(QString::number(kLeftViewId));
    right_ = std::make_unique<CWndRightView>();
    right_->ReadSkin(root);
    right_->Create(this, QRect(), kRightViewId);
    ChainTabOrder(TabStops());
}

std::vector<QWidget*> CFileSelCtrlContainer::TabStops() {
    CWndRightCommand& command = right_->CommandStrip();
    return {&left_->Tabs(),
            &command.Button(CWndRightCommand::kSearch),
            &command.Button(CWndRightCommand::kIconView),
            &command.Button(CWndRightCommand::kReportView),
            &command.Button(CWndRightCommand::kPreviewView),
            &left_->PathTree(),
            &left_->TypeTree(),
            &right_->ReportList().Header(),
            &right_->ReportList(),
            &right_->SelectAllBar(),
            &right_->IconView()};
}

CFileSelCtrlContainer::~CFileSelCtrlContainer() {
    right_.reset();
    left_.reset();
    // The next browser looks the extensions up afresh.
    CFileSelIconManager::GetInstance().Clear();
}

SplitterLayout CFileSelCtrlContainer::Limits() const {
    // The right view's own answer counts too: the pane's width is known only
    // once the pane has been laid out.
    return SplitterLayout{width(), Skin().splitterWidth, std::max(rightMinimum_, right_->GetMinWidth())};
}

int CFileSelCtrlContainer::ClampSplitterPos(int position) { return Limits().Clamp(position); }

void CFileSelCtrlContainer::Relayout(bool userMoved, int position) {
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    if (userMoved) {
        if (!Limits().Accepts(position)) return;  // a refused drag keeps the layout
        splitterPos_ = position;
        splitterPlaced_ = true;
    } else if (!splitterPlaced_) {
        // Until the user moves it, the left pane is as wide as its texts
        // want, within the room a wider window gives.
        splitterPos_ = Limits().Fitting(left_->WantedWidth());
    }
    if (left_->IsCollapsed()) {
        right_->setGeometry(0, 0, w, h - 1);
        return;
    }
    left_->setGeometry(0, 0, splitterPos_, h - 1);
    left_->show();
    const int s = Skin().splitterWidth;
    right_->setGeometry(splitterPos_ + s, 0, w - splitterPos_ - s, h - 1);
}

void CFileSelCtrlContainer::SetLeftCollapsed(bool collapse) {
    if (collapse && !left_->IsCollapsed()) {
        right_->setGeometry(0, 0, width(), height());
        left_->SetCollapsed(true);
        left_->setGeometry(0, 0, 500, Skin().commandHeight);
        left_->raise();
    } else if (!collapse && left_->IsCollapsed()) {
        left_->SetCollapsed(false);
        Relayout(false, 0);
    }
}

void CFileSelCtrlContainer::EnsurePreviewRoom() {
    const int s = Skin().splitterWidth;
    if (width() - splitterPos_ - s < kPreviewRoom) Relayout(true, width() - s - kPreviewRoom - 1);
}

bool CFileSelCtrlContainer::LoadSkin(const std::filesystem::path& skinFile) {
    TiXmlDocument document;
    const TiXmlElement* root = ReadSkinFile(document, skinFile);
    ReadSkin(root);
    return root != nullptr;
}

void CFileSelCtrlContainer::ReadSkin(const TiXmlElement* root) {
    ReadBrowserSkin(root, Skin());
    // The right view makes its fonts from what it read, also without a file.
    right_->ReadSkin(root);
}

bool CFileSelCtrlContainer::ReloadSkin(const std::filesystem::path& skinFile) {
    const bool loaded = LoadSkin(skinFile);
    manager_.RefreshCaptions();
    left_->RefreshTexts();
    right_->RefreshTexts();
    return loaded;
}

void CFileSelCtrlContainer::EnableViews(bool enable) {
    left_->PathTree().SetReady(enable);
    left_->TypeTree().SetReady(enable);
    right_->EnableViews(enable);
}

void CFileSelCtrlContainer::ResetPreview() { right_->ResetPreview(); }

void CFileSelCtrlContainer::ResetViews() { right_->ResetViews(); }

void CFileSelCtrlContainer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), platform::ui::ToQColor(Skin().splitterColor));
    PaintCommandBand(p, width(), Skin().commandHeight);
}

}  // namespace FileSelCtrl
