/*
 * Runs a frameless dialog that paints its own caption strip and client area and turns Qt events
 * into Windows-style messages. Mouse and resize handlers call OnMessage, which offers WM_COMMAND
 * to OnCommand first and leaves the rest to DefWindowProc; keys go through PreTranslateMessage
 * instead. Message points are client coordinates, so the strip has negative y, while captionItems_
 * are kept in window coordinates and skinItems_ in client ones. LoadCaption and LoadSkin build
 * these two sets from resource XML. Painting composes strip and client area one after the other in
 * the shared surface_.
 */
#include "app/skin/HomeBaseDialog.h"

#include <tinyxml.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/ResourceManager.h"
#include "app/ResourceXml.h"
#include "app/skin/UiSdkWndBase.h"
#include "app/skin/WebPageLink.h"
#include "platform/os/Log.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/Shell.h"

using namespace platform::ui;

namespace {

constexpr ColorRef kWindowBackground = Rgb(232, 232, 232);
constexpr ColorRef kMainBand = Rgb(48, 160, 238);
constexpr ColorRef kPopupBand = Rgb(214, 236, 252);
constexpr ColorRef kMainTitle = Rgb(24, 80, 119);
constexpr ColorRef kPopupTitle = Rgb(21, 131, 208);
constexpr int kRestoredWidth = 900;
constexpr int kRestoredHeight = 600;
constexpr int kRestoreShownAbove = 908;  // client width above which restore shows

// The size a dialog has before its skin sizes it.
QSize TemplateSize(int templateId) {
    switch (templateId) {
        case HomeBaseDialog::kMainTemplate: return {kRestoredWidth, kRestoredHeight};
        case HomeBaseDialog::kPreviewTemplate: return {800, 600};
        default: return {392, 199};
    }
}

// Only the preview template carries a maximise box (and may still not maximise).
bool HasMaximizeBox(int templateId) { return templateId == HomeBaseDialog::kPreviewTemplate; }

// The area without task bars and docks; the fixed 1024 by 768 serves when Qt reports no screen at
// all.
QRect AvailableArea(const QWidget* w) {
    QScreen* s = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    return s != nullptr ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Other keys give 0, which matches no case in PreTranslateMessage, so keyPressEvent passes them on
// to Dialog.
unsigned VirtualKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_F1: return VK_F1;
        default: return 0;
    }
}

}  // namespace

HomeBaseDialog::HomeBaseDialog(int templateId, QWidget* parent)
    : Dialog(parent), mainDialog_(templateId == kMainTemplate), templateId_(templateId) {
    // No system title bar or menu: the caption strip is painted here.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Without tracking, Qt reports moves just while a button is held, and the hover states would
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(kWindowBackground));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(TemplateSize(templateId));
}

HomeBaseDialog::~HomeBaseDialog() {
    // hoveredItem_ is a plain pointer into skinItems_, so it is cleared before the items go.
    hoveredItem_ = nullptr;
    captionItems_.clear();
    skinItems_.clear();
    RebuildPaintSurface(false);
}

bool HomeBaseDialog::ShowToolTip(int, int, bool, const char*, bool) { return false; }
int HomeBaseDialog::OnMaximized(bool) { return 0; }
int HomeBaseDialog::DrawBackground(Canvas&) { return 0; }
int HomeBaseDialog::DrawTexts(Canvas&) { return 0; }
// The false matters: it lets OnMessage hand the command on to DefWindowProc, where the caption
// buttons are served.
bool HomeBaseDialog::OnCommand(WParam, LParam) { return false; }

// Row 0 of this rectangle is window row kCaptionHeight. A window lower than the strip gets height
// 0, not a negative one.
HomeBaseDialog::Rect HomeBaseDialog::ClientRect() const {
    return Rect{0, 0, width(), std::max(height() - kCaptionHeight, 0)};
}

