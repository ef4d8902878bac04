// Preview pane: where a picture and the facts go for a pane size, the loader
// handing its picture to the pane, and a new row cancelling the old loader.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <QFontMetrics>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "browser/cache/FileDamageMark.h"
#include "browser/model/CFileSelIconManager.h"
#include "browser/model/FileList_Item.h"
#include "browser/preview/CWndPreview.h"
#include "browser/preview/GraphicsExtensions.h"
#include "browser/preview/PreviewLayout.h"
#include "browser/preview/PreviewLoader.h"
#include "browser/preview/PreviewTexts.h"
#include "browser/views/CFileSelToolTip.h"
#include "app/ResourceManager.h"
#include "carving/RegisterCarving.h"
#include "engine/CFileNode.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/browser/GuessedFileVolume.h"
#include "tests/browser/RecordTree.h"

using namespace FileSelCtrl;

// Runs LayoutPreview over a table of pane and picture sizes. Each row is checked for the drawn
// size, horizontal centring and whether the facts are shown; where they are, the vertical
// placement is checked too.
TEST(PreviewLayout, PicturesShrinkIntoThePaneAndFactsGoBelowWhenTheyFit) {
    // One row: the pane and picture sizes, the height the facts need, then the drawn size expected
    // and whether the facts find room.
    struct Case {
        int paneW, paneH, picW, picH;
        int labelH;
        int drawnW, drawnH;
        bool facts;
    };
    // The picture keeps its proportions. 960x440 in a pane 262 wide is drawn at a quarter,
    // 240x110. 200x2000 in a pane 200 high is held to 200 - 20 = 180 high, so its width becomes
    // 200 * 180 / 2000 = 18.
    const Case cases[] = {
        {262, 600, 960, 440, 60, 240, 110, true},  // scale 4
        {262, 600, 480, 440, 60, 240, 220, true},  // scale 2
        {262, 600, 100, 50, 60, 100, 50, true},    // smaller than the box: own size
        {502, 600, 960, 440, 60, 480, 220, true},  // wider pane, twice the room
        {262, 200, 200, 2000, 60, 18, 180, false}, // too tall: limited to H - 20, no facts
    };
    for (const Case& c : cases) {
        PreviewLayoutInput in;
        in.width = c.paneW;
        in.height = c.paneH;
        in.hasPicture = true;
        in.pictureWidth = c.picW;
        in.pictureHeight = c.picH;
        // The scale depends on the picture's size alone, not on the pane. Both 960x440 rows
        // therefore pass the same scale, and the wider drawing in the 502 pane comes from
        // LayoutPreview.
        in.pictureScale = PreviewPictureScale(c.picW, c.picH);
        // Label and value widths add up to 180, less than either pane width used here, so the pair
        // can be centred: in the 262 pane it starts at (262 - 180) / 2 = 41.
        in.labelWidth = 80;
        in.valueWidth = 100;
        in.labelHeight = c.labelH;
        const PreviewLayoutResult out = LayoutPreview(in);
        SCOPED_TRACE(testing::Message() << c.picW << "x" << c.picH << " in " << c.paneW << "x" << c.paneH);
        EXPECT_EQ(out.picture.Width(), c.drawnW);
        EXPECT_EQ(out.picture.Height(), c.drawnH);
        // Whole-number division: (262 - 240) / 2 = 11 pixels on the left of the widest drawing in
        // the small pane.
        EXPECT_EQ(out.picture.left, (c.paneW - c.drawnW) / 2);
        // An empty label rectangle is how the layout says that the facts are left out; there is no
        // separate flag.
        EXPECT_EQ(!out.label.IsEmpty(), c.facts);
        if (c.facts) {
            // Picture, band and facts are centred as one block, so the picture's top moves up by
            // half of what the facts and the band take.
            EXPECT_EQ(out.picture.top, (c.paneH - (c.drawnH + c.labelH + kPreviewBand)) / 2);
            EXPECT_EQ(out.label.top, out.picture.bottom + kPreviewBand);
            EXPECT_EQ(out.label.Height(), c.labelH);
            EXPECT_EQ(out.label.left, (c.paneW - 180) / 2);  // the pair centred
            EXPECT_EQ(out.value.left, out.label.right);
        } else {
            EXPECT_TRUE(out.value.IsEmpty());
        }
    }
}

// Covers the layout without a picture, where the icon box takes its place, and a label and value
// pair too wide to be centred.
TEST(PreviewLayout, IconBoxAndFactsWiderThanThePane) {
    PreviewLayoutInput in;
    in.width = 200;
    in.height = 400;
    // 90 + 150 = 240 pixels of facts in a pane of 200, so the value column has to give way.
    in.labelWidth = 90;
    in.valueWidth = 150;
    in.labelHeight = 64;
    const PreviewLayoutResult out = LayoutPreview(in);
    EXPECT_EQ(out.picture.Width(), kPreviewIconBox);
    EXPECT_EQ(out.picture.Height(), kPreviewIconBox);
    // Wider than the pane: the facts keep its margins, labels and values apart.
    EXPECT_EQ(out.label.left, kPreviewFactsMargin);
    // In the squeezed layout the values start one pixel past the 90 of the labels, hence 91. In
    // the centred layout above they start exactly at the label's right edge.
    EXPECT_EQ(out.value.left, kPreviewFactsMargin + 91);
    EXPECT_EQ(out.value.right, 200 - kPreviewFactsMargin);
    // Nothing for an empty pane; a pane narrower than its margin draws no picture.
    in.width = 0;
    EXPECT_TRUE(LayoutPreview(in).picture.IsEmpty());
    in.width = 20;
    in.hasPicture = true;
    in.pictureWidth = 960;
    in.pictureHeight = 440;
    in.pictureScale = 4;
    EXPECT_LE(LayoutPreview(in).picture.Width(), 960);
}

