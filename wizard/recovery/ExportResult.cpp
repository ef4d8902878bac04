/*
 * Turns the outcome that the setters stored into the closing dialog of a recovery: title, reason,
 * counts, file list and a link to the folder. The text methods compute their strings from that
 * state on each call, so measuring and painting work from the same words. OnInitDialog loads the
 * skin, fills in the folder, sets the starting positions and then has LayOutDamage stack the texts
 * and push the lower items along when HasDetails asks for it. DrawTexts later paints into the
 * rectangles stored there. The setters therefore have to be called before the dialog opens, as
 * nothing lays it out again afterwards.
 */
#include "wizard/recovery/ExportResult.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "app/CountText.h"
#include "app/ResourceManager.h"
#include "app/scan/RecoveryGraph.h"
#include "app/skin/UILinkItem.h"
#include "app/skin/UIPicButton.h"
#include "app/skin/UIStaticItem.h"
#include "browser/cache/FileDamageMark.h"
#include "browser/views/ViewFocus.h"
#include "platform/os/CheckedFormat.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Shell.h"

using namespace platform::ui;

namespace {

// The right edge of the texts, and the rows the list of damaged files shows
// before it scrolls.
constexpr int kTextRight = 465;
// With 9 lines the list is 6 rows high and scrolls to the other 3; with 4 lines it is 4 rows high.
constexpr int kListRows = 6;
// Where the skin puts the folder label and link.
constexpr int kLabelTop = 100;

// LayOutDamage measures with these two fonts and DrawTexts paints with them. A different font in
// one of the two places would make the text overrun its rectangle or wrap elsewhere.
QFont TitleFont() { return ResourceManager::GetInstance()->GetFont(17, 600, 0); }
QFont DetailFont() { return ResourceManager::GetInstance()->GetFont(14, 400, 0); }

// The list of files not whole: a stop of the Tab order whose rows the arrow
// keys scroll, framed where the keyboard is; Return and Escape still go to
// the dialog.
class FileLinesList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // The rows are painted first, so that the focus frame lies over them.
    void paintEvent(QPaintEvent* e) override {
        QListWidget::paintEvent(e);
        FileSelCtrl::DrawViewFocus(*this, true);
    }
    // A scroll area paints on its viewport, so that is the widget to repaint when the focus comes
    // or goes; otherwise the frame could stay as it was until something else caused a paint.
    void focusInEvent(QFocusEvent* e) override {
        QListWidget::focusInEvent(e);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QListWidget::focusOutEvent(e);
        viewport()->update();
    }
};

}  // namespace

// A null graph is replaced here, so the fallback for an empty target can use graph_ without a
// test. The dialog does not own the graph.
ExportResult::ExportResult(QWidget* parent, RecoveryGraph* graph)
    : HomeBaseDialog(kPopupTemplate, parent), graph_(graph != nullptr ? graph : RecoveryGraph::GetInstance()) {}

// The first case that fits wins. On success, damaged files come before unchecked ones, so with
// both present the title counts only the damaged and WholeText tells the rest. Without success, a
// cancel comes before the failure titles.
std::string ExportResult::TitleText() const {
    if (success_ != 0 && !damaged_.empty())
        return FormatCount("RecoveryDamagedCount", static_cast<long long>(damaged_.size()));
    if (success_ != 0 && !notChecked_.empty())
        return FormatCount("RecoveryNotCheckedCount", static_cast<long long>(notChecked_.size()));
    if (success_ != 0) return LoadLangString("RecoveryCompleted");
    if (cancelled_) {
        // After a cancel, failedFiles_ stands for the files not written, and it also picks the
        // singular or plural text. With 10 files, 3 of them not written and 7 written, the text
        // receives 7, 10 and 3. The clamp keeps the written count within the total, which must not
        // be negative.
        const long long notWritten = std::max<std::int64_t>(failedFiles_, 0);
        const long long written = std::clamp<std::int64_t>(writtenFiles_, 0, totalFiles_);
        return platform::FormatChecked(LoadCountString("RecoveryCancelledWritten", notWritten), written,
                                       static_cast<long long>(totalFiles_), notWritten);
    }
    if (failedFiles_ <= 0) return LoadLangString("RecoveryFailed");
    return platform::FormatChecked(LoadCountString("RecoveryFailedCount", failedFiles_),
                                   static_cast<long long>(failedFiles_), static_cast<long long>(totalFiles_));
}