HomeBaseDialog::CaptionItem* HomeBaseDialog::FindCaptionItem(int id) const {
    auto it = captionItems_.find(id);
    return it != captionItems_.end() ? it->second.get() : nullptr;
}

bool HomeBaseDialog::OnInitDialog() {
    LoadCaption();
    if (mainDialog_) DrawCaption();
    ReloadWindowTitle();
    return true;
}

void HomeBaseDialog::ReloadWindowTitle() {
    setWindowTitle(QString::fromStdString(LoadLangString("caption") + " "));
    // The title is painted in our own caption strip, which Qt does not repaint
    // for a new window title.
    DrawCaption();
}

int HomeBaseDialog::LoadCaption() {
    // OnSizeChanged shifts the items by the width change since this geometry, so it has to be
    // taken at the same width the items are placed from below.
    windowRect_ = geometry();
    mayMaximise_ = mainDialog_;
    if (HasMaximizeBox(templateId_)) mayMaximise_ = templateId_ != kPreviewTemplate;
    const TiXmlElement* element = GetResourceXmlNode((mainDialog_ || mayMaximise_) ? "HomeCaption" : "PopBaseCaption");
    if (element == nullptr) return -1;
    const int w = width() - 1;
    // Items are laid out from the right edge leftwards with gaps of 6, the first one 30 wide. In a
    // window 900 wide it spans 869 to 899; if its element's left and right are 30 apart, the next
    // item spans 833 to 863. An element's own width thus sizes the item after it.
    Rect place{w - 30, 0, w, kCaptionHeight};
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const int id = UiCtrl::IntAttribute(child, "id");
        // An element with id 0 takes no place in the row; 0 also stands for "no item" in
        // hoveredCaptionId_.
        if (id == 0) continue;
        // place.top stays 0 throughout, so the bottom attribute acts as the item's height.
        place.bottom = place.top + UiCtrl::IntAttribute(child, "bottom");
        auto item = std::make_unique<CaptionItem>();
        item->Init(this, id, 0, place.left, place.top, place.right, place.bottom);
        // The mere presence of the attribute decides, whatever its value.
        const int type = child->Attribute("Catalog") != nullptr ? kResourceJpeg : kResourceBitmap;
        if (mainDialog_) {
            item->SetImages(UiCtrl::IntAttribute(child, "normal"), UiCtrl::IntAttribute(child, "over"),
                            UiCtrl::IntAttribute(child, "click"), UiCtrl::IntAttribute(child, "disable"), type);
        } else {
            // Dialogs other than the main one ignore the picture ids in the XML; their items share
            // one set, with the same picture for pressed and disabled.
            item->SetImages(550, 549, 551, 551, type);
        }
        // TinyXML leaves the variable alone when the attribute is absent or not a number, so such
        // an item is shown.
        int show = 1;
        child->QueryIntAttribute("show", &show);
        item->Show(show != 0);
        item->SetCaptionKey(UiCtrl::TextAttribute(child, "caption"));
        item->ReloadCaption();  // the tooltip text
        if (id == kMaximise) {
            // Restore (136) takes the same place next.
            if (mainDialog_) item->Enable(false);
        } else {
            const int nextWidth = UiCtrl::IntAttribute(child, "right") - UiCtrl::IntAttribute(child, "left");
            place.right = place.left - 6;
            place.left = place.right - nextWidth;
        }
        captionItems_[id] = std::move(item);
        if (id == kRestore && !mainDialog_ && mayMaximise_) break;
    }
    return 0;
}

