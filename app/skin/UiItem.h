// A windowless skin item: a rectangle inside its owner window that draws
// itself into the owner's canvas, follows the hover and pressed states the
// owner gives it, and reports clicks by posting WM_COMMAND with its id.
#pragma once

#include <string>

#include "platform/ui/Canvas.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Messages.h"

class QWidget;
class TiXmlElement;

namespace UiCtrl {

using platform::ui::Canvas;
using platform::ui::LParam;
using platform::ui::Rect;
using platform::ui::WParam;

// Item states.
inline constexpr int kStateNormal = 0;
inline constexpr int kStateHover = 1;
inline constexpr int kStatePressed = 2;
inline constexpr int kStateDisabled = 3;

class UiItem {
public:
    UiItem() = default;
    UiItem(const UiItem&) = delete;
    UiItem& operator=(const UiItem&) = delete;
    virtual ~UiItem() = default;

    virtual int Draw(Canvas* dc);
    // Stores the state; items that show it at once repaint themselves.
    virtual bool SetState(int state, Canvas* dc);
    virtual int GetState() const;
    // Enabled items go to state 0, disabled ones to state 3.
    virtual void Enable(bool enable);
    virtual void Init(QWidget* owner, int id, int typeCode, int left, int top, int right, int bottom);
    // Stores owner, id and rectangle and reads the item's own attributes; the
    // base stores nothing and returns false.
    virtual bool LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                                const TiXmlElement* element);
    virtual int OnMouseLBtnDown(WParam wParam, LParam lParam);
    virtual int OnMouseLBtnUp(WParam wParam, LParam lParam);
    virtual int OnMouseMove(WParam wParam, LParam lParam);
    virtual void SetRect(const Rect& rect);
    virtual Rect GetRect() const;
    virtual void Show(bool show);
    virtual bool IsVisible() const;
    virtual bool SetCaption(const std::string& text);
    virtual const char* GetCaption() const;
    // Re-reads texts from the language file after a language switch.
    virtual bool ReloadCaption();
    // Whether the keyboard can focus and press the item: buttons, check
    // boxes, tiles and links.
    virtual bool TakesKeyFocus() const;
    // Whether Return presses the item when it has the focus: buttons and
    // links do; check boxes, cards and tiles leave Return to the window's
    // default button (Next, Scan), and Space alone presses them.
    virtual bool TakesReturn() const;

    int Id() const { return id_; }
    int TypeCode() const { return typeCode_; }
    void SetTypeCode(int code) { typeCode_ = code; }
    const std::string& CaptionKey() const { return captionKey_; }
    void SetCaptionKey(const std::string& key) { captionKey_ = key; }
    bool IsEnabled() const { return enabled_; }

protected:
    // Stores what every item's LoadAttributes stores first.
    void StoreBasics(QWidget* owner, int id, int left, int top, int right, int bottom);
    // WM_COMMAND (wParam, lParam) to the owner, queued.
    void PostCommand(WParam wParam, LParam lParam) const;
    // Asks the owner to repaint this item's rectangle.
    void Invalidate() const;

    int state_ = kStateNormal;
    std::string text_;
    std::string captionKey_;
    int id_ = 0;
    int typeCode_ = 0;
    Rect rect_{};
    QWidget* owner_ = nullptr;
    bool visible_ = true;
    bool enabled_ = true;
};

// Attribute readers with the skin's rule that an absent attribute reads as 0.
int IntAttribute(const TiXmlElement* element, const char* name);
// A hexadecimal colour attribute ("color"); absent or unreadable reads as 0.
unsigned HexAttribute(const TiXmlElement* element, const char* name);
// The attribute's text, or empty when absent.
std::string TextAttribute(const TiXmlElement* element, const char* name);

}  // namespace UiCtrl
