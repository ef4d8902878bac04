// The file list's rows: size texts, long names, the column orders, sorting,
// the check tally behind the header's check box, and the count messages the
// attached window receives.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "RecordTree.h"
#include "browser/cache/CFileListData.h"
#include "browser/model/CBindingNode.h"
#include "browser/model/CFileSelIconManager.h"
#include "browser/model/FormatFileSize.h"
#include "browser/model/IFileListWindow.h"
#include "browser/model/RowComparators.h"
#include "platform/ui/MessageEvent.h"

using namespace FileSelCtrl;

namespace {

// Times count in ticks of 100 ns: 86,400 seconds times 10,000,000 ticks make one day. kJan2020 is
// 153,036 such days after 1601-01-01, so a time within 2020 can be written as kJan2020 plus a
// share of kDay.
constexpr std::uint64_t kDay = 864'000'000'000ull;
constexpr std::uint64_t kJan2020 = 132'223'104'000'000'000ull;  // 2020-01-01 00:00 UTC

// Adds a size of the test's choosing to the plain properties. It is signed, so the comparator
// cases can give a row a size of -5.
class SizedProperties : public browsertest::PlainProperties {
public:
    SizedProperties(std::string name, std::uint16_t attributes, std::uint64_t lastWrite, std::int64_t size)
        : PlainProperties(std::move(name), attributes, lastWrite), size_(size) {}
    std::int64_t GetFileSize() const override { return size_; }

private:
    std::int64_t size_;
};

// Records are freed with a plain delete because MakeRecord takes the raw pointer out of the owner
// that Create returns. A row is built from the bare pointer, so the tests keep the RecordPtr while
// they work with the row.
struct RecordDeleter {
    void operator()(CFileNode* n) const { delete n; }
};
using RecordPtr = std::unique_ptr<CFileNode, RecordDeleter>;

// The defaults give an undated, empty, unchecked file. A last write time of 0 means no date, so a
// dated record needs a time above 0, and kAttrFolder turns the record into a directory.
RecordPtr MakeRecord(const std::string& name, std::uint64_t lastWrite = 0, std::int64_t size = 0,
                     std::uint8_t state = kUnchecked, std::uint16_t attributes = 0) {
    RecordPtr node(CFileNode::Create().release());
    node->SetProperties(platform::MakeRef<SizedProperties>(name, attributes, lastWrite, size));
    node->SetCheckState(state);
    return node;
}

// A folder node whose state the test sets; SetCheckState stores it as a
// node's subtree would take it.
class TestFolder : public CBindingNode {
public:
    // The state uses the header's numbers: 1 unchecked, 2 partly checked, 3 checked. They are
    // passed as plain numbers, apart from the kChecked and kUnchecked of file records.
    TestFolder(std::string caption, int state) : CBindingNode(nullptr, 2), caption_(std::move(caption)), state_(state) {}
    std::string GetCaption() const override { return caption_; }
    int GetCheckState() const override { return state_; }
    // Both flags are ignored and no other node is touched, so a change of the tally in a test
    // comes from this one folder's row.
    void SetCheckState(int state, bool, bool) override { state_ = state; }

private:
    std::string caption_;
    int state_;
};

// A list window that records what the store tells it.
class RecordingList : public QObject, public IFileListWindow {
public:
    QObject* MessageObject() override { return this; }
    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) override {
        messages.push_back({msg, w, l});
        return 0;
    }
    // Messages the store posts arrive as Qt events. AsMessageEvent gives null for an ordinary
    // event, which goes on to QObject; a posted one is opened and handed to OnMessage, so sent and
    // posted messages end up in the same record.
    bool event(QEvent* e) override {
        const platform::ui::MessageEvent* posted = platform::ui::AsMessageEvent(this, e);
        if (posted == nullptr) return QObject::event(e);
        const auto m = posted->Open();
        OnMessage(m.msg, m.wParam, m.lParam);
        return true;
    }
    bool IsIconView() const override { return false; }
    void SetItemCount(int count) override { itemCount = count; }
    void SetHeaderCheckState(int state) override { header = state; }
    // Row repaints are dropped. Full invalidations are counted, because the sort test reads that
    // count.
    void RepaintRow(int) override {}
    void RepaintVisibleRows(int) override {}
    void InvalidateAll(bool) override { ++invalidations; }

    struct Message {
        unsigned msg;
        platform::ui::WParam w;
        platform::ui::LParam l;
    };
    std::vector<Message> messages;
    // -1 shows that no item count was ever given, which 0 could not. In the same way header starts
    // at 0, outside the states 1 to 3 the tests expect from the store.
    int itemCount = -1;
    int header = 0;
    int invalidations = 0;
};

