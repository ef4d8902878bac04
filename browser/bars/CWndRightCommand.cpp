/*
 * Turns clicks on four buttons into calls on the host that owns the lists. Create gives each
 * button its command id, and a click comes back with that id as WM_COMMAND through OnMessage to
 * OnCommand, which marks the selected view and then tells the host what to show. kMsgEnableButtons
 * takes a second path through OnMessage and sets selection, host view and enabled state together.
 * Pictures, tips, button size and position come from the process-wide skin and picture stores, so
 * Create reads whatever these hold at that moment.
 */
#include "browser/bars/CWndRightCommand.h"

#include <QPainter>
#include <tinyxml.h>

#include "browser/views/BrowserPictures.h"
#include "browser/views/BrowserSkin.h"
#include "browser/views/CommandBand.h"
#include "platform/os/UsageReport.h"

namespace FileSelCtrl {

namespace ui = platform::ui;

namespace {

constexpr int kCommands[] = {CWndRightCommand::kIconView, CWndRightCommand::kReportView,
                             CWndRightCommand::kPreviewView, CWndRightCommand::kSearch};

// Maps a command id to its place in buttons_, so 4011 gives 0 and 4014 gives 3. An id outside that
// range gives 1, the report view's slot, which matches the default cases of PicturesOf and TipOf.
std::size_t SlotOf(int command) {
    const int slot = command - CWndRightCommand::kIconView;
    return static_cast<std::size_t>(slot >= 0 && slot < 4 ? slot : 1);
}

// The store's field names differ from the command names: the preview command takes splitterView,
// and the search command takes previewView. TipOf pairs its texts in the same way, so change both
// together.
const ImageList& PicturesOf(int command) {
    const BrowserPictures& p = Pictures();
    switch (command) {
        case CWndRightCommand::kIconView: return p.iconView;
        case CWndRightCommand::kPreviewView: return p.splitterView;
        case CWndRightCommand::kSearch: return p.previewView;
        default: return p.reportView;
    }
}

const std::string& TipOf(int command) {
    const auto& v = Skin().viewButton;
    switch (command) {
        case CWndRightCommand::kIconView: return v.iconViewTip;
        case CWndRightCommand::kPreviewView: return v.splitterViewTip;
        case CWndRightCommand::kSearch: return v.previewViewTip;
        default: return v.reportViewTip;
    }
}

}  // namespace

CWndRightCommand::CWndRightCommand(IRightCommandHost* host, QWidget* parent) : CWndBaseContainer(0, parent), host_(host) {}

CWndRightCommand::~CWndRightCommand() = default;

bool CWndRightCommand::Create(QWidget* parent, const QRect& rect, int controlId) {
    CWndBaseContainer::Create(parent, rect, controlId);
    const auto& v = Skin().viewButton;
    for (int command : kCommands) {
        CButtonEx& button = Button(command);
        button.SetImageList(&PicturesOf(command));
        button.Create(QString(), ui::WS_CHILD | ui::WS_VISIBLE, QRect(0, 0, v.buttonWidth, v.buttonHeight), this, command);
    }
    // The report button starts out selected without a call to the host, so the host has to start
    // with the report list by itself.
    Button(kReportView).SetSelected(true);
    SetButtonTexts(font());
    PlaceButtons();
    return true;
}

CButtonEx& CWndRightCommand::Button(int command) { return buttons_[SlotOf(command)]; }

void CWndRightCommand::SetButtonTexts(const QFont& listFont) {
    for (int command : kCommands) {
        CButtonEx& button = Button(command);
        button.SetTipFont(&listFont);
        button.SetTipText(QString::fromStdString(TipOf(command)));
    }
}

// Only converts the flag to a wParam of 1 or 0; the switching is done in OnMessage.
void CWndRightCommand::SendEnableButtons(bool enable) { SendMessage(kMsgEnableButtons, enable ? 1 : 0, 0); }

void CWndRightCommand::ReadSkin(const TiXmlElement* root) {
    if (root != nullptr) ReadSkinInt(root->FirstChildElement("RightCommand"), "ButtonPos", Skin().rightButtonPos);
}

void CWndRightCommand::WriteSkin(TiXmlElement* root) {
    if (root == nullptr) return;
    TiXmlElement element("RightCommand");
    // Element and attribute names must match those in ReadSkin, or a saved position is not found
    // again. InsertEndChild stores a copy, so the local element may go out of scope.
    element.SetAttribute("ButtonPos", Skin().rightButtonPos);
    root->InsertEndChild(element);
}

// rightButtonPos is the distance from the strip's right edge to the left edge of the search
// button. With a strip 800 wide, a position of 120 and buttons 24 wide, search goes to x = 680,
// and icon, report and preview to 705, 730 and 755.
QRect CWndRightCommand::ButtonRect(int command, QSize strip) {
    const auto& v = Skin().viewButton;
    const int y = (strip.height() - v.buttonHeight) / 2;
    const int searchX = strip.width() - Skin().rightButtonPos;
    // The search button leads; the three view buttons follow one pixel apart.
    const int k = command == kSearch ? 0 : command - kIconView + 1;
    return QRect(searchX + k * (v.buttonWidth + 1), y, v.buttonWidth, v.buttonHeight);
}

void CWndRightCommand::PlaceButtons() {
    for (int command : kCommands) Button(command).setGeometry(ButtonRect(command, size()));
}

// The positions are measured from the right edge, so each change of width moves all four buttons.
void CWndRightCommand::resizeEvent(QResizeEvent*) { PlaceButtons(); }

// kSearch is left out because it starts an action and is not a view; running a search keeps the
// current view marked.
void CWndRightCommand::SelectView(int command) {
    for (int view : {kIconView, kReportView, kPreviewView}) Button(view).SetSelected(view == command);
}

ui::LResult CWndRightCommand::OnMessage(unsigned msg, ui::WParam w, ui::LParam l) {
    if (msg == ui::WM_COMMAND) {
        // The low word holds the id that Create gave the button.
        OnCommand(static_cast<int>(ui::LowWord(w)));
        return 0;
    }
    if (msg != kMsgEnableButtons) return CWndBaseContainer::OnMessage(msg, w, l);
    const bool enable = w != 0;
    // Selection, host and enabled states must agree at the end: a nonzero wParam leads to the
    // preview view, zero to the plain report list.
    SelectView(enable ? kPreviewView : kReportView);
    if (host_) {
        host_->ShowReportView(true);
        host_->ShowPreviewPane(enable);
    }
    Button(kIconView).EnableWindow(enable);
    Button(kPreviewView).EnableWindow(enable);
    Button(kSearch).EnableWindow(enable);
    Button(kReportView).EnableWindow(true);
    // Disabling drops the preview button's selected look; the mode is "Details".
    return 1;
}

void CWndRightCommand::OnCommand(int id) {
    switch (id) {
        case kIconView:
            SelectView(kIconView);
            if (host_) {
                // The pane goes before the report list does, and kPreviewView below brings the
                // list back before the pane. The host is thus asked for the pane only while the
                // report list is the chosen view; keep this order when adding a view.
                host_->ShowPreviewPane(false);
                host_->ShowReportView(false);
            }
            platform::SendUsageEvent(kUsageIconView);
            break;
        case kReportView:
            SelectView(kReportView);
            if (host_) {
                host_->ShowPreviewPane(false);
                host_->ShowReportView(true);
            }
            platform::SendUsageEvent(kUsageReportView);
            break;
        case kPreviewView:
            SelectView(kPreviewView);
            if (host_) {
                host_->ShowReportView(true);
                host_->ShowPreviewPane(true);
            }
            platform::SendUsageEvent(kUsagePreviewView);
            break;
        case kSearch:
            if (host_) host_->RunSearchDialog();
            break;
        default:
            break;
    }
}

void CWndRightCommand::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintCommandBand(p, width(), height());
}

}  // namespace FileSelCtrl
