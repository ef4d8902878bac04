// The first wizard page: check tiles for the kinds of files the user wants
// (all of them by default). Next on the step bar reaches it as command 200; it
// hands the chosen category mask to the scan driver and passes the command on
// to the main dialog.
#pragma once

#include "app/skin/UiSdkWndBase.h"

class RecoveryGraph;

namespace UiCtrl {

class UiCheckBtnWithoutWnd;

class SelFileTypeWnd : public UiSdkWndBase {
public:
    // The scan driver that receives the mask; null: the process-wide one.
    explicit SelFileTypeWnd(RecoveryGraph* graph = nullptr);
    ~SelFileTypeWnd() override;

    int Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) override;
    int OnLanguageChanged() override;
    LResult WindowProc(unsigned msg, WParam wParam, LParam lParam) override;
    // The base's painting on a white window: it leaves the edge pixels alone.
    int OnPaint(Canvas& dc) override;
    int DrawFooterImage(Canvas& dc) override;

    int OnCommand(int id, LParam lParam);
    // Everything chosen, whatever was chosen before. 0.
    int ResetToAll();

    // The mask Next hands over in the present state.
    int CategoryMask() const;
    UiCheckBtnWithoutWnd* CheckItem(int id) const;

    // Where a square tile's name and note go, and how the note is written:
    // on one line when it fits, else wrapped onto two in a smaller font.
    // A square tile's name and note. The name has the same place on every
    // tile, so names stay in line; the note is broken into lines at spaces and
    // at line breaks the language text holds (never inside a word), in the
    // largest font that lets it fit.
    struct TileTextLayout {
        Rect name, note;
        int notePixels = 14;
        std::vector<std::string> noteLines;
        bool fits = true;  // false: even the smallest font is too big (lines are cut when drawn)
    };
    static TileTextLayout LayOutSquareTile(const Rect& tile, const std::string& note);

private:
    void UpdateState(int id);
    void NotifyStepBar();
    RecoveryGraph* Graph() const;

    RecoveryGraph* graph_;
};

}  // namespace UiCtrl
