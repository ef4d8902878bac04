/*
 * Shows one row at a time: SetItem keeps it, and ShowItem starts a loader job and shows the icon
 * and facts without waiting for it. The picture and the content check arrive later through
 * PostToPane, and each carries its job, so a result that no longer belongs to job_ is dropped.
 * Changed facts go through BuildFacts, Measure and Layout in that order, because each reads what
 * the one before left in the members; paintEvent then draws the stored lines and placement. A
 * resize needs Layout alone.
 */
#include "browser/preview/CWndPreview.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "browser/cache/FileDamageMark.h"
#include "browser/model/CBindingNode.h"
#include "browser/model/CFileSelIconManager.h"
#include "browser/model/FormatFileDate.h"
#include "browser/model/FormatFileSize.h"
#include "browser/preview/PreviewLoader.h"
#include "browser/preview/PreviewTexts.h"
#include "browser/preview/ValueLines.h"
#include "browser/views/CFileSelToolTip.h"
#include "browser/views/IconPictures.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/HandOff.h"

namespace FileSelCtrl {

using platform::ui::Canvas;
using platform::ui::Rect;
using platform::ui::Rgb;

namespace {

constexpr int kIconSize = 48;  // the extra-large icons of the desktop theme
constexpr QColor kShadowGrey(182, 182, 182);

// The values stand this far right of their column's left edge.
constexpr const char* kValueIndent = "   ";

// The order here has to match the name followed by the lines of valueText_, because LabelsWithRoom
// pairs labels and values by position alone.
std::string Labels(PreviewText third) {
    return GetPreviewText(PreviewText::Filename) + ": \n" + GetPreviewText(PreviewText::Size) + ": \n" +
           GetPreviewText(third) + ": \n" + GetPreviewText(PreviewText::Creation) + ": ";
}

std::int64_t RecordSize(const FileList_Item& row) {
    const IFileProperties* p = row.record ? row.record->GetProperties() : nullptr;
    return p ? p->GetFileSize() : row.size;
}

// The gradient depends only on the distance along from-to, so callers may leave the other
// coordinate at 0: (0, 148) to (0, 154) fades downwards over the whole band.
void FillShadow(QPainter& painter, const QPolygonF& band, QPointF from, QPointF to) {
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, kShadowGrey);
    gradient.setColorAt(1, Qt::white);
    QPainterPath path;
    path.addPolygon(band);
    path.closeSubpath();
    painter.fillPath(path, gradient);
}

}  // namespace

struct CWndPreview::Link {
    std::mutex mutex;
    CWndPreview* pane = nullptr;
};

// The lock is held until the call is queued, so the destructor, which takes the same lock, cannot
// finish between the null check and the posting. The work itself runs later on the pane's thread,
// outside the lock.
template <class Work>
void CWndPreview::PostToPane(const std::weak_ptr<Link>& link, Work work) {
    const std::shared_ptr<Link> alive = link.lock();
    if (!alive) return;
    std::lock_guard lock(alive->mutex);
    CWndPreview* pane = alive->pane;
    if (pane == nullptr) return;
    platform::ui::InvokeHandedOff(
        pane, [pane, work = std::move(work)]() mutable { work(pane); }, Qt::QueuedConnection);
}

CWndPreview::CWndPreview(QWidget* parent) : CWndBaseContainer(0, parent), link_(std::make_shared<Link>()) {
    link_->pane = this;
    // Qt then leaves the background alone, so paintEvent has to cover the whole client area
    // itself; it starts with a white fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    textFont_ = PreviewTextFont();
    boldFont_ = PreviewBoldFont();
}

CWndPreview::~CWndPreview() {
    {
        // From here no loader posts to this pane; its queued calls die with it.
        std::lock_guard lock(link_->mutex);
        link_->pane = nullptr;
    }
    ClearItem();
}

