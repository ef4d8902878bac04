/*
 * Keeps the single file-kind tiles and the all tile in step and turns them into a category mask.
 * Item commands pass through WindowProc and OnCommand to UpdateState, while Next stores the mask
 * in the recovery graph and posts the command to the parent. AllCategoriesToggle and
 * CategoryChosen live outside the class, so both are set before the step bar is told of a change.
 * Painting draws the tiles first and then their captions, with a square tile's note broken into
 * lines and shrunk to fit.
 */
#include "wizard/pages/SelFileTypeWnd.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "app/ResourceManager.h"
#include "app/scan/RecoveryGraph.h"
#include "app/skin/UiCheckBtnWithoutWnd.h"
#include "wizard/pages/WizardShared.h"

namespace UiCtrl {

using namespace platform::ui;

namespace {

constexpr int kItemAll = 100;
constexpr int kFirstSingle = 101;
constexpr int kLastSingle = 107;
constexpr int kItemHidden = 200;
// The bits in BitOf add up to 0x7E only. The extra 0x01 belongs to no single tile, so CategoryMask
// reaches this value only through a checked all tile.
constexpr int kAllMask = 0x7F;

// Category bit of each single item; office documents and PDF share 0x20.
int BitOf(int id) {
    switch (id) {
        case 101: return 0x02;  // photos
        case 102: return 0x04;  // music
        case 103: return 0x20;  // office documents
        case 104: return 0x08;  // videos
        case 105: return 0x10;  // e-mail
        case 106: return 0x40;  // other files
        case 107: return 0x20;  // PDF documents
        default: return 0;
    }
}

// The tiles' captions: the tile draws only its picture.
void DrawCaptions(Canvas& dc, const UiCheckBtnWithoutWnd& tile) {
    const Rect r = tile.GetRect();
    // More than twice as wide as high counts as a bar: 300 by 100 is one, while 200 by 100 is
    // still laid out as a square tile.
    const bool wide = r.Width() > 2 * r.Height();
    auto* rm = ResourceManager::GetInstance();
    // The font and text colour are kept and put back at the end, because the caller goes on
    // drawing other tiles on the same canvas.
    const QFont old = dc.SelectFont(rm->GetFont(17, 600, 0));
    const ColorRef oldColour = dc.SetTextColor(Rgb(40, 48, 58));
    const unsigned line = DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER;
    if (wide && tile.IsPartlyChecked()) {
        // Some kinds chosen: a dash where the checked bar shows its tick.
        QPainter& p = dc.Painter();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 200, 240));
        const QPointF centre(r.right - 24, (r.top + r.bottom) / 2.0);
        p.drawEllipse(centre, 10, 10);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre + QPointF(-4.5, 0), centre + QPointF(4.5, 0));
        p.restore();
    }
    if (wide) {
        // A bar: the names to the right of its picture's mark.
        Rect name{r.left + 64, r.top + 6, r.right - 16, r.top + 30};
        dc.DrawText(tile.Caption1(), name, line);
        dc.SelectFont(rm->GetFont(14, 400, 0));
        dc.SetTextColor(Rgb(110, 118, 128));
        Rect note{r.left + 64, r.top + 28, r.right - 16, r.bottom - 6};
        dc.DrawText(tile.Caption2(), note, line);
    } else {
        const SelFileTypeWnd::TileTextLayout layout = SelFileTypeWnd::LayOutSquareTile(r, tile.Caption2());
        Rect name = layout.name;
        dc.DrawText(tile.Caption1(), name, line | DT_CENTER);
        const QFont noteFont = rm->GetFont(layout.notePixels, 400, 0);
        dc.SelectFont(noteFont);
        dc.SetTextColor(Rgb(110, 118, 128));
        const int spacing = QFontMetrics(noteFont).lineSpacing();
        const int count = static_cast<int>(layout.noteLines.size());
        // The lines are centred as one block: in a note area 40 high, two lines of 15 start (40 -
        // 30) / 2 = 5 pixels down. A block that is too high starts at the top edge, as max turns
        // the negative rest into 0.
        int top = layout.note.top + std::max(layout.note.Height() - count * spacing, 0) / 2;
        for (const std::string& text : layout.noteLines) {
            Rect one{layout.note.left, top, layout.note.right, top + spacing};
            dc.DrawText(text, one, line | DT_CENTER);
            top += spacing;
        }
    }
    dc.SetTextColor(oldColour);
    dc.SelectFont(old);
}

}  // namespace