// A row with hasEntry false gets a null type entry. The column rules treat such rows differently,
// for example by falling back to the names.
struct Row {
    std::string name;
    std::uint64_t lastWrite;
    bool hasEntry;
    std::string typeName;
    std::int64_t size;
    int level;
};

// Rows made straight from fields (the comparators read only the fields).
class RowFactory {
public:
    // The row holds plain pointers to its record and its entry, so the factory keeps both. They
    // are held through owning pointers, so growing the vectors doesn't move them. The returned row
    // belongs to the factory and is good as long as the factory lives.
    FileList_Item* Make(const Row& r) {
        records_.push_back(MakeRecord(r.name, r.lastWrite, r.size));
        entries_.push_back(std::make_unique<IconTypeEntry>(IconTypeEntry{0, r.typeName}));
        auto* row = new FileList_Item(records_.back().get(), r.hasEntry ? entries_.back().get() : nullptr);
        // Set after construction, because the constructor gives a file row its own level (2 in the
        // row test below).
        row->level = r.level;
        // Adopt takes over the reference the new row was born with; adding another would leave the
        // row unfreed.
        rows_.push_back(RowRef::Adopt(row));
        return row;
    }

private:
    // The order of these members matters: they are destroyed from the last to the first, so the
    // rows go before the entries and records they point to.
    std::vector<RecordPtr> records_;
    std::vector<std::unique_ptr<IconTypeEntry>> entries_;
    std::vector<RowRef> rows_;
};

}  // namespace

