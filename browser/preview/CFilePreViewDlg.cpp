/*
 * Shows a found file in a tabbed dialog, as picture or text beside its hex bytes, and lets the
 * user ask for its recovery. SetFiles must come before OnInitDialog, which builds the controls,
 * loads the views and lays them out. The text and hex views share one paging state, counted in
 * text lines or hex rows as units_ tells; switching between them converts the position through a
 * byte offset. Scrolling, tab changes and resizing lead to RefreshCurrentView, which draws the
 * page and measures how many lines fit.
 */
#include "browser/preview/CFilePreViewDlg.h"

#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>

#include "app/LabelText.h"
#include "app/ResourceManager.h"
#include "app/tips/CWarningDialog.h"
#include "browser/model/CFileSelCtrlConfig.h"
#include "browser/preview/DocumentText.h"
#include "browser/preview/PreviewMessages.h"
#include "browser/preview/PreviewTexts.h"
#include "browser/views/TabOrder.h"
#include "platform/ui/MessageTarget.h"

namespace FileSelCtrl {

namespace ui = platform::ui;

namespace {

constexpr int kWarningHeight = 40;

struct ButtonBitmaps {
    int normal, hover, pressed, disabled;
};

// One look in every language; a longer caption widens the button.
constexpr ButtonBitmaps kRecoveryBitmaps{350, 349, 351, 348};
constexpr ButtonBitmaps kCloseBitmaps{200, 199, 201, 198};

std::unique_ptr<CButtonPlus> MakeButton(const ButtonBitmaps& b, QWidget* parent) {
    return std::make_unique<CButtonPlus>(b.normal, b.hover, b.pressed, b.disabled, parent);
}

QString Text(PreviewText id) { return QString::fromStdString(GetPreviewText(id)); }

// An empty language string counts as missing and gives way to the built-in text.
QString LanguageOr(const char* key, PreviewText fallback) {
    const std::string text = LoadLangString(key);
    return text.empty() ? Text(fallback) : QString::fromStdString(text);
}

}  // namespace

CFilePreViewDlg::CFilePreViewDlg(CFileNode* node, QWidget* parent)
    : HomeBaseDialog(kPreviewTemplate, parent), node_(node) {
    strip_.setFrameShape(QFrame::Panel);
    strip_.setFrameShadow(QFrame::Sunken);
    strip_.setAutoFillBackground(true);
    QPalette white = strip_.palette();
    white.setColor(QPalette::Window, Qt::white);
    strip_.setPalette(white);
    // An invalid timer means nothing was refreshed yet, so the throttle lets the next refresh
    // through.
    sinceRefresh_.invalidate();
}

CFilePreViewDlg::~CFilePreViewDlg() = default;

// OnInitDialog reads both strings for the title and the views, so a later call would not change
// what is shown.
void CFilePreViewDlg::SetFiles(std::string tempPath, std::string displayName) {
    path_ = std::move(tempPath);
    name_ = std::move(displayName);
}

bool CFilePreViewDlg::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    resize(kRestoredWidth, kRestoredHeight);  // unless the skin sizes it
    LoadSkin("Preview");
    const std::filesystem::path folder = CFileSelCtrlConfig::GetInstance().GetLanguageFolder();
    bestFit_.Create(QString(), 0, QRect(0, 0, 24, 24), this, kBestFitId);
    actualSize_.Create(QString(), 0, QRect(0, 0, 24, 24), this, kActualSizeId);
    bestFit_.LoadImageList(folder / "bestfit.bmp", 24);
    actualSize_.LoadImageList(folder / "actualsize.bmp", 24);
    tabs_.addTab(Text(PreviewText::ImgPreview));
    tabs_.addTab(Text(PreviewText::TextPreview));
    tabs_.addTab(Text(PreviewText::HexPreview));
    CreateButtons();
    picture_.setGeometry(0, kCaptionHeight, 30, 120);
    scroll_.setGeometry(0, kCaptionHeight, kScrollWidth, 120);
    scroll_.SetTarget(this);
    scroll_.show();
    ShowUncompletedWarning();
    setWindowTitle(QString::fromStdString(JoinLabel(name_, GetPreviewText(PreviewText::FilePreview))));
    // The first pass gives the views their sizes before files are loaded into them; the second
    // follows the removal of a tab and the line counts.
    Layout();
    LoadViews();
    Layout();
    return result;
}