namespace {

// The text's lines when broken only at its line breaks and at spaces, each
// line as long as fits `width`; a word wider than `width` makes its own line.
std::vector<std::string> BreakAtSpaces(const std::string& text, const QFontMetrics& metrics, int width,
                                       bool& everyLineFits) {
    std::vector<std::string> lines;
    everyLineFits = true;
    // Despite its name this returns a width in pixels, not a yes or no.
    const auto wide = [&](const std::string& s) { return metrics.horizontalAdvance(QString::fromStdString(s)); };
    std::size_t start = 0;
    // With <=, empty text and text ending in a line break get one last pass over an empty piece,
    // which adds no line. The loop ends because start is set one past the piece's end.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string current;
        std::size_t at = start;
        while (at < end) {
            std::size_t space = text.find(' ', at);
            // A space beyond this piece belongs to a later one, so the word is cut off at the line
            // break instead of running across it.
            if (space == std::string::npos || space > end) space = end;
            const std::string word = text.substr(at, space - at);
            at = space + 1;
            // Repeated spaces give empty words; skipping them leaves a single space between words.
            if (word.empty()) continue;
            const std::string joined = current.empty() ? word : current + " " + word;
            if (current.empty() || wide(joined) <= width) {
                current = joined;
            } else {
                lines.push_back(current);
                current = word;
            }
            // Joined words are accepted only when they fit, so this can only catch a word that is
            // too wide by itself.
            if (wide(current) > width) everyLineFits = false;
        }
        if (!current.empty()) lines.push_back(current);
        start = end + 1;
    }
    return lines;
}

}  // namespace

SelFileTypeWnd::TileTextLayout SelFileTypeWnd::LayOutSquareTile(const Rect& r, const std::string& note) {
    TileTextLayout out;
    out.name = Rect{r.left + 8, r.top + 76, r.right - 8, r.top + 98};
    // The note takes what is left below the name: a tile 130 high gives it 98 to 128, which is 30
    // pixels, enough for two lines when the spacing is 15.
    out.note = Rect{r.left + 6, r.top + 98, r.right - 6, r.bottom - 2};
    for (const int pixels : {14, 13, 12, 11}) {
        const QFontMetrics metrics(ResourceManager::GetInstance()->GetFont(pixels, 400, 0));
        bool everyLineFits = true;
        // Each try overwrites the last, so when no size fits, the result holds the 11-pixel font
        // and its lines, with fits false.
        out.notePixels = pixels;
        out.noteLines = BreakAtSpaces(note, metrics, out.note.Width(), everyLineFits);
        const int height = static_cast<int>(out.noteLines.size()) * metrics.lineSpacing();
        out.fits = everyLineFits && height <= out.note.Height();
        if (out.fits) break;
    }
    return out;
}

SelFileTypeWnd::SelFileTypeWnd(RecoveryGraph* graph) : UiSdkWndBase("SelFileTypeWnd", 0, 0, 0), graph_(graph) {}

SelFileTypeWnd::~SelFileTypeWnd() { ForgetWizardWindow(this); }

RecoveryGraph* SelFileTypeWnd::Graph() const { return graph_ != nullptr ? graph_ : RecoveryGraph::GetInstance(); }

UiCheckBtnWithoutWnd* SelFileTypeWnd::CheckItem(int id) const { return dynamic_cast<UiCheckBtnWithoutWnd*>(Item(id)); }

int SelFileTypeWnd::Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) {
    UiSdkWndBase::Create(parent, left, top, right, bottom, style);
    // Created hidden stays hidden when the parent is shown later.
    if ((style & WS_VISIBLE) == 0) hide();
    // The items have to be loaded before ResetToAll, which looks them up by id to tick and untick
    // them.
    LoadSkinItems("SelFileType", this, items_);
    if (UiItem* hidden = Item(kItemHidden)) hidden->Show(false);
    // Set before ResetToAll notifies the step bar; the destructor passes the same pointer to
    // ForgetWizardWindow.
    FileTypePageWindow = this;
    return ResetToAll();
}

int SelFileTypeWnd::OnLanguageChanged() {
    for (auto& [id, item] : items_) item->ReloadCaption();
    if (UiItem* hidden = Item(kItemHidden)) hidden->Show(false);
    update();
    return 0;
}

int SelFileTypeWnd::OnPaint(Canvas& dc) {
    dc.FillRect(Rect{0, 0, width(), height()}, Rgb(255, 255, 255));
    return UiSdkWndBase::OnPaint(dc);
}

LResult SelFileTypeWnd::WindowProc(unsigned msg, WParam wParam, LParam lParam) {
    // Default handling runs first and its result is what the caller gets; OnCommand's return value
    // is not passed on.
    const LResult result = DefWndProc(msg, wParam, lParam);
    if (msg == WM_COMMAND) OnCommand(static_cast<int>(LowWord(wParam)), lParam);
    return result;
}

