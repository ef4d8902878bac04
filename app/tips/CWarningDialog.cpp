/*
 * Shows a warning bar whose text is read from a skin XML file when the bar is built. The
 * constructor creates the icon, text and close button without positions, so LayoutControls has to
 * be called with the client size before they sit properly. A click on the button arrives as
 * WM_COMMAND in OnMessage and ends in OnCloseButton.
 */
#include "app/tips/CWarningDialog.h"

#include <tinyxml.h>

#include <QPainter>
#include <algorithm>

#include "app/ResourceManager.h"
#include "app/skin/CMsBtn.h"
#include "platform/os/Text.h"
#include "platform/ui/Canvas.h"

using namespace platform::ui;

namespace {
constexpr std::size_t kTextLimit = 259;
}  // namespace

std::string ReadUncompletedWarningText(const std::string& skinFile) {
    TiXmlDocument doc;
    // From here each missing element passes a null on to the next step, so any gap in the path
    // ends as an empty text.
    if (skinFile.empty() || !doc.LoadFile(skinFile.c_str())) return {};
    const TiXmlElement* root = doc.RootElement();
    const TiXmlElement* preview = root ? root->FirstChildElement("PreviewWnd") : nullptr;
    const TiXmlElement* first = preview ? preview->FirstChildElement() : nullptr;
    const TiXmlElement* warning = first ? first->FirstChildElement("UncompletedWarning") : nullptr;
    const char* text = warning ? warning->GetText() : nullptr;
    return text ? platform::CutUtf8(text, kTextLimit) : std::string();
}

CWarningDialog::CWarningDialog(QWidget* parent, const std::string& skinFile) : MessageWindow<QWidget>(parent) {
    ResourceManager* rm = ResourceManager::GetInstance();
    icon_ = new QLabel(this);
    icon_->resize(28, 28);
    icon_->setAlignment(Qt::AlignCenter);
    if (PicturePtr picture = rm->LoadResourceImage(kIconBitmap, kResourceBitmap)) {
        icon_->setPixmap(QPixmap::fromImage(*picture));
        // LayoutControls sizes the icon and the text height by the real picture; without one the
        // 24x24 default stays.
        iconSize_ = picture->size();
    }
    text_ = new QLabel(this);
    text_->setObjectName(QString::number(kTextControl));
    text_->setText(QString::fromStdString(ReadUncompletedWarningText(skinFile)));
    text_->setAttribute(Qt::WA_TranslucentBackground);
    close_ = new CMsBtn(this);
    close_->resize(18, 18);
    close_->SetControlId(kCloseButton);
    // The four button pictures lie side by side in one strip, each 28 wide.
    close_->SetBitmap(kCloseBitmap, Rect{0, 0, 28, 28}, Rect{28, 0, 56, 28}, Rect{56, 0, 84, 28}, Rect{84, 0, 112, 28});
    buttonSize_ = QSize(28, 28);
}

QString CWarningDialog::Text() const { return text_->text(); }

namespace {
// A narrow bar can put right before left: the size is then 0, not negative.
void Place(QWidget* widget, const Rect& r) {
    widget->setGeometry(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}
}  // namespace

// The rectangle is taken to start at 0,0. With a 24x24 icon and a client 600 wide and 44 high, the
// icon spans 20 to 49, the text 54 to 522 and the button 562 to 590, from 0 down to 27.
void CWarningDialog::LayoutControls(const Rect& r) {
    const int h = r.bottom - r.top;
    const Rect icon{20, 8, 20 + iconSize_.width() + 5, 8 + iconSize_.height()};
    Place(icon_, icon);
    Place(text_, Rect{icon.right + 5, 8, r.right - 10 - buttonSize_.width() - 40, icon.bottom});
    Place(close_, Rect{r.right - 10 - buttonSize_.width(), h / 2 - buttonSize_.height() / 2 - 8, r.right - 10, h / 2 + 5});
}

LResult CWarningDialog::OnMessage(unsigned msg, WParam wParam, LParam lParam) {
    if (msg == WM_COMMAND && LowWord(wParam) == kCloseButton) {
        OnCloseButton();
        return 0;
    }
    return MessageWindow<QWidget>::OnMessage(msg, wParam, lParam);
}

void CWarningDialog::OnCloseButton() {
    // The parent is told first, while the bar still exists; the hide takes it off the screen
    // without waiting for the posted WM_CLOSE.
    platform::ui::SendMessage(parentWidget(), kClosedMessage, 0, 0);
    PostMessage(WM_CLOSE);
    hide();
}

void CWarningDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Canvas dc(painter);
    dc.FillRect(Rect{0, 0, width(), height()}, Rgb(249, 226, 184));
}
