/*
 * Draws a captioned push button from its own pictures or from a default set shared by the process,
 * and posts its id on release while enabled. Constructing a button reloads the shared set;
 * LoadAttributes then adds the button's own pictures, colours and caption. Draw turns the state
 * into an index, chooses the plain or large look, falls back to the shared picture where its own
 * is null, and puts the caption on top.
 */
#include "app/skin/UiBtnWithoutWnd.h"

#include <QPainter>
#include <algorithm>

#include "app/ResourceManager.h"

using platform::ui::ColorRef;
using platform::ui::PicturePtr;
using platform::ui::Rgb;

namespace UiCtrl {
namespace {

// The process-wide default pictures: each constructed button loads the set
// of its own style, so the most recently constructed button decides what
// buttons without own pictures show.
struct DefaultPictures {
    std::array<PicturePtr, 4> plain;
    std::array<PicturePtr, 4> large;
    PicturePtr marker;
};
DefaultPictures g_defaults;

PicturePtr Bitmap(int id) { return ResourceManager::GetInstance()->LoadResourceImage(id, kResourceBitmap); }

void LoadDefaults(int style) {
    // Each list is in state order: normal, hover, pressed, disabled. For style 0, hover is index
    // 1, so the plain picture is 203 and the large one 199.
    const int plain0[4] = {204, 203, 205, 202}, large0[4] = {200, 199, 201, 202};
    const int plain1[4] = {385, 384, 386, 383}, large1[4] = {532, 531, 533, 530};
    for (int i = 0; i < 4; ++i) {
        g_defaults.plain[i] = Bitmap(style == 0 ? plain0[i] : plain1[i]);
        g_defaults.large[i] = Bitmap(style == 0 ? large0[i] : large1[i]);
    }
    g_defaults.marker = Bitmap(style == 0 ? 350 : 532);
}

constexpr ColorRef kDisabledText = Rgb(190, 190, 190);

// A wide button keeps its corners: the picture is rendered at its source size,
// then the left 25 columns, 20-column tiles of the middle and the right 5
// columns are stretched to the item's height.
void DrawThreeParts(Canvas& dc, const QImage& picture, const Rect& r, int srcW, int srcH) {
    QImage source(srcW, srcH, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and see-through parts of the picture would let them show.
    source.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read below.
        QPainter p(&source);
        p.drawImage(QRect(0, 0, srcW, srcH), picture);
    }
    dc.DrawPicturePart(source, Rect{0, 0, 25, srcH}, Rect{r.left, r.top, r.left + 25, r.bottom});
    // The last tile runs to the right edge and is partly covered by the end piece, which is
    // therefore drawn last. For an item from 0 to 140, tiles start at 25, 45, 65, 85, 105 and 125.
    // The last would end at 145, past 135, so 15 source columns fill 125 to 140, and the end piece
    // then covers 135 to 140.
    for (int x = r.left + 25; x < r.right - 5; x += 20) {
        if (x + 20 > r.right - 5) {
            const int w = std::min(20, r.right - x);
            dc.DrawPicturePart(source, Rect{25, 0, 25 + w, srcH}, Rect{x, r.top, r.right, r.bottom});
        } else {
            dc.DrawPicturePart(source, Rect{25, 0, 45, srcH}, Rect{x, r.top, x + 20, r.bottom});
        }
    }
    dc.DrawPicturePart(source, Rect{srcW - 5, 0, srcW, srcH}, Rect{r.right - 5, r.top, r.right, r.bottom});
}

}  // namespace

UiBtnWithoutWnd::UiBtnWithoutWnd(int styleFlag) : style_(styleFlag) { LoadDefaults(styleFlag); }

bool UiBtnWithoutWnd::LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                                     const TiXmlElement* element) {
    StoreBasics(owner, id, left, top, right, bottom);
    if (element == nullptr) return false;
    caption_ = LoadLangString(TextAttribute(element, "caption").c_str());
    default_ = IntAttribute(element, "default") != 0;
    const int normal = IntAttribute(element, "normal"), over = IntAttribute(element, "over");
    // Own pictures count only when both the normal and the hover id are given. Otherwise the array
    // stays as it was, and null entries make Draw use the defaults.
    if (normal != 0 && over != 0) {
        pictures_ = {Bitmap(normal), Bitmap(over), Bitmap(IntAttribute(element, "click")),
                     Bitmap(IntAttribute(element, "disable"))};
    }
    const char* names[4] = {"nColor", "hColor", "pColor", "dColor"};
    // An absent colour reads as 0, which Draw takes as "use the default".
    for (int i = 0; i < 4; ++i) colours_[i] = static_cast<ColorRef>(IntAttribute(element, names[i]));
    return true;
}

bool UiBtnWithoutWnd::ReloadCaption() {
    if (captionKey_.empty()) return false;
    caption_ = LoadLangString(captionKey_.c_str());
    return true;
}

int UiBtnWithoutWnd::Draw(Canvas* dc) {
    if (dc == nullptr || !visible_) return 0;
    // SetState may have stored another state since the button was disabled, so the flag decides
    // again at each draw.
    if (!enabled_) state_ = kStateDisabled;
    // The state is used as an array index, and SetState accepts any integer.
    const int state = std::clamp(state_, 0, 3);
    // Both defaults missing compare equal (null): then the large look is used.
    const bool large = style_ != 0 || g_defaults.plain[0] == g_defaults.marker;
    PicturePtr picture;
    ColorRef colour;
    if (large) {
        picture = pictures_[state] ? pictures_[state] : g_defaults.large[state];
        colour = state == kStateDisabled ? kDisabledText : Rgb(255, 255, 255);
    } else {
        picture = pictures_[state] ? pictures_[state] : g_defaults.plain[state];
        if (!enabled_) picture = g_defaults.plain[3];
        // A state without its own colour gets grey when disabled and black otherwise. The large
        // look above does not use these colours.
        colour = colours_[state] != 0 ? colours_[state] : state == kStateDisabled ? kDisabledText : Rgb(0, 0, 0);
    }
    const int srcW = large ? 110 : 80, srcH = large ? 40 : 28;
    if (picture) {
        // A plain button has a source width of 80, so 96 is still stretched whole and 97 is drawn
        // in parts. For the large look the limit is 126.
        if (rect_.Width() > srcW + 16)
            DrawThreeParts(*dc, *picture, rect_, srcW, srcH);
        else
            ResourceManager::DrawImage(dc, picture, rect_.left, rect_.top, rect_.right, rect_.bottom, 0);
    }
    const QFont oldFont = dc->SelectFont(ResourceManager::GetInstance()->GetFont(16, large ? 600 : 500, 0));
    const ColorRef oldColour = dc->SetTextColor(colour);
    // A normal colour from the skin also moves the caption 20 pixels to the right, in both looks.
    Rect textRect = colours_[0] != 0 ? rect_.Offset(20, 0) : rect_;
    dc->DrawText(caption_, textRect, platform::ui::DT_CENTER | platform::ui::DT_VCENTER | platform::ui::DT_SINGLELINE);
    dc->SetTextColor(oldColour);
    dc->SelectFont(oldFont);
    return 0;
}

int UiBtnWithoutWnd::OnMouseLBtnUp(WParam, LParam) {
    if (enabled_) PostCommand(static_cast<WParam>(id_), 0);
    return 0;
}

}  // namespace UiCtrl