// Rebuilds the client items, then takes the window size from the first child element; a width or
// height of 0 keeps the present size. hoveredItem_ is dropped first, since loading may replace the
// item it points to. A resize reaches OnSizeChanged through resizeEvent, which moves caption
// buttons loaded earlier to the new right edge. The builder's result is returned when the element
// has no child, otherwise 0.
int HomeBaseDialog::LoadSkin(const char* elementName) {
    hoveredItem_ = nullptr;
    const int built = UiCtrl::UiSdkWndBase::LoadSkinItems(elementName, this, skinItems_);
    const TiXmlElement* element = GetResourceXmlNode(elementName);
    const TiXmlElement* first = element != nullptr ? element->FirstChildElement() : nullptr;
    if (first == nullptr) return built;
    const int w = UiCtrl::IntAttribute(first, "width"), h = UiCtrl::IntAttribute(first, "height");
    if (w != 0 && h != 0) resize(w, h);
    return 0;
}

// Frees the old image in either case; with false, or with an empty window, surface_ stays null,
// which DrawCaption and paintEvent test for. A new QImage has undefined pixels, which is harmless
// because ComposeCaption fills the whole of it before it is copied.
int HomeBaseDialog::RebuildPaintSurface(bool create) {
    surface_ = QImage();
    if (create && width() > 0 && height() > 0) surface_ = QImage(size(), QImage::Format_RGB32);
    return 0;
}

// Asks for a repaint of the strip instead of painting it. Returning early without a surface loses
// nothing, because the first paintEvent creates one and draws the strip anyway.
int HomeBaseDialog::DrawCaption(WParam, LParam) {
    if (isMinimized() || surface_.isNull()) return 0;
    update(QRect(0, 0, width(), kCaptionHeight));
    return 1;
}

// Flips whether the two buttons are enabled and shows one of them by width: at 908 maximise is
// shown, at 909 restore. The restored width of 900 lies below the limit.
void HomeBaseDialog::ToggleMaxRestoreButtons() {
    captionButtons_ = !captionButtons_;
    const bool wide = ClientRect().Width() > kRestoreShownAbove;
    if (CaptionItem* max = FindCaptionItem(kMaximise)) {
        max->Enable(captionButtons_);
        max->Show(!wide);
    }
    if (CaptionItem* restore = FindCaptionItem(kRestore)) {
        restore->Enable(captionButtons_);
        restore->Show(wide);
    }
    DrawCaption();
}

// Maximise and restore run on to the shared tail, which gives the new size a fresh surface and
// repaints; the other commands return before it.
void HomeBaseDialog::OnCaptionCommand(int id) {
    CaptionItem* max = FindCaptionItem(kMaximise);
    CaptionItem* restore = FindCaptionItem(kRestore);
    switch (id) {
        case kMaximise:
            if (max) max->Show(false);
            if (restore) restore->Show(true);
            setGeometry(AvailableArea(this));
            show();
            // Called after the new geometry is set but before maximised_ changes, so code run from
            // here meets the new size with the old flag.
            OnMaximized(true);
            maximised_ = true;
            break;
        case kRestore: {
            if (restore) restore->Show(false);
            if (max) max->Show(true);
            const QRect area = AvailableArea(this);
            // Centres the restored window in the free area: 1920 by 1040 at (0, 0) puts its corner
            // at (510, 220).
            setGeometry(area.left() + (area.width() - kRestoredWidth) / 2,
                        area.top() + (area.height() - kRestoredHeight) / 2, kRestoredWidth, kRestoredHeight);
            show();
            OnMaximized(false);
            maximised_ = false;
            break;
        }
        case kMinimise: showMinimized(); return;
        case kClose:
            // The main dialog is not ended here; its close command has no effect unless OnCommand
            // takes it first.
            if (!mainDialog_) EndDialog(IDCANCEL);
            return;
        default: return;
    }
    RebuildPaintSurface(true);
    DrawCaption();
    update();
}

// A true from OnCommand ends the command. With false its low word is taken as a caption id, so a
// client item that shares an id with a caption button would trigger that button.
LResult HomeBaseDialog::OnMessage(unsigned msg, WParam wParam, LParam lParam) {
    if (msg == WM_COMMAND && OnCommand(wParam, lParam)) return 0;
    return DefWindowProc(msg, wParam, lParam);
}

