// Base of every skinned child window that is not a dialog (the wizard pages):
// a message-contract widget that paints double-buffered (white fill, optional
// gradient band, its skin items, optional footer picture) and hands mouse
// input to the items it owns. Also home of the skin item factory.
#pragma once

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>
#include <string>

#include "app/skin/ItemFocus.h"
#include "app/skin/ItemMap.h"
#include "platform/ui/ColorRef.h"
#include "platform/ui/MessageWindow.h"
#include "platform/ui/Picture.h"

namespace UiCtrl {

using platform::ui::LResult;

class UiSdkWndBase : public platform::ui::MessageWindow<QWidget>, public ItemFocusHost {
public:
    // The pages pass their class name, whether to draw the bottom gradient
    // band, whether to draw the footer picture, and CS_DBLCLKS when they take
    // double clicks.
    UiSdkWndBase(const char* className, int gradientFlag, int footerFlag, unsigned classStyle);
    ~UiSdkWndBase() override;

    // Makes this a child of `parent` at (left, top)-(right, bottom), shown when
    // the style has WS_VISIBLE; then OnSize, whose result it returns.
    virtual int Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style);
    virtual int OnLanguageChanged();
    // Every message reaches the window here; the base passes to DefWndProc.
    virtual LResult WindowProc(unsigned msg, WParam wParam, LParam lParam);
    virtual int OnLButtonDown(WParam wParam, LParam lParam);
    virtual int OnLButtonUp(WParam wParam, LParam lParam);
    virtual int OnMouseMove(WParam wParam, LParam lParam);
    virtual int OnMouseLeave(WParam wParam, LParam lParam);
    virtual int OnMouseWheel(WParam wParam, LParam lParam);
    virtual int OnSize(WParam wParam, LParam lParam);
    virtual int OnPaint(Canvas& dc);
    virtual int DrawBackground(Canvas& dc);
    virtual int DrawFooterImage(Canvas& dc);

    QWidget* GetHwnd() { return created_ ? this : nullptr; }
    ItemMap& Items() { return items_; }
    UiItem* Item(int id) const { return FindItem(items_, id); }
    UiItem* HoveredItem() const { return hovered_; }

    // The skin item factory: the items of the named "Resource.xml" element into
    // `items`, owned by `owner`. -1 when the element does not exist, else 0.
    static int LoadSkinItems(const char* elementName, QWidget* owner, ItemMap& items, void* unused = nullptr);

    LResult OnMessage(unsigned msg, WParam wParam, LParam lParam) override;

    // Keyboard focus among the items: Tab walks them, Space and Return press
    // the focused one.
    ItemFocus& KeyFocus() override { return focus_; }
    const ItemMap& FocusItems() const override { return items_; }

protected:
    LResult DefWndProc(unsigned msg, WParam wParam, LParam lParam);

    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

    ItemMap items_;
    ItemFocus focus_;

private:
    std::string className_;
    bool created_ = false;
    bool tracking_ = false;
    QImage surface_;  // the client-sized memory bitmap, rebuilt on size changes
    UiItem* hovered_ = nullptr;
    bool gradient_ = false;
    bool footer_ = false;
    unsigned classStyle_ = 0;
    platform::ui::PicturePtr footerA_;
    platform::ui::PicturePtr footerB_;
};

// One two-colour gradient rectangle, vertical or horizontal. Returns true.
bool DrawGradientRect(Canvas& dc, const Rect& rect, platform::ui::ColorRef from, platform::ui::ColorRef to,
                      bool vertical);

}  // namespace UiCtrl