void CFilePreViewDlg::CreateButtons() {
    // Best fit is where a picture starts: its button names the current mode.
    bestFit_.EnableWindow(false);
    bestFit_.SetTipText(QStringLiteral("Best Fit"));
    actualSize_.SetTipText(QStringLiteral("Actual Size"));
    recovery_ = MakeButton(kRecoveryBitmaps, this);
    close_ = MakeButton(kCloseBitmaps, this);
    recovery_->SetCaption(LanguageOr("Recovery", PreviewText::ButRecovery));
    close_->SetCaption(LanguageOr("Cancel", PreviewText::ButClose));
    CButtonPlus::MatchSizes(*recovery_, *close_);
    recovery_->show();
    close_->show();
    QObject::connect(recovery_.get(), &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(close_.get(), &QPushButton::clicked, this, [this] { EndDialog(ui::IDCANCEL); });
    // Tab reads the dialog from the top: the tabs, the page, the picture's
    // buttons under it, then Recovery and Cancel.
    ChainTabOrder({&tabs_, &picture_, &text_, &hex_, &bestFit_, &actualSize_, recovery_.get(), close_.get()});
}

// Setting warningShown_ is what makes Layout reserve room for the warning, so this runs before the
// first layout.
void CFilePreViewDlg::ShowUncompletedWarning() {
    if (!scanPaused_ || kind_ == kOther) return;
    warningShown_ = true;
    warning_ = std::make_unique<CWarningDialog>(this, CFileSelCtrlConfig::GetInstance().GetSkinFilePath().string());
    warning_->show();
}

// Layout hides the warning and gives its rows back to the page; the object itself stays, as it may
// still be busy with the message that led here.
void CFilePreViewDlg::OnWarningClosed() {
    warningShown_ = false;
    Layout();
    update();
}

void CFilePreViewDlg::LoadViews() {
    // A document's bytes are compressed or binary: its text tab shows its
    // words, or says that none could be read.
    std::string textPath = path_;
    if (const std::optional<std::string> words = DocumentWords(path_)) {
        // Words made up of blanks and line breaks alone count as none, and the notice text is
        // shown instead.
        const bool any = words->find_first_not_of(" \t\r\n") != std::string::npos;
        words_ = std::make_unique<WordsFile>(any ? *words : LoadLangString("NoTextPreview"));
        textPath = words_->Path();
    }
    if (!textPath.empty() && text_.OpenFile(textPath)) {
        textLines_ = text_.GetLineCount();
        text_.SetScrollWindow(this);
    }
    if (hex_.OpenFile(path_)) {
        hexRows_ = hex_.GetLineCount();
        hex_.SetScrollWindow(this);
    }
    // The tabs start as picture, text, hex. Removing index 1 leaves picture and hex, removing
    // index 0 leaves text and hex, so hex ends up at index 1 either way and CurrentView can rely
    // on that.
    const bool picture = picture_.LoadPicture(path_);
    // Removing a tab before the current one moves the selection: choose first.
    if (picture || kind_ != kOther) {
        tabs_.setCurrentIndex(0);
        tabs_.removeTab(1);
        pictureTabRemoved_ = false;
    } else {
        tabs_.setCurrentIndex(1);
        tabs_.removeTab(0);
        pictureTabRemoved_ = true;
    }
    // Paging starts in text lines even when the picture is in front; ShowCurrentView converts it
    // to rows once hex is shown.
    SetPaging(textLines_, 0);
    units_ = 1;
    // Set only now, because the tab changes above would otherwise show a view before its line
    // count and paging are known.
    viewsLoaded_ = true;
    ShowCurrentView();
    sinceRefresh_.invalidate();
}

CFilePreViewDlg::View CFilePreViewDlg::CurrentView() const {
    if (tabs_.currentIndex() == 1) return kHexView;
    return pictureTabRemoved_ ? kTextView : kPictureView;
}

QStringList CFilePreViewDlg::TabCaptions() const {
    QStringList out;
    for (int i = 0; i < tabs_.count(); ++i) out << tabs_.tabText(i);
    return out;
}

// Null for the picture view, which has no pages; RefreshCurrentView returns before it would use
// that.
CFilePreViewEdit* CFilePreViewDlg::EditView(View view) {
    if (view == kTextView) return &text_;
    if (view == kHexView) return &hex_;
    return nullptr;
}

void CFilePreViewDlg::SelectTab(int index) { tabs_.setCurrentIndex(index); }

// Hides the widgets of every page first, then shows those of the current one, so nothing is left
// over from the page before.
void CFilePreViewDlg::ShowCurrentView() {
    for (QWidget* w : std::initializer_list<QWidget*>{&picture_, &text_, &hex_, &strip_, &bestFit_, &actualSize_, &scroll_})
        w->hide();
    switch (CurrentView()) {
        case kPictureView:
            picture_.show();
            strip_.show();
            bestFit_.show();
            actualSize_.show();
            bestFit_.raise();
            actualSize_.raise();
            picture_.setFocus();
            break;
        case kTextView:
            text_.show();
            scroll_.show();
            text_.setFocus();
            // units_ guards the conversion: coming back to text without having seen hex keeps the
            // position as it is.
            if (units_ == 2) ScrollUnitsToText();
            break;
        case kHexView:
            hex_.show();
            scroll_.show();
            hex_.setFocus();
            if (units_ == 1) ScrollUnitsToHex();
            break;
    }
    // A view just shown has no page yet: a throttled refresh would leave it empty.
    RefreshCurrentView(true);
}

void CFilePreViewDlg::ScrollUnitsToHex() {
    // A document's words have no place in its bytes: hex starts at the top.
    const std::uint32_t offset = words_ ? 0 : text_.LineToOffset(static_cast<std::uint32_t>(paging_.pos));
    SetPaging(hexRows_, hex_.OffsetToLine(offset));
    units_ = 2;
}

void CFilePreViewDlg::ScrollUnitsToText() {
    const std::uint64_t offset = words_ ? 0 : static_cast<std::uint64_t>(paging_.pos) * HexPageSource::kRowBytes;
    // The offset is computed in 64 bits and capped before the cast, since a plain cast would wrap
    // round for a row far down a large file.
    SetPaging(textLines_, text_.OffsetToLine(static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, UINT32_MAX))));
    units_ = 1;
}

