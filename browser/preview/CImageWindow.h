// The picture page of the preview dialog: decodes the temporary copy once
// into a private image (the file is not held open) and paints it fitted
// into the window (best fit) or at its own size with scroll bars; without
// a decodable picture it paints the "not supported" text.
#pragma once

#include <QImage>
#include <string>

#include "browser/preview/CScrollWnd.h"
#include "browser/preview/PictureGeometry.h"

namespace FileSelCtrl {

class CImageWindow : public CScrollWnd {
public:
    explicit CImageWindow(QWidget* parent = nullptr);

    // Replaces the picture by the file's (no automatic turning); false and
    // no picture when it cannot be decoded or has no size.
    bool LoadPicture(const std::string& path);
    bool HasPicture() const { return !picture_.isNull(); }
    void ReleasePicture();
    // 1 best fit, 0 actual size.
    void SetBestFit(int mode);
    int BestFit() const { return bestFit_; }
    QSize PictureSize() const { return picture_.size(); }
    QPoint Offset() const { return offset_; }
    // Where the next paint puts the picture.
    PicturePlacement Placement() const;
    std::string Message() const { return message_; }

protected:
    void OnHScrolled(int position) override;
    void OnVScrolled(int position) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void UpdateRanges();

    int bestFit_ = 1;
    std::string message_;
    QImage picture_;
    QPoint offset_;
};

}  // namespace FileSelCtrl