bool CWndPreview::Create(QWidget* parent, const QRect& rect, int controlId) {
    CWndBaseContainer::Create(parent, rect, controlId);
    if (!tooltip_) {
        tooltip_ = std::make_unique<CFileSelToolTip>();
        tooltip_->Create(this, CFileSelToolTip::kHoverMode, QString(),
                         [this](int code, QPoint pos) { return OnTipNotify(code, pos); });
        tooltip_->SetFont(textFont_);
    }
    created_ = true;
    return true;
}

void CWndPreview::ReadSkin(const TiXmlElement* root) {
    ReadPreviewSkin(root);
    textFont_ = PreviewTextFont();
    boldFont_ = PreviewBoldFont();
    if (tooltip_) tooltip_->SetFont(boldFont_);
}

// A hidden pane only stores the row, and showEvent loads it later, so moving through rows
// meanwhile starts no loader. Refresh is the way to load the same row again.
void CWndPreview::SetItem(FileList_Item* row) {
    if (row == row_.get()) return;
    ClearItem();
    shown_ = false;
    row_ = RowRef::Share(row);
    if (created_ && isVisible()) ShowItem();
}

// ClearItem drops the row as well, so a later SetItem of the same row is not taken for one already
// shown.
void CWndPreview::ShowEmpty() {
    ClearItem();
    empty_ = true;
    if (created_) repaint();
}

// Disabling forgets the row, and enabling does not bring it back: a new SetItem is needed. An
// empty pane is redrawn because its text depends on enabled_.
void CWndPreview::EnableView(bool enable) {
    enabled_ = enable;
    if (!enable) ShowEmpty();
    if (empty_ && created_) update();
}

void CWndPreview::Refresh() {
    if (!created_) return;
    if (!row_) {
        repaint();
        return;
    }
    // The row is copied first because ClearItem empties row_; resetting shown_ is what lets
    // ShowItem run again for the same row.
    RowRef row = row_;
    ClearItem();
    shown_ = false;
    row_ = std::move(row);
    ShowItem();
}

FileList_Item* CWndPreview::GetCurrentItem() const { return job_ ? job_->row.get() : nullptr; }

void CWndPreview::ClearItem() {
    if (job_) {
        // The flag goes up before the pane lets go of the job: a loader still at work may hold the
        // job too, and the reset alone would tell it nothing.
        job_->cancelled.store(true);
        job_.reset();
    }
    picture_ = QPixmap();
    pictureWidth_ = pictureHeight_ = 0;
    pictureScale_ = 0;
    row_ = RowRef();
}

// Runs once per row: shown_ turns repeated show events away, so they neither restart the loader
// nor build the facts again.
void CWndPreview::ShowItem() {
    if (shown_) return;
    if (!row_) {
        ShowEmpty();
        shown_ = true;
        return;
    }
    const FileList_Item& row = *row_.get();
    // Without a record, while disabled, or from the size limit upwards, no job starts; the icon
    // and facts are still shown, and GetCurrentItem returns null.
    if (row.record != nullptr && enabled_ && RecordSize(row) < PreviewLoader::kSizeLimit) {
        job_ = std::make_shared<PreviewJob>(row_);
        // The callbacks may outlive the pane, so they hold the weak link; the job travels with the
        // result for the comparison with job_.
        std::weak_ptr<Link> link = link_;
        PreviewLoader::Start(
            job_,
            [link](const std::shared_ptr<PreviewJob>& job, QImage picture) {
                PostToPane(link, [job, picture = std::move(picture)](CWndPreview* pane) mutable {
                    pane->OnPictureLoaded(job, std::move(picture));
                });
            },
            [link](const std::shared_ptr<PreviewJob>& job, ContentCheckResult content) {
                PostToPane(link, [job, content = std::move(content)](CWndPreview* pane) {
                    pane->OnContentChecked(job, content);
                });
            });
    }
    iconFolder_ = !row.IsFileRow();
    if (row.typeEntry != nullptr)
        iconIndex_ = row.typeEntry->iconIndex;
    else
        iconIndex_ = row.folder != nullptr ? row.folder->GetIconIndex() : 0;
    BuildFacts();
    Measure();
    empty_ = false;
    if (created_) {
        Layout();
        repaint();
    }
    shown_ = true;
}