LResult HomeBaseDialog::DefWindowProc(unsigned msg, WParam wParam, LParam lParam) {
    switch (msg) {
        case WM_COMMAND: OnCaptionCommand(static_cast<int>(LowWord(wParam))); return 0;
        case WM_SIZE: OnSizeChanged(); return 0;
        // Reports the background as erased; paintEvent does the drawing.
        case WM_ERASEBKGND: return 1;
        case WM_CLOSE: reject(); return 0;
        case WM_NCMOUSEMOVE: OnNcMouseMove(lParam); return 0;
        case WM_NCLBUTTONDOWN:
            if (OnNcLButtonDown(lParam)) return 1;
            // On the bare strip the press drags the window.
            dragging_ = true;
            // Adding the strip height turns the client point into a window point, the form
            // mouseMoveEvent needs to place the window.
            dragOffset_ = QPoint(PointX(lParam), PointY(lParam) + kCaptionHeight);
            return 0;
        case WM_NCLBUTTONUP: OnNcLButtonUp(lParam); return 0;
        case WM_NCMOUSELEAVE: OnNcMouseLeave(lParam); return 0;
        case WM_NCLBUTTONDBLCLK: OnNcLButtonDblClk(); return 0;
        case WM_MOUSEMOVE: OnClientMouseMove(wParam, lParam); return 1;
        case WM_MOUSELEAVE: OnClientMouseLeave(); return 1;
        case WM_LBUTTONDOWN: OnClientLButtonDown(wParam, lParam); return 1;
        case WM_LBUTTONUP: OnClientLButtonUp(wParam, lParam); return 1;
        case WM_MOUSEWHEEL: return 1;
        default: return 0;
    }
}

bool HomeBaseDialog::PreTranslateMessage(unsigned msg, WParam wParam, LParam) {
    if (msg != WM_KEYDOWN) return false;
    if (wParam == VK_ESCAPE) {
        CancelByKey();
        return true;
    }
    if (wParam == VK_RETURN) {
        // The item with keyboard focus gets Return first; when it does not take it, the OK item is
        // pressed through its command, if there is one.
        if (!focus_.PressByReturn(skinItems_)) {
            const int id = DefaultButton();
            if (id != 0) PostMessage(WM_COMMAND, static_cast<WParam>(id), 0);
        }
        update();
        return true;
    }
    if (wParam == VK_F1) {
        OpenHelp();
        return true;
    }
    return false;
}

// Looks at the caption key, not at the translated text, so the choice does not depend on the
// language; "ok" matches too. The first match in the map's order wins, and 0 means there is none.
int HomeBaseDialog::DefaultButton() const {
    for (const auto& [id, item] : skinItems_)
        if (UiCtrl::ItemFocus::Focusable(item.get()) && QString::fromStdString(item->CaptionKey()).compare("OK", Qt::CaseInsensitive) == 0)
            return id;
    return 0;
}

void HomeBaseDialog::CancelByKey() {
    // The program's own window is left only through its exit question.
    if (mainDialog_) return;
    // A dialog whose caption hides its close button ends through its Cancel
    // item (a running export asks first); any other closes as by that button.
    const CaptionItem* close = FindCaptionItem(kClose);
    if (close == nullptr || !close->IsVisible())
        for (const auto& [id, item] : skinItems_)
            if (UiCtrl::ItemFocus::Focusable(item.get()) && item->CaptionKey() == "Cancel") {
                PostMessage(WM_COMMAND, static_cast<WParam>(id), 0);
                return;
            }
    // Sent as a command so that OnCommand can take it before OnCaptionCommand ends the dialog.
    PostMessage(WM_COMMAND, kClose, 0);
}

bool HomeBaseDialog::focusNextPrevChild(bool next) { return UiCtrl::MoveWindowFocus(this, next); }

void HomeBaseDialog::focusOutEvent(QFocusEvent* e) {
    // PaintClient draws the focus mark just while the window has focus, so losing it needs a
    // repaint.
    update();
    Dialog::focusOutEvent(e);
}