// A size equal to a boundary stays in the smaller unit: 1048576 bytes read as 1024.00 KB and one
// byte more as 1.00 MB. A negative size is above no boundary, so -1024 is shown in KB.
TEST(FileListSizeText, UnitIsChosenStrictlyAboveEachBoundary) {
    struct Case {
        std::int64_t size;
        const char* text;
    } cases[] = {
        {0, "0.00 KB"},           {1536, "1.50 KB"},          {1048576, "1024.00 KB"},
        {1048577, "1.00 MB"},     {1073741824, "1024.00 MB"}, {1073741825, "1.00 GB"},
        {5368709120, "5.00 GB"},  {-1024, "-1.00 KB"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFileSize(c.size), c.text) << c.size;
}

// The cut starts at 260 characters, not at 257: a name of 259 stays whole, while one of 260 keeps
// 256 and gains "~1", 258 in all. The last case holds 520 bytes and keeps 512 of them, which a cut
// by bytes would get wrong.
TEST(FileListRow, NamesShowAsWrittenAndLongOnesKeepTheirFirst256CharactersAndGainTilde1) {
    struct Case {
        std::string name;
        std::string shown;
    } cases[] = {
        {std::string(300, 'x'), std::string(256, 'x') + "~1"},
        {std::string(260, 'y'), std::string(256, 'y') + "~1"},
        {std::string(259, 'z'), std::string(259, 'z')},
        // A damaged volume's names show as the writer will name the file.
        {".", "_"},
        {"..", "_"},
        {"a/b.txt", "a_b.txt"},
        {"...", "..."},
        // 260 two-byte characters: cut after 256 characters, not 256 bytes.
        {[] { std::string s; for (int i = 0; i < 260; ++i) s += "\xC3\xA9"; return s; }(),
         [] { std::string s; for (int i = 0; i < 256; ++i) s += "\xC3\xA9"; return s + "~1"; }()},
    };
    for (const Case& c : cases) {
        // Declared before the row, so it is destroyed after the row that points to it.
        RecordPtr record = MakeRecord(c.name);
        RowRef row = RowRef::Adopt(new FileList_Item(record.get(), nullptr));
        EXPECT_EQ(row->name, c.shown) << c.name.size();
    }
}

TEST(FileListRow, FileRowTakesRecordFactsAndFolderRowTakesNodeCaption) {
    // Half a day past midnight on 1 January 2020, hence hour 12 below. The undated record must
    // give no date at all, not one in 1601.
    RecordPtr dated = MakeRecord("a.txt", kJan2020 + kDay / 2, 4096);
    RecordPtr undated = MakeRecord("b.txt", 0, 7);
    RowRef a = RowRef::Adopt(new FileList_Item(dated.get(), nullptr));
    RowRef b = RowRef::Adopt(new FileList_Item(undated.get(), nullptr));
    ASSERT_TRUE(a->modified.has_value());
    EXPECT_EQ(a->modified->year, 2020);
    EXPECT_EQ(a->modified->day, 1);
    EXPECT_EQ(a->modified->hour, 12);  // TZ is UTC in the test run
    EXPECT_EQ(a->size, 4096);
    EXPECT_FALSE(b->modified.has_value());
    EXPECT_EQ(a->level, 2);
    EXPECT_EQ(a->lastDrawnIndex, -1);

    Ref<TestFolder> folder = Ref<TestFolder>::Adopt(new TestFolder("Pictures", 1));
    // The constructor with a single argument makes a folder row. It takes the caption as the name
    // and leaves the size at 0 and the date unset.
    RowRef f = RowRef::Adopt(new FileList_Item(folder.get()));
    EXPECT_FALSE(f->IsFileRow());
    EXPECT_EQ(f->name, "Pictures");
    EXPECT_EQ(f->size, 0);
    EXPECT_FALSE(f->modified.has_value());
}

// CompareRows answers whether its first row goes before its second. Each pair is asked both ways
// in both directions: false both ways is a tie, and no case expects true both ways, since a sort
// could not use such an answer. A tie stays a tie going down, so descending is not just the
// ascending answer negated.
TEST(FileListComparators, ColumnRulesInBothDirections) {
    struct Case {
        const char* what;
        Row a, b;
        int column;
        // Worked case: dates kJan2020 and 0. By number the 0 would come first going up, but 0
        // means undated and goes last, so aBeforeBUp is true; going down the undated row leads.
        bool aBeforeBUp;   // ascending
        bool bBeforeAUp;
        bool aBeforeBDown;  // descending
        bool bBeforeADown;
    } cases[] = {
        {"name is binary: B before a", {"B", 0, true, "t", 0, 2}, {"a", 0, true, "t", 0, 2}, 0, true, false, false, true},
        {"equal names tie", {"x", 0, true, "t", 0, 2}, {"x", 5, true, "t", 9, 2}, 0, false, false, false, false},
        {"older date first going up", {"z", kJan2020, true, "t", 0, 2}, {"a", kJan2020 + kDay, true, "t", 0, 2}, 1,
         true, false, false, true},
        {"dated before undated going up, after going down", {"z", kJan2020, true, "t", 0, 2}, {"a", 0, true, "t", 0, 2},
         1, true, false, false, true},
        {"two undated rows tie", {"z", 0, true, "t", 0, 2}, {"a", 0, true, "t", 0, 2}, 1, false, false, false, false},
        {"date without type entries falls back to names", {"b", kJan2020, false, "", 0, 2}, {"a", kJan2020 + kDay, false, "", 0, 2},
         1, false, true, true, false},
        {"type name binary order", {"z", 0, true, "JPEG", 0, 2}, {"a", 0, true, "PNG", 0, 2}, 2, true, false, false, true},
        {"type needs both entries", {"z", 0, true, "JPEG", 0, 2}, {"a", 0, false, "", 0, 2}, 2, false, true, true, false},
        {"size is signed", {"z", 0, true, "t", -5, 2}, {"a", 0, true, "t", 3, 2}, 3, true, false, false, true},
        {"size with one entry applies", {"z", 0, true, "t", 1, 2}, {"a", 0, false, "", 2, 2}, 3, true, false, false, true},
        {"higher level first going up", {"z", 0, true, "t", 0, 3}, {"a", 0, true, "t", 0, 1}, 4, true, false, false, true},
        {"unknown column orders nothing", {"a", 0, true, "t", 0, 2}, {"b", 0, true, "t", 0, 2}, 7, false, false, false, false},
    };
    for (const Case& c : cases) {
        RowFactory rows;
        FileList_Item* a = rows.Make(c.a);
        FileList_Item* b = rows.Make(c.b);
        // Any value but -1 would do here. Comparing must put both rows back to -1, the value of a
        // row not yet drawn, and that holds for ties and for the unknown column 7 too.
        a->lastDrawnIndex = 4;
        b->lastDrawnIndex = 5;
        EXPECT_EQ(CompareRows(*a, *b, c.column, true), c.aBeforeBUp) << c.what;
        EXPECT_EQ(CompareRows(*b, *a, c.column, true), c.bBeforeAUp) << c.what;
        EXPECT_EQ(CompareRows(*a, *b, c.column, false), c.aBeforeBDown) << c.what;
        EXPECT_EQ(CompareRows(*b, *a, c.column, false), c.bBeforeADown) << c.what;
        EXPECT_EQ(a->lastDrawnIndex, -1) << c.what;
        EXPECT_EQ(b->lastDrawnIndex, -1) << c.what;
    }
}

// Gives each test an empty store attached to a recording window, and a fixed answer for file
// types.
class FileListDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Replaces the desktop's type lookup before any row is added, so that type names don't
        // depend on the machine. A query that succeeds like this one gives "Some file" and no
        // icon.
        CFileSelIconManager::GetInstance().SetQueryForTests(
            [](const std::string&, bool) { return std::optional<CFileSelIconManager::ShellInfo>({"Some file", {}}); });
        list.AttachList(&window);
    }
    void TearDown() override {
        // The window is declared after the list and so is destroyed first. Detaching it here keeps
        // the store from holding a window that is gone.
        list.AttachList(nullptr);
        list.ClearRows();
    }
    // Names in row order, copied out, so a test can compare the order before and after a sort
    // without holding rows.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < list.GetRowCount(); ++i) names.push_back(list.GetRow(i)->name);
        return names;
    }

    CFileListData list;
    RecordingList window;
};