void CWndPreview::OnPictureLoaded(const std::shared_ptr<PreviewJob>& job, QImage picture) {
    // A job that was replaced or cancelled changes nothing of the newer row.
    if (job != job_ || job->cancelled.load() || !row_ || picture.isNull()) return;
    // The sizes are stored before BuildFacts, since FormatDimension reads them, and the scale
    // before Layout. A null picture was turned away above, so a failed load leaves the icon in
    // place.
    picture_ = QPixmap::fromImage(std::move(picture));
    pictureWidth_ = static_cast<unsigned>(picture_.width());
    pictureHeight_ = static_cast<unsigned>(picture_.height());
    BuildFacts();
    pictureScale_ = PreviewPictureScale(picture_.width(), picture_.height());
    Measure();
    empty_ = false;
    if (created_) {
        Layout();
        update();
    }
}

void CWndPreview::OnContentChecked(const std::shared_ptr<PreviewJob>& job, const ContentCheckResult& content) {
    // The check is of the bytes of the job's own file, which the row shown
    // still holds while the job is current.
    if (job != job_ || job->cancelled.load() || !row_ || row_->record == nullptr) return;
    // When SettleByContent returns false nothing is told or redrawn. With a handler set, the pane
    // leaves its own facts alone here and counts on the handler to call MarksChanged.
    CFileNode* record = row_->record;
    IFileProperties* properties = record->GetProperties();
    if (properties == nullptr || !SettleByContent(*properties, content)) return;
    if (marksChanged_)
        marksChanged_(record);
    else
        MarksChanged(record);
}

// Needs row_ to be set. The lines of valueText_ belong to the labels after the first, whose value
// is the name, kept apart in name_. Each line starts with the same three blanks as kValueIndent,
// which FactLinesIn strips before wrapping.
void CWndPreview::BuildFacts() {
    const FileList_Item& row = *row_.get();
    const bool picture = !picture_.isNull();
    labelText_ = Labels(picture ? PreviewText::Dimension : PreviewText::Type);
    if (picture || row.typeEntry != nullptr) {
        const std::string size = FormatFileSize(row.size);
        const std::string third = picture ? FormatDimension() : row.typeEntry->typeName;
        const std::string date = DateText();
        valueText_ = "   " + size + "\n   " + third + "\n   " + date;
        allValues_ = row.name + "\n" + size + "\n" + third + "\n" + date;
    } else {
        // Three blank values keep one line for each label below the name; fewer would put the
        // state, added next, beside the wrong label.
        valueText_ = "   \n   \n   ";
        allValues_ = row.name;
    }
    // A file that is not whole, or whose bytes settled its guessed place,
    // says its state under the others.
    state_ = row.IsFileRow() && row.record != nullptr ? MarkStateText(DamageMarkOfTheScan(row.record)) : std::string();
    // The state has to stay the last line: FactLinesIn knows it by its place and grants it more
    // lines.
    if (!state_.empty()) {
        labelText_ += "\n" + GetPreviewText(PreviewText::State) + ": ";
        valueText_ += "\n   " + state_;
        allValues_ += "\n" + state_;
    }
    name_ = row.name;
    nameLine_ = kValueIndent + row.name;
}

void CWndPreview::MarksChanged(const CFileNode* record) {
    if (empty_ || !shown_ || !row_ || record == nullptr || row_->record != record) return;
    BuildFacts();
    Measure();
    if (created_) {
        Layout();
        update();
    }
}