// Leaves paging_.page alone: the page length is known only after RefreshCurrentView has measured
// the view. With max 0 the position is 0 too.
void CFilePreViewDlg::SetPaging(std::int64_t max, std::int64_t pos) {
    paging_.min = 0;
    paging_.max = max;
    paging_.pos = std::clamp<std::int64_t>(pos, 0, std::max<std::int64_t>(max, 0));
    SyncScrollWindow();
}

void CFilePreViewDlg::SyncScrollWindow() {
    // The bar runs to the start of the last full page, so its thumb is as
    // long as a page is against the whole file.
    const auto clampInt = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT32_MAX)); };
    // Without the blocker the range and value set here would send out signals as if the user had
    // moved the bar.
    const QSignalBlocker quiet(&scroll_);
    scroll_.setPageStep(std::max(clampInt(paging_.page), 1));
    // With 100 lines and 20 to a page the range is 0 to 80, and position 95 is shown at 80. A file
    // shorter than a page gives a negative difference, which clampInt turns into 0.
    scroll_.setRange(0, clampInt(paging_.max - paging_.page));
    scroll_.setValue(clampInt(std::min(paging_.pos, paging_.max - paging_.page)));
}

void CFilePreViewDlg::RefreshCurrentView(bool force) {
    // A forced refresh passes the throttle but restarts its clock too, so an unforced one right
    // after it is dropped.
    if (!force && sinceRefresh_.isValid() && sinceRefresh_.elapsed() < kRefreshMs) return;
    sinceRefresh_.start();
    const View view = CurrentView();
    if (view == kPictureView) {
        picture_.update();
        return;
    }
    CFilePreViewEdit* edit = EditView(view);
    edit->RecalcLinesPerPage();
    edit->ShowPage(paging_.pos);
    if (view == kTextView) edit->moveCursor(QTextCursor::Start);
    // The page length comes from the recalculation above, so the bar can be enabled and
    // synchronised only after this.
    paging_.page = edit->GetLinesPerPage();
    scroll_.show();
    scroll_.setEnabled(paging_.CanScroll());
    SyncScrollWindow();
}