void HomeBaseDialog::OpenHelp() {
    const std::string url = LoadLangString("helpUrl");
    // The address comes from the language file: only web addresses are opened.
    const bool opened = OpenWebPageOrTell(this, url);
    // The log line and the usage event follow whether or not the page was opened.
    WriteLog("[%s:%d] goto %s\r\n", "HomeBaseDialog::PreTranslateMessage", opened ? 1 : 0, url.c_str());
    platform::SendUsageEvent(8451);
}

// Adds the strip height because caption items are stored in window coordinates: client y -1 is the
// lowest row of the strip.
HomeBaseDialog::CaptionItem* HomeBaseDialog::CaptionHit(int clientX, int clientY) const {
    return UiCtrl::HitTest(captionItems_, clientX, clientY + kCaptionHeight);
}

QPoint HomeBaseDialog::ScreenPoint(LParam clientPoint) const {
    return mapToGlobal(QPoint(PointX(clientPoint), PointY(clientPoint) + kCaptionHeight));
}

void HomeBaseDialog::OnNcMouseMove(LParam lParam) {
    ncTracking_ = true;
    const int x = PointX(lParam), y = PointY(lParam);
    if (y >= 1) {
        hoveredCaptionId_ = 0;
        return;
    }
    CaptionItem* hit = CaptionHit(x, y);
    if (hit != nullptr && hit->Id() != hoveredCaptionId_) {
        hoveredCaptionId_ = hit->Id();
        // A pressed or disabled item keeps its state; just a normal one lights up.
        if (hit->GetState() == UiCtrl::kStateNormal) hit->SetState(UiCtrl::kStateHover, nullptr);
        const QPoint screen = ScreenPoint(lParam);
        ShowToolTip(screen.x(), screen.y(), true, hit->GetCaption(), true);
    } else if (hit == nullptr && hoveredCaptionId_ != 0) {
        CaptionItem* old = FindCaptionItem(hoveredCaptionId_);
        hoveredCaptionId_ = 0;
        if (old != nullptr) old->SetState(UiCtrl::kStateNormal, nullptr);
        ShowToolTip(x, y, false, "", true);
    }
}

// True means the press hit a caption item, enabled or not, which keeps DefWindowProc from starting
// a drag. A disabled button therefore swallows the press.
bool HomeBaseDialog::OnNcLButtonDown(LParam lParam) {
    const int x = PointX(lParam), y = PointY(lParam);
    ShowToolTip(x, y, false, "", true);
    CaptionItem* hit = y < 0 ? CaptionHit(x, y) : nullptr;
    if (hit == nullptr) return false;
    if (hit->IsEnabled()) hit->SetState(UiCtrl::kStatePressed, nullptr);
    return true;
}

void HomeBaseDialog::OnNcLButtonUp(LParam lParam) {
    const int x = PointX(lParam), y = PointY(lParam);
    ShowToolTip(x, y, false, "", true);
    const int windowY = y < 0 ? y + kCaptionHeight : y;
    CaptionItem* hit = UiCtrl::HitTest(captionItems_, x, windowY);
    if (hit != nullptr && hit->IsEnabled()) {
        // Posted, not called, so the item's state is set before the command is handled, which may
        // end the dialog.
        PostMessage(WM_COMMAND, static_cast<WParam>(hit->Id()), 0);
        hit->SetState(UiCtrl::kStateHover, nullptr);
    }
}

void HomeBaseDialog::OnNcMouseLeave(LParam lParam) {
    ncTracking_ = false;
    if (hoveredCaptionId_ != 0) {
        // The item is looked up by its id, so no pointer can go stale when the caption is loaded
        // again.
        if (CaptionItem* item = FindCaptionItem(hoveredCaptionId_)) item->SetState(UiCtrl::kStateNormal, nullptr);
        hoveredCaptionId_ = 0;
        ShowToolTip(PointX(lParam), PointY(lParam), false, "", true);
    }
    DrawCaption();
}