std::string CWndPreview::FormatDimension() const {
    char text[32];
    // An int takes 11 characters at most, so 11 + 3 + 11 and the closing zero make 26 of the 32.
    std::snprintf(text, sizeof text, "%d x %d", static_cast<int>(pictureWidth_), static_cast<int>(pictureHeight_));
    return text;
}

std::string CWndPreview::DateText() const {
    const std::string unknown = GetPreviewText(PreviewText::Unknown);
    const QString text = row_ && row_->modified ? FormatFileDate(*row_->modified) : QString();
    return text.isEmpty() ? unknown : text.toStdString();
}

// Sizes are taken unwrapped. Only the labels' height is kept: it stands for the values too, and
// Layout adds the further lines of wrapped values to it.
void CWndPreview::Measure() {
    const Rect none{0, 0, 0, 0};
    const Rect label = Canvas::MeasureText(textFont_, labelText_, none, platform::ui::DT_CALCRECT);
    labelWidth_ = label.Width();
    labelHeight_ = label.Height();
    const Rect name = Canvas::MeasureText(textFont_, nameLine_, none, platform::ui::DT_CALCRECT);
    const Rect values = Canvas::MeasureText(textFont_, valueText_, none, platform::ui::DT_CALCRECT);
    valueWidth_ = std::max(name.Width(), values.Width());
}

void CWndPreview::Layout() {
    if (!created_ || labelText_.empty()) return;
    PreviewLayoutInput in;
    in.width = width();
    in.height = height();
    in.hasPicture = !picture_.isNull();
    in.pictureWidth = static_cast<int>(pictureWidth_);
    in.pictureHeight = static_cast<int>(pictureHeight_);
    in.pictureScale = pictureScale_;
    in.labelWidth = labelWidth_;
    in.valueWidth = valueWidth_;
    in.labelHeight = labelHeight_;
    if (in.width <= 0 || in.height <= 0) return;
    placement_ = LayoutPreview(in);
    ReachRightMargin(placement_);
    const bool facts = !placement_.label.IsEmpty();
    const int width = placement_.value.Width();
    // With no room for the facts block, one line each makes extra 0 below, so the loop ends in its
    // first round.
    int nameLines = facts ? kMaxNameLines : 1;
    int factLines = facts ? kMaxFactLines : 1;
    nameLines_ = NameLinesIn(width, nameLines);
    factLines_ = FactLinesIn(width, factLines);
    shownLabels_ = labelText_;
    // A name or a fact wider than its column takes more lines; the facts
    // below it, and their labels, move down as many. Where the pane has no
    // room for them, fewer lines: the name's first, then the facts'.
    for (;;) {
        // Counts the lines beyond one per value: a name of 3 lines and a type of 2 give 2 + 1 = 3,
        // and at a line height of 16 the labels need 48 pixels more. A round that does not fit
        // shortens the name, and once that is one line, all the facts, so extra reaches 0 and the
        // first placement stays.
        int extra = static_cast<int>(nameLines_.size()) - 1;
        for (const std::vector<std::string>& lines : factLines_) extra += static_cast<int>(lines.size()) - 1;
        if (extra <= 0) return;
        in.labelHeight = labelHeight_ + extra * QFontMetrics(textFont_).height();
        const PreviewLayoutResult taller = LayoutPreview(in);
        if (!taller.label.IsEmpty()) {
            placement_ = taller;
            ReachRightMargin(placement_);
            shownLabels_ = LabelsWithRoom();
            return;
        }
        if (nameLines_.size() > 1) {
            nameLines = static_cast<int>(nameLines_.size()) - 1;
            nameLines_ = NameLinesIn(width, nameLines);
        } else {
            factLines_ = FactLinesIn(width, 1);
        }
    }
}