// The position moves on every accepted scroll step, even when the throttle skips the drawing; no
// value from PagingScroll means there is nothing to move.
void CFilePreViewDlg::OnVScroll(int code, std::int64_t track) {
    const std::optional<std::int64_t> next = PagingScroll(paging_, code, track);
    if (!next) return;
    paging_.pos = *next;
    SyncScrollWindow();
    // At either end no further step may follow to make up for a skipped drawing, so the refresh is
    // forced there. At position 80 of 100 lines with 20 to a page, 80 + 20 reaches the end.
    if (paging_.pos + paging_.page >= paging_.max || paging_.pos == paging_.min) RefreshCurrentView(true);
    RefreshCurrentView(false);
}

void CFilePreViewDlg::OnBestFit() {
    bestFit_.EnableWindow(false);
    actualSize_.EnableWindow(true);
    picture_.SetBestFit(1);
    // The button just used is disabled now, so the keyboard focus goes to the picture.
    picture_.setFocus();
}

void CFilePreViewDlg::OnActualSize() {
    bestFit_.EnableWindow(true);
    actualSize_.EnableWindow(false);
    picture_.SetBestFit(0);
    picture_.setFocus();
}

// Ends the dialog before asking the notify window for the recovery; without such a window, IDOK is
// the only result.
void CFilePreViewDlg::OnOK() {
    EndDialog(ui::IDOK);
    if (notify_ == nullptr) return;
    notify_->update();
    // The node travels as a bare pointer and must stay alive until the receiver has handled the
    // message.
    ui::SendMessage(notify_, kMsgRecoverPreviewedFile, 0, reinterpret_cast<ui::LParam>(node_));
}

bool CFilePreViewDlg::OnCommand(WParam wParam, LParam lParam) {
    switch (ui::LowWord(wParam)) {
        case kBestFitId: OnBestFit(); return true;
        case kActualSizeId: OnActualSize(); return true;
        default: return HomeBaseDialog::OnCommand(wParam, lParam);
    }
}

ui::LResult CFilePreViewDlg::OnMessage(unsigned msg, WParam wParam, LParam lParam) {
    switch (msg) {
        case kMsgVScroll: OnVScroll(static_cast<int>(wParam), static_cast<std::int64_t>(lParam)); return 0;
        case kMsgTabSelectionChanged:
            // LoadViews changes the selection while it removes a tab; those changes are ignored
            // here, and it shows the view itself when done.
            if (viewsLoaded_) ShowCurrentView();
            return 0;
        case CWarningDialog::kClosedMessage: OnWarningClosed(); return 0;
        case ui::WM_SIZE: {
            // The base class handles the new size first, so Layout works from the state it leaves.
            const ui::LResult r = HomeBaseDialog::OnMessage(msg, wParam, lParam);
            Layout();
            return r;
        }
        default: return HomeBaseDialog::OnMessage(msg, wParam, lParam);
    }
}

bool CFilePreViewDlg::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip) return HomeBaseDialog::event(e);
    const auto* help = static_cast<QHelpEvent*>(e);
    // Over the caption strip the tip gives the whole window title; anywhere else an open tip is
    // closed and the event ignored.
    if (help->pos().y() < kCaptionHeight) {
        QToolTip::showText(help->globalPos(), windowTitle(), this);
    } else {
        QToolTip::hideText();
        e->ignore();
    }
    return true;
}