// The two undated files tie, so their order between themselves is not checked. Going up they take
// places 2 and 3, going down 0 and 1, which puts "b" and "a" at 2 and 3.
TEST_F(FileListDataTest, SortByDateKeepsUndatedFilesAfterDatedOnesGoingUp) {
    RecordPtr records[] = {MakeRecord("c", 0), MakeRecord("b", kJan2020 + kDay), MakeRecord("a", kJan2020),
                           MakeRecord("d", 0)};
    for (auto& r : records) list.AddFileRow(r.get());
    list.Sort(true, 1);
    const auto up = Names();
    EXPECT_EQ(up[0], "a");
    EXPECT_EQ(up[1], "b");
    EXPECT_EQ(list.GetSortColumn(), 1);
    list.Sort(false, 1);
    const auto down = Names();
    EXPECT_EQ(down[2], "b");
    EXPECT_EQ(down[3], "a");
    EXPECT_GT(window.invalidations, 0);
}

TEST_F(FileListDataTest, SortOverRowsWithAndWithoutTypeEntriesKeepsEveryRow) {
    // Type-less folder rows among file rows: the column rules then give no
    // single order; the sort must still end with the same rows.
    std::vector<RecordPtr> records;
    // Keeps the folders alive for as long as the list's rows refer to them.
    std::vector<Ref<TestFolder>> folders;
    for (int i = 0; i < 200; ++i) {
        // Every third row is a folder, 67 of the 200. std::sort with rules that contradict each
        // other is undefined behaviour and may run out of the array, so the store's sort has to
        // stand up to them.
        if (i % 3 == 0) {
            folders.push_back(Ref<TestFolder>::Adopt(new TestFolder("f" + std::to_string(i), 1)));
            list.AddFolderRow(folders.back().get());
        } else {
            // Names count down while dates repeat every 7 rows and sizes every 11, so each column
            // brings ties and an order unlike the one the rows were added in.
            records.push_back(MakeRecord("r" + std::to_string(199 - i), kJan2020 + (i % 7) * kDay, i % 11));
            list.AddFileRow(records.back().get());
        }
    }
    for (int column : {1, 3, 4}) {
        for (bool ascending : {true, false}) {
            list.Sort(ascending, column);
            // All names differ, so after sorting them two equal neighbours would mean a row listed
            // twice; the count of 200 then shows that none was lost.
            auto names = Names();
            std::sort(names.begin(), names.end());
            EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
            EXPECT_EQ(names.size(), 200u);
        }
    }
}