namespace {

// A picture source that the test opens and closes, recording each call.
class GatedSource {
public:
    // The source starts closed: a call made before Open() blocks, and the size given here is that
    // of the picture each call returns.
    explicit GatedSource(QSize size) : size_(size) {}
    // Runs on the loader's thread. It records the call first and then waits for the gate, so a
    // test can learn that a loader is inside before letting it finish. It doesn't look at the
    // cancelled flag: a cancelled call still returns a full picture, which lets a test prove that
    // the pane drops it.
    QImage operator()(CFileNode* record, const std::atomic<bool>& cancelled) {
        std::unique_lock lock(mutex_);
        calls_.push_back({record, &cancelled});
        // Wakes WaitForCalls(). The same condition variable also carries the gate, so notify_all
        // is needed: with notify_one the wake-up could go to a waiter whose condition has not
        // changed.
        changed_.notify_all();
        // Waiting releases the mutex, so further calls can come in and the test can ask for counts
        // while this one is held.
        changed_.wait(lock, [&] { return open_; });
        QImage image(size_, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }
    // Opens the gate for good. Calls held at that moment and later ones all pass, as nothing
    // closes it again.
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until at least n calls have arrived and returns false after five seconds, so that a
    // loader that never starts fails the test instead of hanging it.
    bool WaitForCalls(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_.size() >= n; });
    }
    // Reads the loader's own flag through the pointer kept from the call. That flag belongs to the
    // job, so ask only while the call is still held at the gate. An index beyond the recorded
    // calls throws.
    bool Cancelled(std::size_t call) {
        std::lock_guard lock(mutex_);
        return calls_.at(call).cancelled->load();
    }
    std::size_t Calls() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

private:
    struct Call {
        CFileNode* record;
        // Borrowed from the loader's job, not owned; it is good only as long as that job lives.
        const std::atomic<bool>* cancelled;
    };
    QSize size_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    bool open_ = false;
};

// Gives each test a shown pane of 262x600 and a record tree, and makes sure no loader outlives the
// test.
struct PaneFixture : testing::Test {
    void SetUp() override {
        // Texts and look are shared by the whole process, so a skin read by an earlier test would
        // otherwise show up here.
        ResetPreviewTexts();
        pane.Create(nullptr, QRect(0, 0, 262, 600), 3035);
        pane.show();
    }
    void TearDown() override {
        // The order matters. A shown row keeps its job alive, so the pane is emptied first; then
        // the event loop runs until no job is left; only then is the picture source taken away,
        // when no loader can still be calling it.
        pane.ShowEmpty();
        QTRY_COMPARE_WITH_TIMEOUT(PreviewLoader::LiveJobs(), 0, 5000);
        PreviewLoader::SetPictureSource({});
    }
    // Makes a row for a record with the fixture's JPEG type. Adopt takes over the reference that
    // new created, so the row goes with its last Ref. The row is given the address of entry, which
    // therefore has to outlive it.
    Ref<FileList_Item> Row(CFileNode* record) {
        return Ref<FileList_Item>::Adopt(new FileList_Item(record, &entry));
    }

    // Members are destroyed in reverse order: the pane goes first, before the type entry and the
    // tree whose records its rows refer to.
    browsertest::RecordTree tree;
    IconTypeEntry entry{0, "JPEG image"};
    CWndPreview pane;
};

}  // namespace

// Follows one picture the whole way: the row is shown at once with its icon and facts, then the
// loader's picture arrives through the event loop and the pane lays itself out again with the
// dimension added.
TEST_F(PaneFixture, LoadedPictureIsLaidOutInItsBoxWithItsDimension) {
    auto source = std::make_shared<GatedSource>(QSize(960, 440));
    // Opened before the row is set, so the loader is never held.
    source->Open();
    // The lambda shares ownership of the source. The source holds a mutex and cannot be copied,
    // and the loader's thread may still be inside it when the test's own pointer goes.
    PreviewLoader::SetPictureSource([source](CFileNode* r, const std::atomic<bool>& c) { return (*source)(r, c); });
    const auto row = Row(tree.File(tree.Root(), "beach.jpg"));
    pane.SetItem(row.get());
    EXPECT_EQ(pane.GetCurrentItem(), row.get());
    EXPECT_FALSE(pane.IsEmpty());
    EXPECT_NE(pane.LabelText().find("Type"), std::string::npos);  // the icon's facts first
    // The picture comes from another thread and reaches the pane only while events are processed,
    // so this spins the event loop instead of sleeping.
    QTRY_VERIFY_WITH_TIMEOUT(pane.HasPicture(), 5000);
    EXPECT_EQ(pane.PictureSize(), QSize(960, 440));
    const PreviewLayoutResult& at = pane.Placement();
    // The same numbers as in the layout table: 960x440 at a quarter is 240x110, and (262 - 240) /
    // 2 leaves 11 on the left.
    EXPECT_EQ(at.picture.Width(), 240);
    EXPECT_EQ(at.picture.Height(), 110);
    EXPECT_EQ(at.picture.left, 11);
    EXPECT_FALSE(at.label.IsEmpty());
    EXPECT_NE(pane.LabelText().find("Dimension"), std::string::npos);
    EXPECT_NE(pane.ValueText().find("960 x 440"), std::string::npos);
    // rfind with position 0 tests for a prefix: the name has to be the first line of the values.
    EXPECT_EQ(pane.AllValues().rfind("beach.jpg\n", 0), 0u);
    EXPECT_FALSE(pane.grab().isNull());  // paints without trouble
}

