// The text and hex views of the preview dialog: read-only edit controls that
// show one page of their page source at a time. They never scroll by
// themselves: keys and the wheel go to the scroll window (the dialog), which
// owns the paging and asks for the page to show.
#pragma once

#include <QPlainTextEdit>
#include <memory>

#include "browser/preview/HexPageSource.h"
#include "browser/preview/TextPageSource.h"
#include "platform/ui/MessageTarget.h"

namespace FileSelCtrl {

class CFilePreViewEdit : public QPlainTextEdit {
public:
    CFilePreViewEdit(std::unique_ptr<FilePageSource> source, QWidget* parent);

    bool OpenFile(const std::string& path);
    // The control's text becomes the page from `first`; nothing without lines.
    void ShowPage(std::int64_t first);
    std::uint32_t GetLineCount() const { return source_->GetLineCount(); }
    int GetLinesPerPage() const { return source_->GetLinesPerPage(); }
    std::uint32_t OffsetToLine(std::uint32_t offset) const { return source_->OffsetToLine(offset); }
    std::uint32_t LineToOffset(std::uint32_t line) const { return source_->LineToOffset(line); }
    void SetScrollWindow(platform::ui::MessageTarget* window) { scrollWindow_ = window; }
    // Lines that fit the client height (the hex view less its header).
    virtual void RecalcLinesPerPage();
    FilePageSource& Source() { return *source_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // A read-only view shows no caret: the keyboard's focus is a dotted
    // frame along the inside of the view.
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    std::unique_ptr<FilePageSource> source_;
    platform::ui::MessageTarget* scrollWindow_ = nullptr;
};

class CTextFilePreViewEdit : public CFilePreViewEdit {
public:
    explicit CTextFilePreViewEdit(QWidget* parent = nullptr);
};

class CHexFilePreViewEdit : public CFilePreViewEdit {
public:
    explicit CHexFilePreViewEdit(QWidget* parent = nullptr);
    void RecalcLinesPerPage() override;
};

// The hex view's tab stop for these text widths: wide enough for a byte pair
// and such that the header's caption, one tab longer than a row's offset,
// lines its columns up with the rows (a row's offset crosses one stop more).
// A byte pair's width when no stop does that (a fixed-width font).
double HexTabStop(double offsetWidth, double headerWidth, double pairWidth);
// How many tabs follow the header's caption so that its column numbers start
// where a row's bytes do, at least one (a caption wider than that column).
int HexHeaderTabs(double offsetWidth, double headerWidth, double stop);

// The page bytes as the edit control shows them (UTF-8; what does not
// decode shows as a replacement character).
QString PageText(const std::string& page);

}  // namespace FileSelCtrl