// The running tally is followed through each change: 3 with a checked file and a partly checked
// folder, 0 once both are unchecked. The header state comes from it: 1 for none, 2 for some, 3 for
// all.
TEST_F(FileListDataTest, HeaderFollowsTheTallyOfFileAndFolderRows) {
    RecordPtr file = MakeRecord("x.jpg", 0, 1, kChecked);
    RecordPtr directory = MakeRecord("sub", 0, 0, kChecked, kAttrFolder);
    Ref<TestFolder> folder = Ref<TestFolder>::Adopt(new TestFolder("Docs", 2));
    // The directory record is checked, so if it were listed it would show in the tally as well as
    // in the row count.
    EXPECT_EQ(list.AddFileRow(directory.get()), -1);  // directory records are not listed
    list.AddFileRow(file.get());
    list.AddFolderRow(folder.get());
    ASSERT_EQ(list.GetRowCount(), 2);
    EXPECT_EQ(list.GetCheckTally(), 3);
    EXPECT_EQ(list.GetAllCheckState(), 2);
    EXPECT_FALSE(list.IsUniformlyChecked());

    RowRef folderRow = list.GetRow(1);
    // The row passes the state on to its node, so the folder itself reads 3 afterwards. With the
    // file already checked, all rows are now checked and the header goes from 2 to 3.
    list.SetRowChecked(true, *folderRow.get());
    EXPECT_EQ(folder->GetCheckState(), 3);
    EXPECT_EQ(list.GetAllCheckState(), 3);
    EXPECT_EQ(window.header, 3);

    RowRef fileRow = list.GetRow(0);
    list.SetRowChecked(false, *fileRow.get());
    EXPECT_EQ(file->GetCheckState(), kUnchecked);
    EXPECT_EQ(list.GetAllCheckState(), 2);
    EXPECT_EQ(window.header, 2);  // was uniform: the header learns the change
    // The last checked row goes, the tally reaches 0 and the header shows 1.
    list.SetRowChecked(false, *folderRow.get());
    EXPECT_EQ(list.GetCheckTally(), 0);
    EXPECT_EQ(window.header, 1);

    // The recount agrees with the running tally.
    const int running = list.GetCheckTally();
    list.RecountTally();
    EXPECT_EQ(list.GetCheckTally(), running);
}

// The messages wait in Qt's queue until processEvents. Both inserts are done by then, yet the
// first message still carries 0 and the second 1, so the values are fixed when a message is posted
// and not when it is read.
TEST_F(FileListDataTest, InsertedRowsAreAnnouncedByPostedCountMessages) {
    RecordPtr a = MakeRecord("a"), b = MakeRecord("b");
    list.InsertRecordRow(a.get());
    list.InsertRecordRow(b.get());
    EXPECT_TRUE(window.messages.empty());  // posted, not sent
    QCoreApplication::processEvents();
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0].msg, kMsgListCountChanged);
    EXPECT_EQ(window.messages[0].w, 0u);
    EXPECT_EQ(window.messages[1].w, 1u);
    EXPECT_EQ(window.messages[1].l, 2);
}

// An index outside the rows, one past the end or negative, gives an empty reference that tests as
// false.
TEST_F(FileListDataTest, RowsOutliveClearWhileHeldAndOutOfRangeGivesNone) {
    RecordPtr a = MakeRecord("kept.txt");
    list.AddFileRow(a.get());
    RowRef held = list.GetRow(0);
    EXPECT_FALSE(list.GetRow(1));
    EXPECT_FALSE(list.GetRow(-1));
    list.ClearRows();
    EXPECT_EQ(list.GetRowCount(), 0);
    EXPECT_EQ(held->name, "kept.txt");
    // ClearRows dropped the list's reference, so the one left is the test's own.
    EXPECT_EQ(held->GetRefCount(), 1);
}

// The parent's own state of 2 is not counted, just the states of the rows listed under it. The
// unchecked "two" adds nothing, so the tally of 4 comes from "child" and "one".
TEST_F(FileListDataTest, ShowNodeListsChildNodesThenFilesAndCountsTheirStates) {
    class Parent : public TestFolder {
    public:
        Parent(std::vector<NodeRef> kids, std::vector<CFileNode*> files)
            : TestFolder("P", 2), kids_(std::move(kids)), files_(std::move(files)) {}
        std::vector<NodeRef> GetChildNodes() const override { return kids_; }
        // Appends to what the caller has gathered and leaves the earlier entries in place.
        void CollectFiles(std::vector<CFileNode*>& out) const override { out.insert(out.end(), files_.begin(), files_.end()); }

    private:
        std::vector<NodeRef> kids_;
        std::vector<CFileNode*> files_;
    };
    RecordPtr f1 = MakeRecord("one", 0, 0, kChecked), f2 = MakeRecord("two");
    NodeRef child = NodeRef::Adopt(new TestFolder("child", 3));
    NodeRef parent = NodeRef::Adopt(new Parent({child}, {f1.get(), f2.get()}));
    int treeItem = 0;
    child->SetTreeItem(&treeItem);  // only folders the tree shows are listed
    list.ShowNode(parent.get());
    // The rows are added on another thread, so reading them before the worker is idle could find a
    // part of them or none.
    list.WaitFillIdle();  // the fill worker lists them
    EXPECT_EQ(Names(), (std::vector<std::string>{"child", "one", "two"}));
    EXPECT_EQ(list.GetCheckTally(), 4);
    EXPECT_EQ(list.GetRow(0)->folder, child.get());
    // Empties the list while the nodes and records still live. The tree item is then taken back,
    // because treeItem is destroyed before the child that points to it.
    list.Reset();
    child->SetTreeItem(nullptr);
}