// Acts like the maximise or restore button, whichever maximised_ calls for. The main dialog
// ignores the double click while captionButtons_ is off, in step with its disabled buttons.
void HomeBaseDialog::OnNcLButtonDblClk() {
    if (FindCaptionItem(kMaximise) == nullptr || !mayMaximise_) return;
    if (mainDialog_ && !captionButtons_) return;
    if (templateId_ == kPreviewTemplate) return;
    OnCaptionCommand(maximised_ ? kRestore : kMaximise);
}

void HomeBaseDialog::OnSizeChanged() {
    RebuildPaintSurface(true);
    // Caption buttons stay anchored to the right edge.
    const int delta = width() - windowRect_.width();
    for (auto& [id, item] : captionItems_) item->SetRect(item->GetRect().Offset(delta, 0));
    windowRect_ = geometry();
    DrawCaption();
}

// Keeps hoveredItem_ in step with the pointer. The same item just gets the move; a different one
// takes over after the old one is set back to normal; empty ground clears the hover. Repaints are
// asked for when the hovered item changes, not for each move.
void HomeBaseDialog::OnClientMouseMove(WParam wParam, LParam lParam) {
    clientTracking_ = true;
    UiCtrl::UiItem* hit = UiCtrl::HitTest(skinItems_, PointX(lParam), PointY(lParam));
    if (hit != nullptr && hit == hoveredItem_) {
        hit->OnMouseMove(wParam, lParam);
    } else if (hit != nullptr) {
        if (hoveredItem_ != nullptr) hoveredItem_->SetState(UiCtrl::kStateNormal, nullptr);
        hoveredItem_ = hit;
        if (hit->GetState() == UiCtrl::kStateNormal) hit->SetState(UiCtrl::kStateHover, nullptr);
        update();
    } else if (hoveredItem_ != nullptr) {
        hoveredItem_->SetState(UiCtrl::kStateNormal, nullptr);
        hoveredItem_ = nullptr;
        update();
    }
}

void HomeBaseDialog::OnClientMouseLeave() {
    clientTracking_ = false;
    if (hoveredItem_ != nullptr) hoveredItem_->SetState(UiCtrl::kStateNormal, nullptr);
    hoveredItem_ = nullptr;
    update();
}

void HomeBaseDialog::OnClientLButtonDown(WParam wParam, LParam lParam) {
    // A mouse press ends keyboard selection of an item, so the mark is cleared before the window
    // takes the focus.
    focus_.Clear();
    setFocus(Qt::MouseFocusReason);
    UiCtrl::UiItem* hit = UiCtrl::HitTest(skinItems_, PointX(lParam), PointY(lParam));
    if (hit == nullptr) return;
    // The items check their enabled flag themselves.
    hit->SetState(UiCtrl::kStatePressed, nullptr);
    hit->OnMouseLBtnDown(wParam, lParam);
    update();
}

// The release goes to the item under the pointer at that moment, which need not be the one that
// was pressed; on empty ground it is dropped.
void HomeBaseDialog::OnClientLButtonUp(WParam wParam, LParam lParam) {
    UiCtrl::UiItem* hit = UiCtrl::HitTest(skinItems_, PointX(lParam), PointY(lParam));
    if (hit == nullptr) return;
    hit->OnMouseLBtnUp(wParam, lParam);
    update();
}