// Holds two loaders at the closed gate at once, so the order of events is fixed: the first is
// cancelled while it is certainly running, and both pictures are released together.
TEST_F(PaneFixture, NewRowCancelsTheLoaderAndOnlyTheNewRowsPictureIsShown) {
    auto source = std::make_shared<GatedSource>(QSize(480, 440));
    PreviewLoader::SetPictureSource([source](CFileNode* r, const std::atomic<bool>& c) { return (*source)(r, c); });
    const auto first = Row(tree.File(tree.Root(), "one.jpg"));
    const auto second = Row(tree.File(tree.Root(), "two.jpg"));
    pane.SetItem(first.get());
    // Without this wait the first loader might not have reached the source yet, and Cancelled(0)
    // would have no call to look at.
    ASSERT_TRUE(source->WaitForCalls(1));
    pane.SetItem(first.get());  // the row shown already: nothing happens
    EXPECT_FALSE(source->Cancelled(0));
    pane.SetItem(second.get());
    EXPECT_TRUE(source->Cancelled(0));
    // The second loader starts although the first is still held, so a new row does not wait for
    // the old loader to end.
    ASSERT_TRUE(source->WaitForCalls(2));
    EXPECT_FALSE(source->Cancelled(1));
    EXPECT_EQ(pane.GetCurrentItem(), second.get());
    // Both calls return a picture now, the cancelled one too. The checks below show that only the
    // second row's is kept.
    source->Open();
    QTRY_VERIFY_WITH_TIMEOUT(pane.HasPicture(), 5000);
    // The count settles at one and not at zero, because the job of the row still shown stays alive
    // with it.
    QTRY_COMPARE_WITH_TIMEOUT(PreviewLoader::LiveJobs(), 1, 5000);  // the first job is gone
    EXPECT_EQ(pane.ShownRow(), second.get());
    EXPECT_EQ(pane.AllValues().rfind("two.jpg\n", 0), 0u);
    // Setting the first row twice started one loader only, so two rows make two calls.
    EXPECT_EQ(source->Calls(), 2u);
}

// Destroys a pane while its loader is held inside the source, then lets the loader finish with no
// pane left to take the picture.
TEST_F(PaneFixture, PaneGoingAwayWhileALoaderRunsIsSafe) {
    auto source = std::make_shared<GatedSource>(QSize(100, 100));
    PreviewLoader::SetPictureSource([source](CFileNode* r, const std::atomic<bool>& c) { return (*source)(r, c); });
    const auto row = Row(tree.File(tree.Root(), "late.jpg"));
    {
        // A pane of its own, because the fixture's pane lives until after TearDown. The inner
        // scope ends its life while the gate is still closed.
        CWndPreview other;
        other.Create(nullptr, QRect(0, 0, 300, 300), 1);
        other.show();
        other.SetItem(row.get());
        ASSERT_TRUE(source->WaitForCalls(1));
    }
    source->Open();
    QTRY_COMPARE_WITH_TIMEOUT(PreviewLoader::LiveJobs(), 0, 5000);
    // Delivers whatever is still queued, so that a late message to the destroyed pane would show
    // up in this test and not in a later one.
    QCoreApplication::processEvents();
}

