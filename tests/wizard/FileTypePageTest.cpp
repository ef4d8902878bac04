// The file-type page with the step bar: which tiles were pressed decides the
// category mask Next hands to the scan driver and whether Next can be pressed.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <initializer_list>
#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "app/scan/RecoveryGraph.h"
#include "platform/ui/Canvas.h"
#include "app/skin/UIStaticItem.h"
#include "app/skin/UiCheckBtnWithoutWnd.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/pages/SelDataLostReasonWnd.h"
#include "wizard/pages/SelFileTypeWnd.h"
#include "wizard/pages/Tip3StepWnd.h"
#include "wizard/pages/WizardShared.h"

namespace {

using namespace UiCtrl;
using platform::ui::WS_VISIBLE;

// Bits of the categories, as the scan driver's filter knows them.
constexpr int kPhotos = 0x02, kMusic = 0x04, kVideo = 0x08, kMail = 0x10, kDocs = 0x20;
// Everything chosen is handed over as all seven bits, bit 0 included.
constexpr int kAll = 0x7F;
constexpr int kUntouched = 0x1000;  // what the driver holds when no Next arrived

struct Wizard {
    RecoveryGraph graph{ScanDriverOptions{}};
    wiztest::CommandRecorder dialog;
    Tip3StepWnd bar;
    SelFileTypeWnd page{&graph};

