#include "browser/preview/CFilePreViewEdit.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/ResourceManager.h"
#include "app/skin/ItemFocus.h"
#include "browser/preview/PreviewMessages.h"

namespace FileSelCtrl {

namespace ui = platform::ui;

QString PageText(const std::string& page) {
    // The edit control breaks lines at CR LF; Qt's at LF alone.
    QString text = QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith('\n')) text.chop(1);
    return text;
}

CFilePreViewEdit::CFilePreViewEdit(std::unique_ptr<FilePageSource> source, QWidget* parent)
    : QPlainTextEdit(parent), source_(std::move(source)) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::StyledPanel);
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
}

bool CFilePreViewEdit::OpenFile(const std::string& path) {
    const bool ok = source_->OpenFile(path);
    RecalcLinesPerPage();
    return ok;
}

void CFilePreViewEdit::ShowPage(std::int64_t first) {
    if (source_->GetLineCount() == 0) return;
    setPlainText(PageText(source_->ShowPage(first)));
}

void CFilePreViewEdit::RecalcLinesPerPage() {
    if (source_->GetLineCount() == 0) return;
    // From the control's own geometry, which is there before it is first shown
    // (its viewport is sized only then); room kept for the horizontal bar.
    const int lineHeight = std::max(fontMetrics().lineSpacing(), 1);
    const int margin = static_cast<int>(document()->documentMargin());
    const int room = contentsRect().height() - horizontalScrollBar()->sizeHint().height() - 2 * margin;
    source_->SetLinesPerPage(room / lineHeight);
}

void CFilePreViewEdit::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    RecalcLinesPerPage();
}

void CFilePreViewEdit::keyPressEvent(QKeyEvent* e) {
    // Escape and Return belong to the dialog: they close it or press its button.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->ignore();
        return;
    }
    // The key pages the file through the scroll window; the control never moves.
    if (scrollWindow_ != nullptr) {
        int code = -1;
        switch (e->key()) {
            case Qt::Key_Up: code = kLineUp; break;
            case Qt::Key_Down: code = kLineDown; break;
            case Qt::Key_PageUp: code = kPageUp; break;
            case Qt::Key_PageDown: code = kPageDown; break;
            case Qt::Key_Home: code = kTop; break;
            case Qt::Key_End: code = kBottom; break;
            default: break;
        }
        if (code >= 0) ui::PostMessage(scrollWindow_, kMsgVScroll, static_cast<ui::WParam>(code), 0);
    }
    // Left and right still move the caret along the page's long lines.
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) QPlainTextEdit::keyPressEvent(e);
    e->accept();
}

void CFilePreViewEdit::wheelEvent(QWheelEvent* e) {
    // One line a wheel message, whatever the delta.
    if (scrollWindow_ != nullptr && e->angleDelta().y() != 0)
        ui::PostMessage(scrollWindow_, kMsgVScroll, e->angleDelta().y() > 0 ? kLineUp : kLineDown, 0);
    e->accept();
}

void CFilePreViewEdit::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }

void CFilePreViewEdit::paintEvent(QPaintEvent* e) {
    QPlainTextEdit::paintEvent(e);
    if (!hasFocus()) return;
    QPainter painter(viewport());
    UiCtrl::DrawFocusFrame(painter, viewport()->rect().adjusted(0, 0, -1, -1));
}

void CFilePreViewEdit::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    viewport()->update();
}

void CFilePreViewEdit::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    viewport()->update();
}

CTextFilePreViewEdit::CTextFilePreViewEdit(QWidget* parent)
    : CFilePreViewEdit(std::make_unique<TextPageSource>(), parent) {}

CHexFilePreViewEdit::CHexFilePreViewEdit(QWidget* parent)
    : CFilePreViewEdit(std::make_unique<HexPageSource>(), parent) {
    const std::string word = LoadLangString("HexOffset");
    const std::string caption = (word.empty() ? std::string("Offset") : word) + "  ";
    const QFontMetrics metrics = fontMetrics();
    const double offsetWidth = metrics.horizontalAdvance(QStringLiteral("00000000"));
    const double headerWidth = metrics.horizontalAdvance(QString::fromStdString(caption));
    // Room for the widest pair of hex digits and a space.
    int digit = 0;
    for (const QChar c : QStringLiteral("0123456789ABCDEF")) digit = std::max(digit, metrics.horizontalAdvance(c));
    const double pairWidth = 2 * digit + metrics.horizontalAdvance(QLatin1Char(' '));
    const double stop = HexTabStop(offsetWidth, headerWidth, pairWidth);
    setTabStopDistance(stop);
    static_cast<HexPageSource&>(*source_).SetHeaderCaption(caption, HexHeaderTabs(offsetWidth, headerWidth, stop));
}

double HexTabStop(double offsetWidth, double headerWidth, double pairWidth) {
    // The header has one tab more than a row before its first column: its
    // caption must end one stop earlier than a row's offset does. Rows reach
    // their second stop, the header only its first.
    const double low = std::max({offsetWidth / 3, headerWidth / 2, pairWidth});
    const double high = std::min(offsetWidth / 2, headerWidth);
    return low < high ? (low + high) / 2 : pairWidth;
}

int HexHeaderTabs(double offsetWidth, double headerWidth, double stop) {
    // A tab goes on to the next stop past the text; a row's offset has two.
    const double firstColumn = std::floor(offsetWidth / stop) + 2;
    const int tabs = static_cast<int>(firstColumn - std::floor(headerWidth / stop));
    return std::max(tabs, 1);
}

void CHexFilePreViewEdit::RecalcLinesPerPage() {
    CFilePreViewEdit::RecalcLinesPerPage();
    if (source_->GetLineCount() != 0) source_->SetLinesPerPage(source_->GetLinesPerPage() - 1);
}

}  // namespace FileSelCtrl