std::string ExportResult::WholeText() const {
    if ((damaged_.empty() && notChecked_.empty()) || writtenFiles_ <= 0) return {};
    const auto damaged = static_cast<long long>(damaged_.size());
    const auto notChecked = static_cast<long long>(notChecked_.size());
    // The total is raised to at least the files named as not whole, so the whole count never falls
    // below zero. With 10 written, 2 damaged and 1 not checked, 7 are whole; with 1 written but 2
    // damaged, the total becomes 2 and the whole count 0.
    const long long written = std::max<long long>(writtenFiles_, damaged + notChecked);
    // Files not checked are counted apart, never among the whole.
    if (notChecked > 0)
        return platform::FormatChecked(LoadLangString("RecoveryCheckedCount"), written - damaged - notChecked, written,
                                       damaged, notChecked);
    return platform::FormatChecked(LoadLangString("RecoveryWholeCount"), written - damaged, written, damaged);
}

// The remark about another disk is only added to the sentence about the silent disk; without
// diskStopped_ it is not shown, even when set.
std::string ExportResult::ReasonText() const {
    if (!diskStopped_) return {};
    std::string reason = LoadLangString(heldReadGivenUp_ ? "RecoveryDiskHeld" : "RecoveryDiskStopped");
    if (otherDiskAtPath_) reason += " " + LoadLangString(untoldDiskAtPath_ ? "UntoldDiskAtPath" : "OtherDiskAtPath");
    return reason;
}

// OnInitDialog asks this to decide whether to lay out, and DrawTexts to decide which rectangles to
// use, so both must get the same answer. The width tested at the end, 450 - 68 = 382 pixels, is
// that of the single-line title in DrawTexts.
bool ExportResult::HasDetails() const {
    // A recovery that did not succeed says how many files it lost in a title
    // that may need more than its line.
    if (success_ == 0 || !damaged_.empty() || !notChecked_.empty() || !notWritten_.empty() || diskStopped_) return true;
    // A title longer than its line is wrapped, never cut.
    return QFontMetrics(TitleFont()).horizontalAdvance(QString::fromStdString(TitleText())) > 450 - 68;
}

bool ExportResult::ShowsFolder() const {
    // The folder is named when it holds something of this recovery.
    return !target_.empty() && (success_ != 0 || writtenFiles_ > 0);
}

// The order is fixed: damaged files, then those not checked, then those not written. An empty
// result means that LayOutDamage creates no list.
std::vector<std::string> ExportResult::DamageLines() const {
    std::vector<std::string> lines;
    lines.reserve(damaged_.size() + notChecked_.size() + notWritten_.size());
    for (const DamagedFile& file : damaged_) {
        // Collects what the file lacks, each part after the first preceded by a comma. A file with
        // 3 unreadable sectors and 512 missing bytes gets both parts on its one line.
        std::string lacks;
        if (file.unreadableSectors > 0) lacks = FormatCount("ZeroedSectors", file.unreadableSectors);
        if (file.notReadSectors > 0) {
            if (!lacks.empty()) lacks += ", ";
            lacks += FormatCount("NotReadZeroedSectors", file.notReadSectors);
        }
        if (file.missingBytes > 0) {
            if (!lacks.empty()) lacks += ", ";
            lacks += FormatCount("MissingBytes", file.missingBytes);
        }
        if (file.contentBroken) {
            if (!lacks.empty()) lacks += ", ";
            lacks += FileSelCtrl::ContentBrokenWords(file.content);
        }
        // None of these: the file's own records say it is incomplete.
        if (lacks.empty()) lacks = LoadLangString("DamagedRecords");
        // The file name goes in as an argument and never as part of the format, so a percent sign
        // in it is printed as it is.
        lines.push_back(platform::FormatChecked(LoadLangString("RecoveryDamagedFile"), file.name.c_str(),
                                                  lacks.c_str()));
    }
    const std::string notChecked = LoadLangString("RecoveryNotCheckedFile");
    for (const std::string& name : notChecked_) lines.push_back(platform::FormatChecked(notChecked, name.c_str()));
    const std::string notWritten = LoadLangString("RecoveryNotWrittenFile");
    for (const std::string& name : notWritten_) lines.push_back(platform::FormatChecked(notWritten, name.c_str()));
    return lines;
}