    Wizard() {
        dialog.resize(904, 600);
        bar.Create(&dialog, 2, 0, 901, 70, WS_VISIBLE);
        page.Create(&dialog, 2, 70, 898, 598, WS_VISIBLE);
        dialog.show();
        wiztest::Deliver();
    }
    void Press(int id) { wiztest::Click(&page, wiztest::Centre(page.Item(id)->GetRect())); }
    // Next as the user sees it: enabled or not after the bar painted.
    bool NextEnabled() {
        bar.grab();
        return bar.NextItem()->IsEnabled();
    }
    // Presses Next on the bar; the mask the driver then holds.
    int PressNext() {
        graph.SetFileCategories(kUntouched);
        bar.grab();
        wiztest::Click(&bar, wiztest::Centre(bar.NextItem()->GetRect()));
        return graph.Filter().GetCategories();
    }
};

TEST(FileTypePage, ClickSequencesGiveMaskAndNextState) {
    struct Case {
        const char* name;
        std::vector<int> presses;
        int mask;  // after Next; kUntouched when Next cannot be pressed
        bool allChecked;
        bool allPartly;
    };
    const Case cases[] = {
        {"start state", {}, kAll, true, false},
        {"photos only", {101}, kPhotos, false, true},
        {"PDF only, shared with office", {107}, kDocs, false, true},
        {"office and PDF", {103, 107}, kDocs, false, true},
        {"all seven singles", {101, 102, 103, 104, 105, 106, 107}, kAll, true, false},
        {"single pressed twice", {101, 102, 101}, kMusic, false, true},
        {"all from start clears", {100}, kUntouched, false, false},
        {"all twice from start", {100, 100}, kAll, true, false},
        {"all twice after a single", {104, 100, 100}, kUntouched, false, false},
        {"a single after all", {100, 100, 105}, kMail, false, true},
        {"every single then one off", {101, 102, 103, 104, 105, 106, 107, 106}, kPhotos | kMusic | kVideo | kMail | kDocs, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wizard w;
        for (int id : c.presses) w.Press(id);
        auto* all = w.page.CheckItem(100);
        EXPECT_EQ(all->IsChecked(), c.allChecked);
        EXPECT_EQ(all->IsPartlyChecked(), c.allPartly);
        const bool nextExpected = c.mask != kUntouched;
        EXPECT_EQ(w.NextEnabled(), nextExpected);
        EXPECT_EQ(w.PressNext(), c.mask);
        // Only a Next that could be pressed reaches the main dialog, from the page.
        ASSERT_EQ(w.dialog.Count(kCmdNext), nextExpected ? 1 : 0);
        if (nextExpected) {
            EXPECT_EQ(w.dialog.commands.back().second, reinterpret_cast<LParam>(&w.page));
        }
    }
}

namespace {

// The words of a text: what lies between spaces and line breaks.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (c == ' ' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

}  // namespace

// Every language's note fits its square tile, broken only between words (a
// Japanese text where its language file breaks it), and every tile's name
// has the same place, so the names of a row stay in line.
TEST(FileTypePage, TileNotesFitTheirTilesInEveryLanguage) {
    const char* files[] = {"English.dat", "Japanese.dat", "Deutsch.dat", "French.dat", "Spanish.dat",
                           "Portuguesa(Br).dat"};
    const char* notes[] = {"PhotosDesc", "VideosDesc", "MusicDesc", "OfficeDocsDesc",
                           "PdfDocsDesc", "EmailDesc", "OtherFilesDesc"};
    const platform::ui::Rect tile{40, 128, 232, 258};
    const platform::ui::Rect name = SelFileTypeWnd::LayOutSquareTile(tile, "").name;
    for (int language = 0; language < 6; ++language) {
        ResourceManager::GetInstance()->SetLanguage(language, files[language]);
        for (const char* key : notes) {
            const std::string text = LoadLangString(key);
            SCOPED_TRACE(std::string(files[language]) + " " + key + ": " + text);
            ASSERT_FALSE(text.empty());
            const SelFileTypeWnd::TileTextLayout layout = SelFileTypeWnd::LayOutSquareTile(tile, text);
            EXPECT_TRUE(layout.fits);
            const QFontMetrics metrics(ResourceManager::GetInstance()->GetFont(layout.notePixels, 400, 0));
            ASSERT_FALSE(layout.noteLines.empty());
            EXPECT_LE(static_cast<int>(layout.noteLines.size()) * metrics.lineSpacing(), layout.note.Height());
            std::vector<std::string> shownWords;
            for (const std::string& line : layout.noteLines) {
                EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(line)), layout.note.Width()) << line;
                for (std::string& word : Words(line)) shownWords.push_back(std::move(word));
            }
            EXPECT_EQ(shownWords, Words(text)) << "a line break inside a word";
            EXPECT_EQ(layout.name, name);
            EXPECT_LE(layout.name.bottom, layout.note.top);
        }
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

TEST(FileTypePage, ResetBringsBackEverythingWhateverWasChosen) {
    for (const std::vector<int>& presses : {std::vector<int>{100}, std::vector<int>{101, 103}}) {
        Wizard w;
        for (int id : presses) w.Press(id);
        w.page.ResetToAll();
        EXPECT_TRUE(w.page.CheckItem(100)->IsChecked());
        for (int id = 101; id <= 107; ++id) EXPECT_FALSE(w.page.CheckItem(id)->IsChecked()) << id;
        EXPECT_TRUE(w.NextEnabled());
        EXPECT_EQ(w.PressNext(), kAll);
    }
}

// In every language each step name is whole, clear of its mark, and ends
// before the line to the next step (which moves right for a long name) or,
// for the last, before the buttons.
TEST(StepBar, StepNamesKeepClearOfTheLinesInEveryLanguage) {
    const char* files[] = {"English.dat", "Japanese.dat", "Deutsch.dat", "French.dat", "Spanish.dat",
                           "Portuguesa(Br).dat"};
    Wizard w;
    for (int language = 0; language < 6; ++language) {
        SCOPED_TRACE(files[language]);
        ResourceManager::GetInstance()->SetLanguage(language, files[language]);
        w.bar.OnLanguageChanged();
        const StepBarLayout& at = w.bar.Layout();
        const QFontMetrics metrics(ResourceManager::GetInstance()->GetFont(16, 500, 0));
        for (int i = 0; i < StepBarLayout::kSteps; ++i) {
            const auto* name = dynamic_cast<UIStaticItem*>(w.bar.Item(110 + i));
            ASSERT_NE(name, nullptr);
            SCOPED_TRACE(name->Text());
            const platform::ui::Rect r = name->GetRect();
            EXPECT_GE(r.Width(), metrics.horizontalAdvance(QString::fromStdString(name->Text())));
            EXPECT_GE(r.left, at.centres[i] + 15);
            if (i + 1 < StepBarLayout::kSteps) {
                EXPECT_LE(r.right, at.lines[i].start);
                EXPECT_GE(at.lines[i].end - at.lines[i].start, StepBarLayout::kShortestLine);
                EXPECT_LE(at.lines[i].end, at.centres[i + 1] - 15);
            } else {
                EXPECT_LE(r.right, w.bar.BackItem()->GetRect().left);
            }
        }
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    w.bar.OnLanguageChanged();
    // English names fit the pictures' own places.
    EXPECT_EQ(w.bar.Layout().centres, StepBarLayout::kPictureCentres);
}

TEST(StepBar, StepsShowTheirItemsAndRouteCommandsToThePages) {
    Wizard w;
    wiztest::CommandRecorder location;
    LocationPageWindow = &location;
    LocationScanReady = 1;
    w.bar.StepForward();
    w.bar.StepForward();
    w.bar.grab();
    EXPECT_EQ(w.bar.Step(), 2);
    EXPECT_FALSE(w.bar.NextItem()->IsVisible());
    EXPECT_TRUE(w.bar.BackItem()->IsVisible());
    EXPECT_TRUE(w.bar.ScanItem()->IsVisible());

    wiztest::Click(&w.bar, wiztest::Centre(w.bar.BackItem()->GetRect()));
    wiztest::Click(&w.bar, wiztest::Centre(w.bar.ScanItem()->GetRect()));
    ASSERT_EQ(location.commands.size(), 2u);
    EXPECT_EQ(location.commands[0].first, kCmdBack);
    EXPECT_EQ(location.commands[1].first, kCmdScan);
    EXPECT_EQ(location.commands[0].second, reinterpret_cast<LParam>(&w.bar));

    // Home: back twice, then only Next is shown.
    w.bar.StepBack();
    w.bar.StepBack();
    w.bar.StepBack();  // never below 0
    w.bar.grab();
    EXPECT_EQ(w.bar.Step(), 0);
    EXPECT_TRUE(w.bar.NextItem()->IsVisible());
    EXPECT_FALSE(w.bar.BackItem()->IsVisible());
    EXPECT_FALSE(w.bar.ScanItem()->IsVisible());
    LocationPageWindow = nullptr;
    LocationScanReady = 0;
}

TEST(ReasonPage, ResetWritesScanChoiceZero) {
    RecoveryGraph graph{ScanDriverOptions{}};
    graph.SetScanChoice(3);
    wiztest::CommandRecorder dialog;
    SelDataLostReasonWnd page(&graph);
    page.Create(&dialog, 2, 70, 898, 598, 0);
    EXPECT_EQ(graph.ScanChoice(), 0);
    page.OnCommand(102);
    EXPECT_EQ(graph.ScanChoice(), 2);
    EXPECT_TRUE(dynamic_cast<UiCheckBtnWithoutWnd*>(page.Item(102))->IsChecked());
    page.ResetReason();
    EXPECT_EQ(page.Reason(), 0);
    EXPECT_EQ(graph.ScanChoice(), 0);
    EXPECT_FALSE(dynamic_cast<UiCheckBtnWithoutWnd*>(page.Item(102))->IsChecked());
}

}  // namespace