int SelFileTypeWnd::DrawFooterImage(Canvas& dc) {
    // Drawn once more above the page's other items, then their names.
    for (int id : {100, 101, 102, 103, 104, 106, 107, 105}) {
        if (UiCheckBtnWithoutWnd* tile = CheckItem(id)) {
            tile->Draw(&dc);
            DrawCaptions(dc, *tile);
        }
    }
    return 1;
}

int SelFileTypeWnd::OnCommand(int id, LParam) {
    if (id == kCmdNext) {
        // The mask is stored before the command is posted, so the graph already holds it when the
        // parent handles Next. The tile states are left as they are.
        Graph()->SetFileCategories(CategoryMask());
        return platform::ui::PostMessage(parentWidget(), WM_COMMAND, static_cast<WParam>(kCmdNext), reinterpret_cast<LParam>(this))
                   ? 1
                   : 0;
    }
    UpdateState(id);
    return 0;
}

int SelFileTypeWnd::CategoryMask() const {
    int mask = 0;
    for (int id = kFirstSingle; id <= kLastSingle; ++id) {
        const UiCheckBtnWithoutWnd* tile = CheckItem(id);
        // The toggle stands for every single tile even though their ticks are cleared. With it
        // off, photos and PDF give 0x02 | 0x20 = 0x22, and adding office documents leaves 0x22, as
        // they share a bit with PDF.
        if (AllCategoriesToggle != 0 || (tile != nullptr && tile->IsChecked())) mask |= BitOf(id);
    }
    if (const UiCheckBtnWithoutWnd* all = CheckItem(kItemAll); all != nullptr && all->IsChecked()) mask = kAllMask;
    return mask;
}

// Recomputes the all tile, the shared flags and the step bar after a command. For a single tile it
// only reads the ticks, so that tile's own tick must be up to date before its command arrives.
void SelFileTypeWnd::UpdateState(int id) {
    UiCheckBtnWithoutWnd* all = CheckItem(kItemAll);
    if (id == kItemAll) {
        // The all tile is a toggle: it clears the singles and chooses either
        // everything or nothing.
        if (all != nullptr) all->SetChecked(true);
        for (int single = kFirstSingle; single <= kLastSingle; ++single)
            if (UiCheckBtnWithoutWnd* tile = CheckItem(single)) tile->SetChecked(false);
        // The flip depends on the toggle, not on the ticks. After seven singles were ticked one by
        // one it is 0, so pressing the all tile clears them and still leaves everything chosen; a
        // second press leaves nothing chosen.
        AllCategoriesToggle = AllCategoriesToggle != 0 ? 0 : 1;
    } else {
        AllCategoriesToggle = 0;
    }
    int count = 0;
    for (int single = kFirstSingle; single <= kLastSingle; ++single)
        if (const UiCheckBtnWithoutWnd* tile = CheckItem(single); tile != nullptr && tile->IsChecked()) ++count;
    // From the default state, ticking photos sets the toggle to 0 and count to 1, so the all tile
    // turns from checked to partly checked. Ticking all seven makes it checked again without the
    // toggle.
    const bool everything = count == kLastSingle - kFirstSingle + 1 || AllCategoriesToggle != 0;
    if (all != nullptr) {
        all->SetChecked(everything);
        all->SetPartlyChecked(!everything && count > 0);
    }
    CategoryChosen = everything || count > 0 ? 1 : 0;
    if (UiItem* hidden = Item(kItemHidden)) hidden->Enable(CategoryChosen != 0);
    update();
    NotifyStepBar();
}

int SelFileTypeWnd::ResetToAll() {
    if (UiCheckBtnWithoutWnd* all = CheckItem(kItemAll)) {
        all->SetChecked(true);
        all->SetPartlyChecked(false);
    }
    for (int single = kFirstSingle; single <= kLastSingle; ++single)
        if (UiCheckBtnWithoutWnd* tile = CheckItem(single)) tile->SetChecked(false);
    // "Everything" is held by this flag while the single tiles stay unticked, so the next press on
    // a single narrows the choice to that kind alone.
    AllCategoriesToggle = 1;
    CategoryChosen = 1;
    update();
    NotifyStepBar();
    return 0;
}

void SelFileTypeWnd::NotifyStepBar() {
    // The page can be reset or changed while no step bar is set; the flags are kept and only the
    // notice is dropped.
    if (StepBarWindow == nullptr) return;
    StepBarWindow->update();
    platform::ui::PostMessage(StepBarWindow, WM_COMMAND, static_cast<WParam>(kCmdStateChanged), reinterpret_cast<LParam>(this));
}

}  // namespace UiCtrl
