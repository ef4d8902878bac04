// An owner-drawn push button showing one of four pictures (normal, hover,
// pressed or selected, disabled) that keeps a selected look after a click and
// may carry a tooltip of its own. Clicks reach the parent as WM_COMMAND.
#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "browser/views/ImageList.h"

namespace FileSelCtrl {

class CFileSelToolTip;

class CButtonEx : public QWidget {
public:
    // Picture index of each look.
    enum Image : int { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3, kFrame = -1 };

    explicit CButtonEx(QWidget* parent = nullptr);
    ~CButtonEx() override;

    // Keeps the caption and places the button at rect in parent with the id;
    // the window styles carry only visibility (WS_VISIBLE). A button without
    // a caption gets a follow-mode tooltip with an empty text.
    bool Create(const QString& caption, unsigned style, const QRect& rect, QWidget* parent, int id);

    // Pictures shared with other buttons (not owned); null for none.
    void SetImageList(const ImageList* images);
    // Pictures of its own read from a bitmap file of images of the width. Does
    // nothing and succeeds when it already holds its own; null (no pictures)
    // when the file cannot be read.
    const ImageList* LoadImageList(const std::filesystem::path& bitmap, int imageWidth);

    void SetTipText(const QString& text);
    // With a font: the button's font and its tooltip's font.
    void SetTipFont(const QFont* font);
    // Disabling also clears the selected look; repaints at once.
    void EnableWindow(bool enable);

    // The owner sets and clears the selected look directly.
    bool IsSelected() const { return selected_; }
    void SetSelected(bool selected);
    bool IsPressed() const { return pressed_; }
    int Id() const { return id_; }
    const QString& Caption() const { return caption_; }
    // The tooltip, null for a button created with a caption.
    CFileSelToolTip* Tip() const { return tip_.get(); }
    // The picture the next paint draws, kFrame without usable pictures.
    int CurrentImage() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    // Space and Return press it as a click does.
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void SendClick();

    const ImageList* images_ = nullptr;
    ImageList ownImages_;
    bool hover_ = false;
    bool pressed_ = false;
    bool sticky_ = true;  // every such button is owner-drawn, so every one keeps the selected look
    bool selected_ = false;
    QString caption_;
    int id_ = 0;
    std::unique_ptr<CFileSelToolTip> tip_;
};

}  // namespace FileSelCtrl