void HomeBaseDialog::ComposeCaption(Canvas& mem) {
    const int w = width(), h = height();
    mem.FillRect(Rect{0, 0, w, h}, kWindowBackground);
    // Wider than the window on purpose of coverage alone: the painter cuts it at the image edge,
    // and paintEvent's clip keeps the part below the strip out of the client area.
    mem.FillRect(Rect{0, 0, w + 283, 105}, mainDialog_ ? kMainBand : kPopupBand);
    UiCtrl::DrawAll(captionItems_, mem);
    const QFont oldFont = mem.SelectFont(ResourceManager::GetInstance()->GetFont(15, 500, 0));
    const ColorRef oldColour = mem.SetTextColor(mainDialog_ ? kMainTitle : kPopupTitle);
    // The right edge leaves 100 pixels for the buttons when the dialog may maximise and 70
    // otherwise; a longer title ends in an ellipsis.
    Rect title{6, 8, w - (mayMaximise_ ? 100 : 70), kCaptionHeight};
    mem.DrawText(windowTitle().toStdString(), title, DT_END_ELLIPSIS | DT_VCENTER);
    mem.SetTextColor(oldColour);
    mem.SelectFont(oldFont);
}

// Draws over the picture ComposeCaption left in surface_, now with the image origin as client
// origin, so it must run after paintEvent has copied the strip. Later layers cover earlier ones:
// background, items, texts, then the focus mark. The inner block ends the painter before the image
// is read. A client area of 900 by 560 copies 895 by 556 pixels.
void HomeBaseDialog::PaintClient(Canvas& dc) {
    const Rect client = ClientRect();
    {
        QPainter p(&surface_);
        Canvas mem(p);
        mem.FillRect(Rect{1, 0, client.right - 1, client.bottom - 4}, Rgb(255, 255, 255));
        DrawBackground(mem);
        UiCtrl::DrawAll(skinItems_, mem);
        DrawTexts(mem);
        if (hasFocus()) focus_.Draw(skinItems_, mem);
    }
    // The memory bitmap's origin reaches the screen at client point (2, 1).
    dc.Painter().drawImage(QPoint(2, 1 + kCaptionHeight), surface_,
                           QRect(0, 0, client.Width() - 5, client.Height() - 4));
}

void HomeBaseDialog::paintEvent(QPaintEvent*) {
    // A surface of another size would cut off or miss part of the window, so it is replaced before
    // use.
    if (surface_.isNull() || surface_.size() != size()) RebuildPaintSurface(true);
    if (surface_.isNull()) return;
    QPainter p(this);
    Canvas dc(p);
    {
        QPainter mp(&surface_);
        Canvas mem(mp);
        ComposeCaption(mem);
    }
    // The caption strip and the frame; the client area is never overwritten.
    const int w = width(), h = height();
    p.save();
    // Leaves the strip and a frame one pixel wide at the left, right and bottom open for drawing.
    p.setClipRegion(QRegion(rect()) - QRegion(1, kCaptionHeight, w - 2, h - kCaptionHeight - 1));
    p.drawImage(0, 0, surface_);
    p.restore();
    // Comes last because it overwrites surface_, from which the strip and frame have just been
    // copied.
    PaintClient(dc);
}

void HomeBaseDialog::resizeEvent(QResizeEvent*) { OnMessage(WM_SIZE, 0, MakeLParam(width(), height())); }

void HomeBaseDialog::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (dragging_) {
        // A pointer at global (500, 300) with a drag offset of (100, 10) puts the window corner at
        // (400, 290), so the grabbed point stays under the pointer.
        move(e->globalPosition().toPoint() - dragOffset_);
        return;
    }
    // Qt sees strip and client area as one widget, so crossing between them is detected here and
    // the area being left gets its leave message before the new one gets the move.
    const Area now = pos.y() < kCaptionHeight ? Area::Caption : Area::Client;
    if (now != area_) {
        if (area_ == Area::Caption) OnMessage(WM_NCMOUSELEAVE, 0, MakeLParam(pos.x(), pos.y() - kCaptionHeight));
        if (area_ == Area::Client) OnMessage(WM_MOUSELEAVE, 0, 0);
        area_ = now;
    }
    // Window y becomes client y: if the strip were 30 high, 10 would become -20 and 50 would
    // become 20.
    const LParam point = MakeLParam(pos.x(), pos.y() - kCaptionHeight);
    if (now == Area::Caption)
        OnMessage(WM_NCMOUSEMOVE, 0, point);
    else
        OnMessage(WM_MOUSEMOVE, static_cast<WParam>(e->buttons().toInt()), point);
}

