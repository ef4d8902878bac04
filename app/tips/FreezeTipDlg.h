// The "please wait" tip shown modally while a search runs or a scan is being
// stopped or frozen: a text and a turning animation; it ends by itself once
// the caller's busy flag (cleared by the worker thread) reads 0.
#pragma once

#include <QKeyEvent>
#include <QPaintEvent>
#include <atomic>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/Geometry.h"

class FreezeTipDlg : public platform::ui::Dialog {
public:
    static constexpr int kFrameCount = 36;
    static constexpr int kFirstFrameBitmap = 441;
    static constexpr int kTimerMs = 10;

    explicit FreezeTipDlg(QWidget* parent = nullptr);

    // -1: no formatting (customText, else the text of "Wait4Search");
    // otherwise the argument of the format text of formatKey.
    int formatValue = 0;
    // The caller's busy flag; the dialog ends with IDOK when it reads 0. Null: never.
    const std::atomic<int>* busyFlag = nullptr;
    std::string customText;
    std::string formatKey;

    const std::string& Text() const { return text_; }
    int Frame() const { return frame_; }
    const platform::ui::Rect& TextRect() const { return textRect_; }

protected:
    bool OnInitDialog() override;
    void OnTimer(int id) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string text_;
    platform::ui::Rect textRect_{};
    platform::ui::Rect animationRect_{};
    int frame_ = 0;
};