// Goes through the states in which the pane must not load: empty, disabled and showing a folder.
// The counter at the end proves that the source was not called in any of them.
TEST_F(PaneFixture, EmptyDisabledLargeAndFolderRows) {
    // Atomic because the source is called on the loader's thread while the test reads the count on
    // its own.
    std::atomic<int> calls{0};
    PreviewLoader::SetPictureSource([&calls](CFileNode*, const std::atomic<bool>&) {
        ++calls;
        return QImage();
    });
    EXPECT_TRUE(pane.IsEmpty());
    EXPECT_EQ(pane.EmptyText(), "This folder is empty!");
    pane.EnableView(false);
    EXPECT_EQ(pane.EmptyText(), "Loading,Please wait...");
    const auto row = Row(tree.File(tree.Root(), "x.jpg"));
    pane.SetItem(row.get());
    EXPECT_EQ(pane.GetCurrentItem(), nullptr);  // disabled: no loader
    pane.EnableView(true);

    // A folder row shows its name and no values; it never loads.
    auto* folderNode = tree.Folder(tree.Root(), "Pictures");
    const auto folder = Ref<FileList_Item>::Adopt(new FileList_Item(folderNode, nullptr));
    // The node is needed to build the row; clearing the record afterwards is what makes the pane
    // treat it as a folder. The name is still shown, so it doesn't come from the record at that
    // point.
    folder->record = nullptr;
    pane.SetItem(folder.get());
    EXPECT_FALSE(pane.IsEmpty());
    EXPECT_EQ(pane.AllValues(), "Pictures");
    EXPECT_EQ(pane.Placement().picture.Width(), kPreviewIconBox);
    pane.ShowEmpty();
    EXPECT_TRUE(pane.IsEmpty());
    EXPECT_EQ(pane.ShownRow(), nullptr);
    // The source refers to the local counter, so no job may be left when the test returns.
    QTRY_COMPARE_WITH_TIMEOUT(PreviewLoader::LiveJobs(), 0, 5000);
    EXPECT_EQ(calls.load(), 0);
}

// Checks both sides of the limit: a size equal to kSizeLimit starts no loader, one byte less does.
TEST_F(PaneFixture, FilesOf50MiBOrMoreStartNoLoader) {
    // Properties that only claim a size, so the test needs no file of that many bytes.
    struct Sized : browsertest::PlainProperties {
        Sized(std::int64_t s) : PlainProperties("big.jpg", 0, 0), size(s) {}
        std::int64_t GetFileSize() const override { return size; }
        std::int64_t size;
    };
    std::atomic<int> calls{0};
    PreviewLoader::SetPictureSource([&calls](CFileNode*, const std::atomic<bool>&) {
        ++calls;
        return QImage();
    });
    for (const std::int64_t size : {PreviewLoader::kSizeLimit, PreviewLoader::kSizeLimit - 1}) {
        CFileNode* node = tree.File(tree.Root(), "big.jpg");
        node->SetProperties(platform::MakeRef<Sized>(size));  // the earlier properties go
        const auto row = Row(node);
        pane.SetItem(row.get());
        // The current item is set only when a loader was started, so it tells the two sizes apart
        // without waiting for a picture.
        EXPECT_EQ(pane.GetCurrentItem() != nullptr, size < PreviewLoader::kSizeLimit) << size;
        pane.ShowEmpty();
    }
    QTRY_COMPARE_WITH_TIMEOUT(PreviewLoader::LiveJobs(), 0, 5000);
    // At most one and not exactly one: ShowEmpty() follows at once, and the loader may be
    // cancelled before it gets as far as the source.
    EXPECT_LE(calls.load(), 1);
}

// Reads a skin with two fitting texts, one that is too long and one missing, and checks that the
// last two keep their defaults.
TEST(PreviewTexts, SkinReplacesTextsThatFitTheirFields) {
    ResetPreviewTexts();
    TiXmlDocument doc;
    doc.Parse(
        "<Root><PreviewWnd Font=\"Verdana\" crCharNormal=\"255\"><TextResource>"
        "<Filename>Dateiname</Filename><EmptyDir>Leer</EmptyDir>"
        "<Size>ThisTextIsFarTooLongForTwenty</Size></TextResource></PreviewWnd></Root>");
    ReadPreviewSkin(doc.RootElement());
    EXPECT_EQ(GetPreviewText(PreviewText::Filename), "Dateiname");
    EXPECT_EQ(GetPreviewText(PreviewText::EmptyDir), "Leer");
    // The skin's text has 29 characters, more than its field takes. It is refused whole, not cut,
    // so the default stays.
    EXPECT_EQ(GetPreviewText(PreviewText::Size), "Size");
    EXPECT_EQ(GetPreviewText(PreviewText::Type), "Type");
    EXPECT_EQ(GetPreviewLook().font, "Verdana");
    EXPECT_EQ(GetPreviewLook().charNormal, 255u);
    // The texts are shared by the process; resetting them brings back the defaults for the tests
    // that follow.
    ResetPreviewTexts();
    EXPECT_EQ(GetPreviewText(PreviewText::Filename), "Filename");
}

TEST(GraphicsExtensionsTest, NamesAgainstTheList) {
    // The process id keeps test programs running side by side out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("qv-gfx-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner scope closes the stream, which writes the text out before the list is read
        // from the file.
        std::ofstream f(dir / "FileType.xml");
        f << "<FileType><Graphics><E>qvjpg</E><E>QVPNG</E><E>qvgif</E></Graphics></FileType>";
    }
    LoadGraphicsExtensions(dir / "FileType.xml");
    // The folder can go already: the list was read into memory and the checks below don't need the
    // file.
    std::filesystem::remove_all(dir);
    struct Case {
        const char* name;
        int expected;
    };
    // The name's extension is lowered before comparing but the list's entries are not, so A.QVJPG
    // matches qvjpg while x.qvpng does not match QVPNG. Only the last extension counts, a tab ends
    // it, and a name without a dot or a null name gives 0.
    const Case cases[] = {{"a.qvjpg", 1}, {"A.QVJPG", 1}, {"x.qvpng", 0}, {"qvjpg", 0},
                          {"b.qvgif\tmore", 1}, {"c.qvjpg.txt", 0}, {nullptr, 0}};
    for (const Case& c : cases) EXPECT_EQ(IsGraphicsExtension(c.name), c.expected) << (c.name ? c.name : "null");
}