// The count at index i belongs to label i, the name being 0. With 2 lines for the name and 1 for
// the size, the text is the name's label, one blank line, then the size's label.
std::string CWndPreview::LabelsWithRoom() const {
    // Each label, then a blank line for every further line of its value.
    std::vector<std::size_t> lineCounts{nameLines_.size()};
    for (const std::vector<std::string>& lines : factLines_) lineCounts.push_back(lines.size());
    std::string shown;
    std::size_t from = 0;
    for (std::size_t i = 0; from <= labelText_.size(); ++i) {
        const std::size_t end = labelText_.find('\n', from);
        shown += labelText_.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (end == std::string::npos) break;
        shown += '\n';
        if (i < lineCounts.size() && lineCounts[i] > 1) shown += std::string(lineCounts[i] - 1, '\n');
        from = end + 1;
    }
    return shown;
}

std::vector<std::vector<std::string>> CWndPreview::FactLinesIn(int width, int maxLines) const {
    const QString indent = QString::fromUtf8(kValueIndent);
    const QFontMetrics metrics(textFont_);
    const int room = std::max(width - metrics.horizontalAdvance(indent), 1);
    std::vector<std::vector<std::string>> facts;
    std::size_t from = 0;
    while (from <= valueText_.size()) {
        const std::size_t end = valueText_.find('\n', from);
        std::string value = valueText_.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (value.starts_with(kValueIndent)) value.erase(0, std::char_traits<char>::length(kValueIndent));
        // The state, last, says why in a sentence: it may take more lines.
        const bool state = end == std::string::npos && !state_.empty();
        // With maxLines 3 the state may take 5 lines. With 1, Layout's last resort, it gets 1 like
        // the others, or extra could not come down to 0.
        const int most = state && maxLines > 1 ? std::max(maxLines, kMaxStateLines) : maxLines;
        // A line the layout broke may measure wider drawn after the indent
        // than the layout found it (Japanese with Latin letters): it is
        // wrapped again narrower, so that no line is cut when painted.
        std::vector<std::string> lines;
        // At a room of 200, an overflow of 4 makes the second try 200 - 4 - 2 = 194, and an
        // overflow of 1 there makes the third 194 - 1 - 4 = 189. After eight tries the last lines
        // are kept, and paintEvent ends what is still too wide with an ellipsis.
        for (int inside = room, tries = 0; tries < 8; ++tries) {
            lines.clear();
            int over = 0;
            for (const QString& line : WrapValue(textFont_, QString::fromStdString(value), inside, most)) {
                over = std::max(over, metrics.horizontalAdvance(indent + line.trimmed()) - width);
                lines.push_back((indent + line).toStdString());
            }
            if (over <= 0 || inside <= 1) break;
            // The layout may measure a line narrower than it draws by more
            // than the overflow: each try steps further in.
            inside = std::max(inside - over - 2 * (tries + 1), 1);
        }
        // An empty value keeps one line, so the facts below stay level with their labels.
        if (lines.empty()) lines.push_back(kValueIndent);
        facts.push_back(std::move(lines));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return facts;
}

// The values keep their place beside the labels, but their column reaches the
// pane's right margin: a value a pixel wider when painted than when measured
// is not cut.
void CWndPreview::ReachRightMargin(PreviewLayoutResult& placement) const {
    if (placement.label.IsEmpty()) return;
    placement.value.right = std::max(placement.value.right, width() - kPreviewFactsMargin);
}

// Wraps name_ and not nameLine_, so that the indent can be put on every line and not just the
// first.
std::vector<std::string> CWndPreview::NameLinesIn(int width, int maxLines) const {
    const QString indent = QString::fromUtf8(kValueIndent);
    const int room = width - QFontMetrics(textFont_).horizontalAdvance(indent);
    std::vector<std::string> lines;
    for (const QString& line : WrapValue(textFont_, QString::fromStdString(name_), std::max(room, 1), maxLines))
        lines.push_back((indent + line).toStdString());
    return lines;
}

std::string CWndPreview::EmptyText() const {
    return GetPreviewText(enabled_ ? PreviewText::EmptyDir : PreviewText::TipOfLoading);
}

// The command counts as handled even without a handler or a row. It goes by row_, not the job, so
// it also works for a row too large to load.
platform::ui::LResult CWndPreview::OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) {
    if (msg == platform::ui::WM_COMMAND && platform::ui::LowWord(w) == kCmdPreviewFile) {
        if (previewHandler_ && row_) previewHandler_(row_.get());
        return 0;
    }
    return CWndBaseContainer::OnMessage(msg, w, l);
}