// Failure outranks the rest: a recovery without success shows the failed picture even when damaged
// files are listed.
int ExportResult::OutcomePicture() const {
    if (success_ == 0) return kPictureFailed;
    return damaged_.empty() && notChecked_.empty() ? kPictureWhole : kPictureDamaged;
}

// Works down the dialog with y as the top of the next free line, each text that is present moving
// it on. It runs once, after the skin items have their starting positions, because it creates the
// list and shifts those items from where they are.
void ExportResult::LayOutDamage() {
    const std::string title = TitleText();
    titleRect_ = Canvas::MeasureText(TitleFont(), title, Rect{68, 68, kTextRight, 68}, DT_CALCRECT | DT_WORDBREAK);
    // The full width is restored after measuring, so the text wraps when drawn as it did when
    // measured. The title keeps at least the height of one line, down to 88, which puts the next
    // text at 92.
    titleRect_.right = kTextRight;
    titleRect_.bottom = std::max(titleRect_.bottom, 88);
    int y = titleRect_.bottom + 4;
    if (const std::string reason = ReasonText(); !reason.empty()) {
        reasonRect_ = Canvas::MeasureText(DetailFont(), reason, Rect{68, y, kTextRight, y}, DT_CALCRECT | DT_WORDBREAK);
        reasonRect_.right = kTextRight;
        y = reasonRect_.bottom + 6;
    }
    if (const std::string whole = WholeText(); !whole.empty()) {
        wholeRect_ = Canvas::MeasureText(DetailFont(), whole, Rect{68, y, kTextRight, y}, DT_CALCRECT | DT_WORDBREAK);
        wholeRect_.right = kTextRight;
        y = wholeRect_.bottom + 6;
    }
    const std::vector<std::string> lines = DamageLines();
    if (lines.empty()) {
        MoveBelow(y);
        return;
    }
    // The dialog is the parent and deletes the list; the items made below belong to the list in
    // the same way.
    list_ = new FileLinesList(this);
    list_->setFont(DetailFont());
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::TabFocus);
    // Thousands of files may be left unwritten: rows of one height lay out at once.
    list_->setUniformItemSizes(true);
    for (const std::string& line : lines) {
        auto* item = new QListWidgetItem(QString::fromStdString(line), list_);
        item->setToolTip(item->text());
    }
    const int rows = static_cast<int>(std::min<std::size_t>(lines.size(), kListRows));
    const int rowHeight = std::max(list_->sizeHintForRow(0), QFontMetrics(list_->font()).height());
    int listHeight = rows * rowHeight + 2 * list_->frameWidth();
    // A name wider than the list gets a scroll bar across, which must not
    // hide the last row.
    if (list_->sizeHintForColumn(0) > kTextRight - 68 - 2 * list_->frameWidth())
        listHeight += list_->horizontalScrollBar()->sizeHint().height();
    // Beyond six lines the bar stays visible, showing that there is more to scroll to.
    if (static_cast<int>(lines.size()) > kListRows) list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The texts and skin items are placed in coordinates that start below the caption, while a
    // child widget counts from the top of the dialog, hence the added caption height.
    list_->setGeometry(68, y + kCaptionHeight, kTextRight - 68, listHeight);
    list_->show();
    MoveBelow(y + listHeight + 8);
}

// The shift is relative to the present positions, so a second call would move everything again. It
// can be negative: a one-line title with nothing below it gives y = 92, a shift of -8, and the
// items move up and the box shrinks by 8.
void ExportResult::MoveBelow(int y) {
    // The folder label and link, and the button, move down below the texts.
    const int shift = y - kLabelTop;
    for (int id : {kLabel, kLink, kOk})
        if (UiCtrl::UiItem* item = SkinItem(id)) item->SetRect(item->GetRect().Offset(0, shift));
    resize(width(), height() + shift);
}