void HomeBaseDialog::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    const LParam point = MakeLParam(pos.x(), pos.y() - kCaptionHeight);
    pressInCaption_ = pos.y() < kCaptionHeight;
    if (pressInCaption_) {
        pressPoint_ = point;
        OnMessage(WM_NCLBUTTONDOWN, 0, point);
    } else {
        OnMessage(WM_LBUTTONDOWN, 1, point);
    }
}

void HomeBaseDialog::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    if (dragging_) {
        // After a move the release counts where the press was: off every item.
        dragging_ = false;
        OnMessage(WM_NCLBUTTONUP, 0, pressPoint_);
        return;
    }
    const LParam point = MakeLParam(pos.x(), pos.y() - kCaptionHeight);
    if (pos.y() < kCaptionHeight)
        OnMessage(WM_NCLBUTTONUP, 0, point);
    else
        OnMessage(WM_LBUTTONUP, 0, point);
}

// Qt sends this event in place of the second press. In the client area it is passed on as an
// ordinary press, so an item clicked twice quickly gets both.
void HomeBaseDialog::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    const LParam point = MakeLParam(pos.x(), pos.y() - kCaptionHeight);
    if (pos.y() < kCaptionHeight)
        OnMessage(WM_NCLBUTTONDBLCLK, 0, point);
    else
        OnMessage(WM_LBUTTONDOWN, 1, point);
}

void HomeBaseDialog::leaveEvent(QEvent*) {
    if (area_ == Area::Caption) OnMessage(WM_NCMOUSELEAVE, 0, 0);
    if (area_ == Area::Client) OnMessage(WM_MOUSELEAVE, 0, 0);
    // With no area remembered, the next move into the window sends no leave message for an area
    // already left.
    area_ = Area::None;
}

void HomeBaseDialog::keyPressEvent(QKeyEvent* e) {
    // Space without modifiers goes to the item with keyboard focus; if focus_ does not take it,
    // the key carries on like the others.
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier && focus_.Press(skinItems_)) {
        update();
        e->accept();
        return;
    }
    if (PreTranslateMessage(WM_KEYDOWN, VirtualKey(e->key()), 0)) {
        e->accept();
        return;
    }
    Dialog::keyPressEvent(e);
}

// Whitens the bottom 45 rows of the client area, one pixel in from each side: a client area of 900
// by 560 gives 1 to 899 across and 515 to 560 down. A null window draws nothing.
int FillDialogFooter(Canvas& dc, const HomeBaseDialog* window) {
    if (window == nullptr) return 0;
    const HomeBaseDialog::Rect client = window->ClientRect();
    dc.FillRect(HomeBaseDialog::Rect{1, client.bottom - 45, client.right - 1, client.bottom}, Rgb(255, 255, 255));
    return 0;
}

// Returns the dialog when the point lies in its close button's rectangle, otherwise null, also for
// a null widget or a window of another type.
HomeBaseDialog* CaptionCloseAt(QWidget* widget, QPoint at) {
    if (widget == nullptr) return nullptr;
    auto* dialog = dynamic_cast<HomeBaseDialog*>(widget->window());
    if (dialog == nullptr) return nullptr;
    const HomeBaseDialog::CaptionItem* close = dialog->FindCaptionItem(HomeBaseDialog::kClose);
    if (close == nullptr) return nullptr;
    // Caption items use window coordinates, so the widget's point is converted first. mapTo needs
    // the dialog to be the widget itself or an ancestor, which window() ensures.
    const QPoint inDialog = widget->mapTo(dialog, at);
    return close->GetRect().Contains(inDialog.x(), inDialog.y()) ? dialog : nullptr;
}