bool CWndPreview::OnTipNotify(int code, QPoint pos) {
    const Rect& value = placement_.value;
    // The measured width is of unwrapped text, and one pixel over is let pass: in a column of 200,
    // a width of 201 brings no tip and 202 does.
    if (code != CFileSelToolTip::kHovered || value.IsEmpty() || valueWidth_ <= value.Width() + 1) return false;
    if (!value.ToQRect().contains(pos)) return false;
    tooltip_->Show(QString::fromStdString(allValues_), value.ToQRect());
    return true;
}

void CWndPreview::resizeEvent(QResizeEvent* e) {
    Layout();
    CWndBaseContainer::resizeEvent(e);
}

void CWndPreview::showEvent(QShowEvent* e) {
    CWndBaseContainer::showEvent(e);
    ShowItem();
}

void CWndPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Canvas dc(painter);
    const Rect client{0, 0, width(), height()};
    dc.FillRect(client, Rgb(255, 255, 255));
    dc.SelectFont(textFont_);
    dc.SetTextColor(GetPreviewLook().charNormal);
    if (empty_) {
        Rect r = client;
        dc.DrawText(EmptyText(), r, platform::ui::DT_CENTER | platform::ui::DT_VCENTER | platform::ui::DT_SINGLELINE);
        return;
    }
    const Rect& pic = placement_.picture;
    if (!picture_.isNull()) {
        // The picture sits 2 pixels up and left of its placement, and the shadow reaches 4 pixels
        // past it. With right 200 and bottom 150 the picture ends at 198 and 148, the shadow at
        // 204 and 154; the two bands meet on the slanted edge at that corner.
        painter.drawPixmap(QRect(pic.left - 2, pic.top - 2, pic.Width(), pic.Height()), picture_);
        const double l = pic.left, t = pic.top, r = pic.right, b = pic.bottom;
        FillShadow(painter, QPolygonF({{l - 2, b - 2}, {r - 2, b - 2}, {r + 4, b + 4}, {l + 4, b + 4}}), {0, b - 2},
                   {0, b + 4});
        FillShadow(painter, QPolygonF({{r - 2, t - 2}, {r - 2, b - 2}, {r + 4, b + 4}, {r + 4, t + 4}}), {r - 2, 0},
                   {r + 4, 0});
    } else {
        dc.FrameRect(pic, GetPreviewLook().iconBorder);
        const QPixmap icon = IconForIndex(iconIndex_, iconFolder_).pixmap(kIconSize, kIconSize);
        const int offset = (kPreviewIconBox - kIconSize) / 2;
        painter.drawPixmap(pic.left + offset, pic.top + offset, icon);
    }
    if (!placement_.label.IsEmpty()) {
        Rect label = placement_.label;
        dc.DrawText(shownLabels_, label, platform::ui::DT_LEFT);
        Rect values = placement_.value;
        constexpr unsigned kLine = platform::ui::DT_LEFT | platform::ui::DT_SINGLELINE | platform::ui::DT_END_ELLIPSIS;
        // Each line is drawn in a copy, and values.top moves down by the height DrawText returns.
        // The facts go on where the name stopped, which the blank lines in shownLabels_ match.
        for (const std::string& line : nameLines_) {
            Rect name = values;
            values.top += dc.DrawText(line, name, kLine);
        }
        for (const std::vector<std::string>& fact : factLines_)
            for (const std::string& line : fact) {
                Rect value = values;
                values.top += dc.DrawText(line, value, kLine);
            }
    }
}

}  // namespace FileSelCtrl
