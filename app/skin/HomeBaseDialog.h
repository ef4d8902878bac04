// Base of every modal dialog of the program: a frameless dialog with a
// painted 35-pixel caption strip carrying caption buttons from "Resource.xml",
// a client area painted through a memory bitmap (background hook, skin items,
// text hook), mouse routing to caption and skin items, maximise and restore,
// and the keyboard: Escape closes as the caption's close button does (or
// presses Cancel where there is none), Return presses the focused item or the
// default button, Tab walks the items and Space presses the focused one, F1
// opens the help page.
//
// Coordinates: window x equals client x, window y is client y + 35. Caption
// items live in window coordinates, skin items in client coordinates.
#pragma once

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <map>
#include <memory>

#include "app/skin/CaptionItem.h"
#include "app/skin/ItemFocus.h"
#include "app/skin/ItemMap.h"
#include "platform/ui/Dialog.h"

namespace platform::ui {
class Canvas;
}

class HomeBaseDialog : public platform::ui::Dialog, public UiCtrl::ItemFocusHost {
public:
    using CaptionItem = HomeBaseCaptionItem;
    using Canvas = platform::ui::Canvas;
    using LResult = platform::ui::LResult;
    using WParam = platform::ui::WParam;
    using LParam = platform::ui::LParam;
    using Rect = platform::ui::Rect;

    static constexpr int kCaptionHeight = 35;
    // Template ids: the main dialog, the shared pop-up and the preview.
    static constexpr int kMainTemplate = 102;
    static constexpr int kPopupTemplate = 227;
    static constexpr int kPreviewTemplate = 330;
    // Caption commands with a fixed meaning.
    static constexpr int kMaximise = 133;
    static constexpr int kRestore = 136;
    static constexpr int kMinimise = 139;
    static constexpr int kClose = 148;

    explicit HomeBaseDialog(int templateId, QWidget* parent = nullptr);
    ~HomeBaseDialog() override;

    // Hooks for derived dialogs.
    virtual bool ShowToolTip(int x, int y, bool show, const char* text, bool atCaption);
    virtual int OnMaximized(bool maximised);
    virtual int DrawBackground(Canvas& dc);
    virtual int DrawTexts(Canvas& dc);

    // Builds the skin items of the element and sizes the dialog from its first
    // child's "width" and "height". -1 when the element is missing.
    int LoadSkin(const char* elementName);
    // Repaints the caption strip.
    int DrawCaption(WParam wParam = 0, LParam lParam = 0);
    // Flips the caption-buttons flag: maximise and restore enabled with it, the
    // one that fits the current width shown.
    void ToggleMaxRestoreButtons();
    void OnCaptionCommand(int id);
    // Drops the memory bitmap and, with `create`, makes a new window-sized one.
    int RebuildPaintSurface(bool create);
    // The title the window system shows: the language text "caption".
    void ReloadWindowTitle();
    // Builds the caption items from "HomeCaption" or "PopBaseCaption".
    int LoadCaption();

    const std::map<int, std::unique_ptr<CaptionItem>>& CaptionItems() const { return captionItems_; }
    CaptionItem* FindCaptionItem(int id) const;
    UiCtrl::ItemMap& SkinItems() { return skinItems_; }
    UiCtrl::UiItem* SkinItem(int id) const { return UiCtrl::FindItem(skinItems_, id); }
    bool IsMaximised() const { return maximised_; }
    bool CaptionButtonsFlag() const { return captionButtons_; }
    // (0, 0, width, height - 35).
    Rect ClientRect() const;

    LResult OnMessage(unsigned msg, WParam wParam, LParam lParam) override;

    UiCtrl::ItemFocus& KeyFocus() override { return focus_; }
    const UiCtrl::ItemMap& FocusItems() const override { return skinItems_; }
    QPoint ItemOrigin() const override { return {2, 1 + kCaptionHeight}; }
    // The item Return presses when no item has the focus: by default the
    // pressable item whose caption is "OK"; 0 for none.
    virtual int DefaultButton() const;

protected:
    bool OnInitDialog() override;
    // The derived dialog's command handling; true when it consumed the command.
    virtual bool OnCommand(WParam wParam, LParam lParam);
    // Everything the derived dialog does not consume ends here.
    virtual LResult DefWindowProc(unsigned msg, WParam wParam, LParam lParam);
    // Key handling before the dialog's own: true when consumed.
    virtual bool PreTranslateMessage(unsigned msg, WParam wParam, LParam lParam);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Escape: the caption's close button when it is shown, else a Cancel item.
    void CancelByKey();
    void ComposeCaption(Canvas& mem);
    void PaintClient(Canvas& dc);
    CaptionItem* CaptionHit(int clientX, int clientY) const;
    void OnNcMouseMove(LParam lParam);
    bool OnNcLButtonDown(LParam lParam);
    void OnNcLButtonUp(LParam lParam);
    void OnNcMouseLeave(LParam lParam);
    void OnNcLButtonDblClk();
    void OnSizeChanged();
    void OnClientMouseMove(WParam wParam, LParam lParam);
    void OnClientMouseLeave();
    void OnClientLButtonDown(WParam wParam, LParam lParam);
    void OnClientLButtonUp(WParam wParam, LParam lParam);
    void OpenHelp();
    QPoint ScreenPoint(LParam clientPoint) const;

    QImage surface_;  // window-sized memory bitmap
    std::map<int, std::unique_ptr<CaptionItem>> captionItems_;
    QRect windowRect_;
    int hoveredCaptionId_ = 0;
    bool ncTracking_ = false;
    bool captionButtons_ = false;
    bool mainDialog_ = false;
    UiCtrl::UiItem* hoveredItem_ = nullptr;
    UiCtrl::ItemMap skinItems_;
    UiCtrl::ItemFocus focus_;
    bool clientTracking_ = false;
    bool maximised_ = false;
    bool mayMaximise_ = false;
    int templateId_ = 0;

    // Where the pointer is, to tell caption and client leaves apart, and the
    // window drag the caption strip starts.
    enum class Area { None, Caption, Client } area_ = Area::None;
    bool pressInCaption_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
    LParam pressPoint_ = 0;
};

// The skinned dialog whose caption close button the point `at` (in
// `widget`'s coordinates) is on; null when it is on none.
HomeBaseDialog* CaptionCloseAt(QWidget* widget, QPoint at);

// Fills the bottom 45 pixels of the window's client area, 1 pixel in from the
// left and right, with white. Returns 0.
int FillDialogFooter(platform::ui::Canvas& dc, const HomeBaseDialog* window);