bool ExportResult::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    LoadSkin("ExportResult");
    for (int id : {302, 303, 304, 306})
        if (UiCtrl::UiItem* item = SkinItem(id)) item->Show(false);
    auto* picture = dynamic_cast<UiCtrl::UIPicButton*>(SkinItem(kPicture));
    if (picture != nullptr) {
        const int shown = OutcomePicture();
        picture->SetImages(shown, shown, shown, shown);
    }
    auto* label = dynamic_cast<UiCtrl::UIStaticItem*>(SkinItem(kLabel));
    const Rect labelText = label != nullptr ? label->GetTextRect() : Rect{68, 100, 68, 120};
    // The fallback has to come before the link takes its text and before ShowsFolder is asked, as
    // both read target_.
    if (target_.empty()) target_ = graph_->LastRecoveryFolder();
    auto* link = dynamic_cast<UiCtrl::UILinkItem*>(SkinItem(kLink));
    if (link != nullptr) {
        // The link shows the folder; the dialog opens it (the link item itself
        // opens only web addresses).
        link->SetText(target_);
        link->SetUrl({});
        Rect r = link->GetRect();
        // Label and link start at 100, the value of kLabelTop from which MoveBelow reckons its
        // shift, so this must precede LayOutDamage.
        r.top = 100;
        r.bottom = 120;
        link->SetRect(r);
        link->FitWidthToText(labelText.right + 4);
    }
    if (label != nullptr) {
        Rect r = label->GetRect();
        r.top = 100;
        r.bottom = 120;
        label->SetRect(r);
    }
    if (picture != nullptr) {
        Rect r = picture->GetRect();
        r.top = 70;
        r.bottom = 118;
        picture->SetRect(r);
    }
    if (HasDetails()) LayOutDamage();
    if (success_ != 0) {
        OpenFolder(target_);
    } else if (!ShowsFolder()) {
        // Nothing was written that could be shown.
        if (label != nullptr) label->Show(false);
        if (link != nullptr) link->Show(false);
    }
    return result;
}

// Only the low 16 bits hold the id. The link leaves the dialog open, and each command is also
// passed on to the base class.
bool ExportResult::OnCommand(WParam wParam, LParam lParam) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (id == kLink) {
        OpenFolder(target_);
        platform::SendUsageEvent(kUsageLinkClicked);
    } else if (id == kOk) {
        EndDialog(IDOK);
    } else if (id == kClose) {
        EndDialog(IDCANCEL);
    }
    return HomeBaseDialog::OnCommand(wParam, lParam);
}

// Hidden items give no tip, so a recovery that shows no folder does not reveal its path here.
std::string ExportResult::ToolTipAt(int clientX, int clientY) const {
    for (int id : {kLabel, kLink}) {
        const UiCtrl::UiItem* item = SkinItem(id);
        if (item != nullptr && item->IsVisible() && item->GetRect().Contains(clientX, clientY)) return target_;
    }
    return {};
}

bool ExportResult::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip) return HomeBaseDialog::event(e);
    const auto* help = static_cast<QHelpEvent*>(e);
    // The event counts from the top of the dialog and the item rectangles from below the caption,
    // so the caption height is taken off.
    const std::string tip = ToolTipAt(help->pos().x(), help->pos().y() - kCaptionHeight);
    if (tip.empty()) {
        QToolTip::hideText();
        e->ignore();
    } else {
        QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
    }
    return true;
}

int ExportResult::DrawBackground(Canvas& dc) { return FillDialogFooter(dc, this); }

int ExportResult::DrawTexts(Canvas& dc) {
    const QFont oldFont = dc.SelectFont(TitleFont());
    const ColorRef oldColour = dc.SetTextColor(Rgb(0, 0, 0));
    if (HasDetails()) {
        // Title, then why it ended early and how many came back whole; the
        // list names the files.
        Rect title = titleRect_;
        dc.DrawText(TitleText(), title, DT_WORDBREAK);
        dc.SelectFont(DetailFont());
        dc.SetTextColor(Rgb(0xB0, 0x30, 0x20));
        if (const std::string reason = ReasonText(); !reason.empty()) {
            Rect line = reasonRect_;
            dc.DrawText(reason, line, DT_WORDBREAK);
        }
        if (const std::string whole = WholeText(); !whole.empty()) {
            Rect line = wholeRect_;
            dc.DrawText(whole, line, DT_WORDBREAK);
        }
    } else {
        Rect title{68, 68, 450, 88};
        // This branch is reached only on success, so the folder is missing only when target_ is
        // empty even after the fallback; the title then sits 12 lower, from 80 to 100.
        if (!ShowsFolder()) {
            title.top += 12;
            title.bottom += 12;
        }
        dc.DrawText(TitleText(), title, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    // The canvas gets back the colour and font it came with, so later drawing on it is not
    // affected.
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    return 0;
}