// Restoring goes back to the fixed default size, not to the size before maximising.
int CFilePreViewDlg::OnMaximized(bool maximised) {
    if (!maximised) resize(kRestoredWidth, kRestoredHeight);
    Layout();
    return 0;
}

void CFilePreViewDlg::Layout() {
    // Client coordinates start below the caption strip.
    const Rect client = ClientRect();
    const int top = kCaptionHeight;
    // Rectangles below are in client coordinates, so top is added whenever a widget is placed.
    const int K_right = client.Width(), K_bottom = client.Height();
    const int T = std::max(tabs_.count() > 0 ? tabs_.tabRect(0).height() + 2 : 0, 28);
    const int W = kScrollWidth;
    tabs_.SetItemWidth((K_right - W - 1) / 4);
    // Close in the corner, Recovery 10 pixels left of it (both one size).
    int h1 = 0, closeLeft = K_right;
    // Both buttons are null until CreateButtons has run, and a layout before that goes without
    // them. With a width of 600 and buttons 80 wide, Close starts at 510 and Recovery at 420.
    if (close_) {
        const QSize s = close_->size();
        closeLeft = K_right - s.width() - 10;
        close_->move(closeLeft, top + K_bottom - s.height() - 10);
    }
    if (recovery_) {
        const QSize s = recovery_->size();
        h1 = s.height();
        recovery_->move(closeLeft - s.width() - 10, top + K_bottom - s.height() - 10);
    }
    // QRect corners are inclusive, hence the extra -1: a client height of 400 and buttons 30 high
    // put the bottom row at 400 - 30 - 15 - 1 = 354.
    QRect R(QPoint(4, 2), QPoint(K_right - 4 - 1, K_bottom - h1 - 15 - 1));
    if (warningShown_ && warning_) {
        R.setBottom(R.bottom() - kWarningHeight);
        // The warning fills exactly the rows just given up: with the bottom moved from 354 to 314
        // it covers 315 to 354.
        warning_->setGeometry(R.left(), top + R.bottom() + 1, R.width(), kWarningHeight);
        warning_->LayoutControls(Rect{0, 0, R.width(), kWarningHeight});
        warning_->show();
    } else {
        R.setBottom(R.bottom() - 4);
        if (warning_) warning_->hide();
    }
    tabs_.setGeometry(R.translated(0, top));
    // The tab control spans the whole page area, so it must lie beneath the views or it would
    // cover them.
    tabs_.lower();
    R.adjust(1, 1 + T, -1, -1);
    // The picture page with the strip of its two buttons under it.
    const int b = actualSize_.width(), bh = actualSize_.height();
    // The strip is 3 rows taller than the buttons: for a height of 24 and a bottom row of 349 it
    // runs from 323 to 349, and the buttons take 325 to 348.
    const QRect S(QPoint(R.left(), R.bottom() - bh - 2), R.bottomRight());
    strip_.setGeometry(S.translated(0, top));
    // The picture ends on the row above the strip, which would hide its last row.
    picture_.setGeometry(QRect(R.topLeft(), QPoint(R.right(), S.top() - 1)).translated(0, top));
    // Centres the pair: in a strip 500 wide, buttons of 24 start at 226 and 250, meeting in the
    // middle.
    const int x0 = S.left() + (S.width() - 2 * b) / 2;
    bestFit_.move(x0, top + S.top() + 2);
    actualSize_.move(x0 + b, top + S.top() + 2);
    bestFit_.raise();
    actualSize_.raise();
    // The text and hex pages with the paging bar at their right.
    QRect page = R;
    // Gives up W columns so that the bar, placed at page.right() + 1, ends flush with the right
    // edge of R.
    page.setRight(R.right() - W);
    text_.setGeometry(page.translated(0, top));
    hex_.setGeometry(page.translated(0, top));
    scroll_.setGeometry(page.right() + 1, top + page.top(), W, std::max(page.height() - W, 0));
    if (warning_ && warningShown_) warning_->raise();
    // A new size changes the lines per page: never left to the throttle.
    RefreshCurrentView(true);
    update();
}

}  // namespace FileSelCtrl