// A name wider than the values' column goes on to further lines rather than
// being cut, in the languages whose labels and names are long; only a name
// that kMaxNameLines lines cannot hold is shortened, and the labels make room for
// the name's further lines.
TEST_F(PaneFixture, LongNamesWrapOntoFurtherLinesAndAreCutOnlyWithoutRoom) {
    const std::filesystem::path res = std::filesystem::path(QV_SOURCE_DIR) / "Res";
    const std::string longName = "Verlorene Partition1(FAT32) mit einem sehr langen Namen, der in fuenf Zeilen der "
                                 "Vorschau nicht passt und deshalb gekuerzt wird, auch wenn die Vorschau noch so "
                                 "viel Platz fuer weitere Zeilen haette.txt";
    struct Case {
        const char* language;
        std::string name;
        int paneWidth;
        bool cut;  // two lines cannot hold it
    } cases[] = {
        {"Ger", "Verlorene Partition1(FAT32)", 262, false},
        {"Ger", "Verlorene Partition1(FAT32)", 230, false},
        {"Jpn", "失われたパーティション1(FAT32)", 262, false},
        {"Jpn", "失われたパーティション1(FAT32)", 230, false},
        {"Ger", "Verlorene Partition1(FAT32)", 700, false},
        {"Jpn", "失われたパーティション1(FAT32)", 700, false},
        {"Ger", longName, 262, true},
    };
    // Counts the names that really wrapped. Text widths depend on the fonts of the machine, so
    // without this count the test could pass with each name on one line.
    int wrapped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.name + " in " + std::to_string(c.paneWidth));
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile((res / c.language / "FileSelCtrl.xml").string().c_str())) << doc.ErrorDesc();
        pane.ReadSkin(doc.RootElement());
        pane.resize(c.paneWidth, 600);
        // A folder row without a record has the name as its only value, which keeps other facts
        // out of the comparisons below.
        const auto folder = Ref<FileList_Item>::Adopt(new FileList_Item(tree.Folder(tree.Root(), c.name), nullptr));
        folder->record = nullptr;
        pane.SetItem(folder.get());
        ASSERT_EQ(pane.AllValues(), c.name);
        const PreviewLayoutResult& at = pane.Placement();
        ASSERT_FALSE(at.label.IsEmpty());
        EXPECT_EQ(at.value.right, c.paneWidth - kPreviewFactsMargin) << "the values' column reaches the margin";
        // Taken after ReadSkin(), because the skin can change the font that the pane measures
        // with.
        const QFontMetrics metrics(PreviewTextFont());
        const std::vector<std::string>& lines = pane.NameLines();
        ASSERT_FALSE(lines.empty());
        std::string joined;
        for (const std::string& line : lines) {
            ASSERT_TRUE(line.starts_with("   ")) << line;
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(line)), at.value.Width()) << line;
            // Each shown line starts with three spaces of indent. Without them the lines, put end
            // to end, must give the name back byte for byte, so a break loses nothing.
            joined += line.substr(3);
        }
        const bool oneLineFits = metrics.horizontalAdvance(QString::fromStdString("   " + c.name)) <= at.value.Width();
        if (c.cut) {
            EXPECT_EQ(lines.size(), static_cast<std::size_t>(CWndPreview::kMaxNameLines));
            EXPECT_TRUE(lines.back().ends_with("…")) << lines.back();
            // The size is in bytes and includes the indent: a first line of 33 bytes stands for
            // the first 30 bytes of the name. Only the beginning can be compared, as the end was
            // replaced by the ellipsis.
            EXPECT_EQ(joined.rfind(c.name.substr(0, lines[0].size() - 3), 0), 0u) << joined;
        } else {
            EXPECT_EQ(joined, c.name) << "the whole name is shown";
            EXPECT_EQ(lines.size() == 1, oneLineFits);
        }
        // The labels keep a line for each further line of the name.
        const std::string labels = pane.LabelText();
        const std::size_t firstEnd = labels.find('\n');
        ASSERT_NE(firstEnd, std::string::npos);
        // The extra empty lines go directly after the first label: a name on three lines adds two,
        // so the next label stays level with its own value.
        const std::string expected =
            labels.substr(0, firstEnd + 1) + std::string(lines.size() - 1, '\n') + labels.substr(firstEnd + 1);
        EXPECT_EQ(pane.ShownLabels(), expected);
        EXPECT_FALSE(pane.grab().isNull());
        if (!oneLineFits && !c.cut) ++wrapped;
        pane.ShowEmpty();
    }
    EXPECT_GT(wrapped, 0) << "no case was wider than its column";
    ResetPreviewTexts();
}

// The facts under the name fit their column at the smallest window in every
// language: a type name wider than the column (the Japanese for "plain text
// document") goes on to a further line, the labels below it move down, and
// nothing is cut.
TEST_F(PaneFixture, FactsWiderThanTheirColumnWrapInEveryLanguage) {
    const std::filesystem::path res = std::filesystem::path(QV_SOURCE_DIR) / "Res";
    struct Case {
        const char* language;
        const char* type;
    } cases[] = {
        {"Eng", "OpenDocument presentation template"},
        {"Jpn", "平文テキストドキュメント"},
        {"Ger", "Microsoft-Word-Dokumentvorlage mit Makros"},
        {"Fra", "Modèle de document Microsoft Word avec macros"},
        {"Spa", "Plantilla de documento de Microsoft Word con macros"},
        {"Por(Br)", "Modelo de documento do Microsoft Word com macros"},
    };
    const QFontMetrics metrics(PreviewTextFont());
    int wrapped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.type);
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile((res / c.language / "FileSelCtrl.xml").string().c_str())) << doc.ErrorDesc();
        pane.ReadSkin(doc.RootElement());
        pane.resize(262, 600);  // the pane of the 900 x 600 window
        // The row is given this entry's address. Emptying the pane at the end of the round makes
        // it let go of the row before row and entry leave the loop's scope.
        IconTypeEntry type{0, c.type};
        const auto row = Ref<FileList_Item>::Adopt(new FileList_Item(tree.File(tree.Root(), "notes.txt"), &type));
        pane.SetItem(row.get());
        const PreviewLayoutResult& at = pane.Placement();
        ASSERT_FALSE(at.label.IsEmpty());
        const std::vector<std::vector<std::string>>& facts = pane.FactLines();
        // The name is not among the facts; its lines are kept apart in NameLines(). Entry 1 is the
        // type.
        ASSERT_EQ(facts.size(), 3u);
        for (const std::vector<std::string>& lines : facts)
            for (const std::string& line : lines)
                EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(line)), at.value.Width()) << line;
        std::string typeShown;
        for (const std::string& line : facts[1]) typeShown += line.substr(3);
        EXPECT_EQ(typeShown, c.type) << "the type is whole";
        if (facts[1].size() > 1) ++wrapped;
        // The labels keep a line for each further line of a fact.
        const std::string labels = pane.LabelText();
        // Finds the end of the third label: the name's, the first fact's, then the type's. Empty
        // lines are expected only there, so the name and the other facts have to stay on one line
        // each.
        std::size_t typeLabelEnd = labels.find('\n');
        typeLabelEnd = labels.find('\n', typeLabelEnd + 1);
        typeLabelEnd = labels.find('\n', typeLabelEnd + 1);
        ASSERT_NE(typeLabelEnd, std::string::npos);
        EXPECT_EQ(pane.ShownLabels(), labels.substr(0, typeLabelEnd + 1) + std::string(facts[1].size() - 1, '\n') +
                                          labels.substr(typeLabelEnd + 1));
        EXPECT_LE(at.value.bottom, pane.height());
        pane.ShowEmpty();
    }
    EXPECT_GE(wrapped, 1) << "no type was wider than its column";
    ResetPreviewTexts();
}

// A name of 90 characters is shown whole somewhere in every language: in the
// pane's lines where they can hold it, and always in the tip over the name.
TEST_F(PaneFixture, ALongNameIsShownWholeInItsLinesOrItsTip) {
    const std::filesystem::path res = std::filesystem::path(QV_SOURCE_DIR) / "Res";
    struct Case {
        const char* language;
        std::string name;
    } cases[] = {
        {"Eng", "Quarterly report of the northern region sales team with all appendices and notes 2026.docx"},
        {"Ger", "Quartalsbericht des Vertriebsteams der Region Nord mit allen Anhaengen und Notizen 2026.docx"},
        {"Jpn", "北部地域営業チームの四半期報告書と全ての付録およびメモ二千二十六年度版の最終確認済み資料一式北部地域営業チームの四半期報告書と全ての付録およびメモ二千二十六年度版最終.docx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile((res / c.language / "FileSelCtrl.xml").string().c_str())) << doc.ErrorDesc();
        pane.ReadSkin(doc.RootElement());
        pane.resize(262, 600);
        const auto row = Row(tree.File(tree.Root(), c.name));
        pane.SetItem(row.get());
        const PreviewLayoutResult& at = pane.Placement();
        ASSERT_FALSE(at.value.IsEmpty());
        std::string joined;
        for (const std::string& line : pane.NameLines()) joined += line.substr(3);
        // Recorded here but demanded only below, because the Japanese name may be too wide for the
        // pane's lines. The tip has to hold it in any case.
        const bool wholeInLines = joined == c.name;
        // The mouse rests on the name: the tip names the file whole.
        const QPoint onName(at.value.left + 20, at.value.top + 4);
        QTest::mouseMove(&pane, onName);
        // A second move, one pixel further, so the pane sees the mouse moving within the name and
        // not only arriving on it.
        QTest::mouseMove(&pane, onName + QPoint(1, 0));
        const CFileSelToolTip* tip = pane.NameTip();
        ASSERT_NE(tip, nullptr);
        // The tip may come up after a delay, so its visibility is awaited with events running.
        QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), 3000);
        EXPECT_NE(tip->Text().toStdString().find(c.name), std::string::npos) << tip->Text().toStdString();
        if (std::string(c.language) != "Jpn") {
            EXPECT_TRUE(wholeInLines) << joined;
        }
        pane.ShowEmpty();
        // Takes the mouse off the name, so the next language starts with the pointer elsewhere and
        // has to bring up its own tip.
        QTest::mouseMove(&pane, QPoint(1, 1));
    }
    ResetPreviewTexts();
}

namespace {

// Builds the doubt of a file whose place is guessed. With ran false the verdict and the offset are
// ignored and the content stays at its defaults.
ClusterDoubt GuessedDoubt(bool ran, ContentVerdict verdict, std::int64_t stopsAt) {
    ClusterDoubt doubt;
    doubt.guessed = true;
    doubt.contentRan = ran;
    if (ran) doubt.content = {verdict, "JPEG", stopsAt};
    // Derived from the content, so it has to come after the content is filled in; computed earlier
    // it would miss a broken verdict.
    doubt.setDamaged = doubt.ContentBroken();
    return doubt;
}

}  // namespace

// The info pane says the state of a file that is not plainly whole under its
// other facts: "not checked: its place is guessed", damaged with the words of
// its bytes' check, or whole by its bytes; a file whose records state its
// place says no state. At the smallest window (a pane 262 pixels wide) the
// state wraps in its column in every language and nothing is cut.
TEST_F(PaneFixture, AFilesStateIsAFactOfItsOwnThatFitsInEveryLanguage) {
    const std::filesystem::path res = std::filesystem::path(QV_SOURCE_DIR) / "Res";
    // What one language needs: its index and text file for the resource manager, and the folder of
    // its skin.
    struct Language {
        int index;
        const char* dat;
        const char* skin;
    } languages[] = {{0, "English.dat", "Eng"},   {1, "Japanese.dat", "Jpn"}, {2, "Deutsch.dat", "Ger"},
                     {3, "French.dat", "Fra"},    {4, "Spanish.dat", "Spa"},  {5, "Portuguesa(Br).dat", "Por(Br)"}};
    struct Case {
        const char* name;
        ClusterDoubt doubt;
        const char* english;  // the state said; empty: none
    } cases[] = {
        {"guessed, not checked", GuessedDoubt(false, {}, -1), "Not checked: its place is guessed"},
        {"guessed, checked whole", GuessedDoubt(true, ContentVerdict::kWhole, -1),
         "Whole: its content checks as a whole JPEG"},
        {"guessed, checked broken", GuessedDoubt(true, ContentVerdict::kBroken, 1234567),
         "Damaged: its content does not check as a whole JPEG from byte 1234567"},
        {"its records state its place", ClusterDoubt{}, ""},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.dat);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.dat);
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile((res / language.skin / "FileSelCtrl.xml").string().c_str())) << doc.ErrorDesc();
        pane.ReadSkin(doc.RootElement());
        const QFontMetrics metrics(PreviewTextFont());  // the language's skin gives the font
        pane.resize(262, 600);  // the pane of the 900 x 600 window
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            CFileNode* record = tree.File(tree.Root(), "notes.txt");
            record->GetProperties()->SetClusterDoubt(c.doubt);
            IconTypeEntry type{0, "Text Document"};
            const auto row = Ref<FileList_Item>::Adopt(new FileList_Item(record, &type));
            pane.SetItem(row.get());
            // The expected text is built from the record's mark in the current language, so the
            // pane is checked against the same wording in each of them. Only English is also
            // compared with fixed sentences.
            const std::string state = MarkStateText(DamageMarkOfTheScan(record));
            EXPECT_EQ(pane.StateFact(), state);
            if (language.index == 0) {
                EXPECT_EQ(state, c.english);
            }
            const std::vector<std::vector<std::string>>& facts = pane.FactLines();
            const PreviewLayoutResult& at = pane.Placement();
            ASSERT_FALSE(at.label.IsEmpty()) << "the facts have room";
            if (state.empty()) {
                EXPECT_EQ(facts.size(), 3u);
                EXPECT_EQ(pane.LabelText().find(GetPreviewText(PreviewText::State)), std::string::npos);
                // This branch leaves the round early, so it has to empty the pane itself.
                pane.ShowEmpty();
                continue;
            }
            ASSERT_EQ(facts.size(), 4u);
            // The state is the last fact, so its label is what follows the last line break.
            EXPECT_EQ(pane.LabelText().substr(pane.LabelText().rfind('\n') + 1),
                      GetPreviewText(PreviewText::State) + ": ");
            std::string shown;
            for (const std::string& line : facts[3]) {
                // A space where a line breaks is not drawn.
                const QString drawn = QString::fromStdString(line).trimmed();
                EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8("   ") + drawn), at.value.Width()) << line;
                shown += line.substr(3);
            }
            // Wrapped at spaces, the state reads whole in its lines.
            std::string spaceless = state;
            std::erase(spaceless, ' ');
            // Spaces are taken out of both texts because one may be lost or kept where a line
            // breaks; the remaining characters must agree exactly.
            std::erase(shown, ' ');
            EXPECT_EQ(shown, spaceless);
            EXPECT_LE(at.value.bottom, pane.height());
            EXPECT_NE(pane.AllValues().find(state), std::string::npos) << "the tip shows it whole";
            // Pictures of the pane are saved only on request, named by the skin and by the case's
            // position in the table.
            if (qEnvironmentVariableIsSet("QV_SAVE_GRABS"))
                pane.grab().save(QString("/tmp/pane-state-%1-%2.png").arg(language.skin).arg(&c - cases));
            pane.ShowEmpty();
        }
    }
    // The language is shared by the whole process, so English is set again for the tests that
    // follow.
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    ResetPreviewTexts();
}


// The pane's loader writes the whole file to show it: the writer checks the
// bytes of a file whose place is guessed as it writes them, and the pane sets
// what they said as the file's mark on the user-interface thread, tells the
// right view (which draws the rows again) and says the state anew. A file
// whose records state its place is not checked.
TEST_F(PaneFixture, ThePreviewsReadOfAGuessedFileSetsItsMark) {
    RegisterCarving();  // the writer's check is the carving's
    // The list of extensions is also shared, and another test may have loaded a different one, so
    // the real list is read only when PNG is not in it.
    if (!IsGraphicsExtension("photo.png"))
        LoadGraphicsExtensions(std::filesystem::path(QV_SOURCE_DIR) / "Res" / "FileType.xml");
    ASSERT_TRUE(IsGraphicsExtension("photo.png"));
    const std::vector<std::uint8_t> png = browsertest::MadePng(40, 30, Qt::darkCyan);
    // Makes sure that the offset counted back from the end below lies well inside the picture.
    ASSERT_GT(png.size(), 100u);
    std::vector<std::uint8_t> broken = png;
    // A PNG ends with a 12-byte IEND chunk, and the chunk before it ends with a 4-byte CRC.
    // Counting 20 back from the end lands on the fourth last data byte, just ahead of that CRC.
    broken[png.size() - 20] ^= 0x5A;  // inside the last data chunk: its CRC fails
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
        bool guessed;
        ContentVerdict verdict;  // the mark set; kNotChecked: none
        const char* state;
    } cases[] = {
        {"guessed, intact", &png, true, ContentVerdict::kWhole, "Whole: its content checks as a whole PNG"},
        {"guessed, a byte changed", &broken, true, ContentVerdict::kBroken,
         "Damaged: its content does not check as a whole PNG from byte "},
        {"its records state its place", &png, false, ContentVerdict::kNotChecked, ""},
    };
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browsertest::GuessedFileVolume made("photo.png", *c.bytes, c.guessed);
        auto device = std::make_shared<CMemoryStorageDevice>(made.disk);
        // The lambda holds the device, so it lives as long as it is the source, while the loader
        // is handed a plain pointer.
        PreviewLoader::SetDeviceSource([device] { return device.get(); });
        writer_test::FakeFile* file = made.file;
        CFileNode* record = made.record;
        // Collects each record the pane reports, so the number of reports can be checked as well
        // as the record.
        std::vector<CFileNode*> told;
        // Stands in for the view: it notes the record and passes it back to MarksChanged(), so the
        // pane says the state anew.
        pane.SetMarksChangedHandler([&](CFileNode* changed) {
            told.push_back(changed);
            pane.MarksChanged(changed);
        });
        IconTypeEntry type{0, "PNG image"};
        const auto row = Ref<FileList_Item>::Adopt(new FileList_Item(record, &type));
        pane.SetItem(row.get());
        // No events have been processed since SetItem(), so the loader's result can't have been
        // taken in yet and the state is still the one from before the read.
        EXPECT_EQ(pane.StateFact(), c.guessed ? "Not checked: its place is guessed" : "");
        // Read and shown, or its mark set.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The two kinds of case end differently: a guessed file is done when its mark is reported,
        // the other when its picture is shown, as no report is expected for it.
        const bool marks = c.verdict != ContentVerdict::kNotChecked;
        while (std::chrono::steady_clock::now() < until && !(marks ? !told.empty() : pane.HasPicture())) QTest::qWait(10);
        // One more round of events, so a second report that is already waiting is counted before
        // the checks below ask for exactly one.
        QCoreApplication::processEvents();
        // Read from the file itself and not from the pane, to show that the mark was stored and
        // not just displayed.
        const ClusterDoubt& now = file->GetClusterDoubt();
        if (c.verdict == ContentVerdict::kNotChecked) {
            EXPECT_FALSE(now.contentRan);
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(pane.StateFact(), "");
        } else {
            EXPECT_TRUE(now.contentRan);
            EXPECT_EQ(now.content.verdict, c.verdict);
            EXPECT_EQ(now.content.format, "PNG");
            EXPECT_EQ(now.setDamaged, c.verdict == ContentVerdict::kBroken) << "damaged by its bytes alone";
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], record);
            // Compared as a prefix, because the broken case's sentence ends with a byte position
            // that the table leaves open.
            EXPECT_EQ(pane.StateFact().rfind(c.state, 0), 0u) << pane.StateFact();
        }
        pane.ShowEmpty();
        // The handler refers to this round's list of records, so it is removed before that list
        // goes.
        pane.SetMarksChangedHandler({});
    }
    // Releases the last device; the source would otherwise stay set for later tests.
    PreviewLoader::SetDeviceSource({});
}

