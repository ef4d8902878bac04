// File search: wildcard patterns and masks through the regular-expression
// engine, the time, size and encrypted-file criteria, bad patterns, and the
// search dialog's edit line and hand-over to the results page.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "browser/search/FileSearchFilter.h"
#include "browser/search/SearchDlg.h"
#include "browser/search/WildcardRegex.h"
#include "app/ResourceXml.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "platform/os/Paths.h"
#include "platform/ui/MessageWindow.h"

using namespace FileSelCtrl;

namespace {

// A file whose facts the tests set directly. Each fact has a bit in valid that says whether the
// file system recorded it. The value stays readable when its bit is cleared, so a filter that
// forgets to ask the mask gives a wrong answer in these tests.
class FakeFile : public IFileProperties {
public:
    std::string name;
    std::int64_t size = 0;
    std::uint16_t attributes = 0;
    std::uint64_t created = 0, written = 0, accessed = 0;
    std::uint16_t state = 0;
    // All seven low bits set: everything is recorded. A test clears one bit to make a single fact
    // unknown.
    int valid = 0x7F;

    // Length in bytes, not characters: "größe" counts 7, as ö and ß take two bytes each in UTF-8.
    int GetNameLength() const override { return static_cast<int>(name.size()); }
    void SetName(const char* n) override { name = n ? n : ""; }
    const char* GetName() const override { return name.c_str(); }
    std::int64_t GetFileSize() const override { return size; }
    std::uint16_t GetAttributes() const override { return attributes; }
    std::string GetExtraName() const override { return {}; }
    // The numbered getters stand for creation, last write and last access in that order. The time
    // test depends on it, giving the three times different values to tell them apart.
    std::uint64_t GetTime1() const override { return created; }
    std::uint64_t GetTime2() const override { return written; }
    std::uint64_t GetTime3() const override { return accessed; }
    std::uint16_t GetState() const override { return state; }
    void SetState(std::uint16_t s) override { state = s; }
    // No data runs are needed, since the tests judge a file by its recorded facts and not by its
    // content.
    std::unique_ptr<IDataRunList> CreateDataRunList() const override { return nullptr; }
    int GetValidFieldMask() const override { return valid; }
    std::uint8_t GetMark() const override { return 0; }
    int SetMark(std::uint8_t) override { return 0; }
    int Save(IRSData&) const override { return 0; }
    int GetFileSystemKind() const override { return 0; }
    int Load(IRSData&) override { return 0; }
};

// A found-file node owning one fake file.
struct Found {
    CFileNode node;
    platform::RefPtr<FakeFile> file = platform::MakeRef<FakeFile>();
    explicit Found(std::string name) {
        file->name = std::move(name);
        node.SetProperties(file);
    }
};

// A condition that tests the name and sets no further criterion. allAttributes is 1, which
// switches the encrypted-file criterion off, so a test of that criterion has to set it back.
FileSearchCondition NameSearch(std::string pattern, bool caseSensitive = false) {
    FileSearchCondition c;
    c.namePattern = std::move(pattern);
    c.caseSensitive = caseSensitive ? 1 : 0;
    c.allAttributes = 1;
    return c;
}

// Builds a new node and a new filter for each call, so one case cannot affect the next.
bool NameMatches(const FileSearchCondition& condition, const std::string& name) {
    Found f(name);
    return FileSearchFilter(condition).Matches(&f.node);
}

}  // namespace

TEST(FileSearch, NamePatternsAgainstNames) {
    struct Case {
        const char* pattern;
        const char* name;
        bool caseSensitive;
        bool expected;
    };
    // Some cases trace a rule: in "data?" the final '?' becomes '*', so it takes "data" and
    // "database". In "data.?" the '.' prevents that and the '?' needs one character, so "data."
    // and "data.12" fail. In "*?x" the '?' is swallowed by the '*' before it, so "x" alone
    // matches.
    const Case cases[] = {
        // The browser's pattern for a typed text: "*" + text + "*", without case.
        {"*report*", "Annual REPORT.doc", false, true},
        {"*report*", "report", false, true},
        {"*report*", "repor.t", false, false},
        {"*report*", "Annual REPORT.doc", true, false},
        // '.' is a plain character.
        {"a.b", "a.b", false, true},
        {"a.b", "axb", false, false},
        // A final '?' of a pattern without '.' widens to '*'.
        {"data?", "data", false, true},
        {"data?", "data1", false, true},
        {"data?", "database", false, true},
        {"data.?", "data.1", false, true},
        {"data.?", "data.", false, false},
        {"data.?", "data.12", false, false},
        // '?' in the middle is exactly one character; runs collapse.
        {"a??b", "axyb", false, true},
        {"a??b", "axb", false, false},
        {"a**b", "ab", false, true},
        {"*?x", "x", false, true},
        // The whole name must match.
        {"abc", "xabc", false, false},
        {"abc", "abcx", false, false},
        // Expression metacharacters are plain characters.
        {"a+b(1)[2]{3}^$|-", "a+b(1)[2]{3}^$|-", false, true},
        {"a+b", "aab", false, false},
        {"(x|y)", "x", false, false},
        // Wildcards never stand for characters no file name has.
        {"a*b", "a/b", false, false},
        {"a?b", "a:b", false, false},
        // The browser's patterns for "*.*" and "*" take every named file.
        {"**.**", "noextension", false, true},
        {"***", "", false, true},
        // Non-ASCII names.
        {"*größe*", "Dateigröße.txt", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameMatches(NameSearch(c.pattern, c.caseSensitive), c.name), c.expected)
            << "pattern '" << c.pattern << "' name '" << c.name << "' case " << c.caseSensitive;
    }
}

TEST(FileSearch, BrowserNameSearchIgnoresCaseAndTakesTheTextAnywhere) {
    // The typed text is put in lower case and wrapped in stars, which loses nothing as the search
    // ignores case. With criteria at 0 the name alone decides.
    const FileSearchCondition condition = NameSearchCondition("RePort");
    EXPECT_EQ(condition.namePattern, "*report*");
    EXPECT_EQ(condition.criteria, 0u);
    for (const char* name : {"Annual REPORT.doc", "report", "myreport2"}) EXPECT_TRUE(NameMatches(condition, name)) << name;
    // "repor.t" has the letters but not in one piece, "rep" has too few of them, and an empty name
    // has none.
    for (const char* name : {"repor.t", "rep", ""}) EXPECT_FALSE(NameMatches(condition, name)) << name;
    // "*.*" and "*" become the patterns that take every named file.
    EXPECT_TRUE(NameMatches(NameSearchCondition("*.*"), "noextension"));
    // The typed star is wrapped like any text and becomes "***", which the table above takes as
    // matching even an empty name.
    EXPECT_TRUE(NameMatches(NameSearchCondition("*"), "x"));
}

// A pattern that does not compile must reject each name, even one spelled exactly like it such as
// "abc\". It must neither throw nor fall back to matching everything. Unlike the other
// metacharacters a backslash is not escaped, so "a\d" works as an expression and finds "a7".
TEST(FileSearch, BadPatternMatchesNothingAndNeverThrows) {
    // A backslash reaches the expression as it stands: a lone one cannot compile.
    for (const char* pattern : {"abc\\", "\\", "a\\x{zz}", "*\\k<x>*"}) {
        // The name filter is asked directly whether it compiled, so that a false result further
        // down is known to come from the bad expression.
        CWildcardNameFilter filter(pattern, false);
        EXPECT_FALSE(filter.Compiled()) << pattern;
        for (const char* name : {"abc\\", "abc", "", "anything"}) {
            EXPECT_NO_THROW(EXPECT_FALSE(NameMatches(NameSearch(pattern), name)) << pattern << " / " << name);
        }
    }
    // A backslash that does make an expression works as one.
    EXPECT_TRUE(NameMatches(NameSearch("a\\d"), "a7"));
}

// An unknown name is not the same as an empty one: "***" takes an empty name but not an unrecorded
// one. A null node and a node without properties fail the same way instead of being read.
TEST(FileSearch, NameUnknownNeverMatches) {
    Found f("report");
    // The name is still stored as "report"; the cleared bit alone makes both searches fail.
    f.file->valid = 0x7F & ~kValidName;
    EXPECT_FALSE(FileSearchFilter(NameSearch("***")).Matches(&f.node));
    EXPECT_FALSE(FileSearchFilter(NameSearch("report")).Matches(&f.node));
    EXPECT_FALSE(FileSearchFilter(NameSearch("***")).Matches(nullptr));
    CFileNode bare;
    EXPECT_FALSE(FileSearchFilter(NameSearch("***")).Matches(&bare));
}

// Compares the exact text of the expressions, so a change in how they are built shows here even if
// the names in the other tests still match.
TEST(FileSearch, PatternExpressionsAreTheOnesDescribed) {
    // What one wildcard character may be: anything but / * ? : " < > and |, with the star and
    // question mark written as \x2A and \x3F.
    const std::string any = R"([^/\x2A\x3F:"<>|])";
    EXPECT_EQ(NamePatternToRegex("a.b"), "a\\x2eb");
    // The '?' adds nothing after a star, so "*?" gives the first repeated class and the last star
    // the second.
    EXPECT_EQ(NamePatternToRegex("*?*"), any + "*" + any + "*");
    EXPECT_EQ(NamePatternToRegex("data?"), "data" + any + "*");
    EXPECT_EQ(NamePatternToRegex("[x]"), "\\x5Bx\\x5D");
    // A mask gains a leading star and is tied to the end of the name by '$'. The brackets keep it
    // apart from the other masks of a list.
    EXPECT_EQ(MaskListToRegex("txt"), "(" + any + "*txt$)");
    // No mask at all gives no expression, which is different from one that does not compile: the
    // first lets all names through, the second none.
    EXPECT_EQ(MaskListToRegex(";;;"), std::nullopt);
}

// Traced: "a?c" becomes "*a?c". In "xabc" the star takes the x and the '?' the b, while "xac" has
// nothing between a and c for the '?' and fails.
TEST(FileSearch, MaskListCriterion) {
    struct Case {
        const char* list;
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"txt", "a.txt", true},          // implicit leading '*'
        {"txt", "atxt", true},
        {"txt", "a.txt.bak", false},     // the mask must end the name
        {"*.jpg;*.png", "x.PNG", true},  // without case
        {"*.jpg;*.png", "x.gif", false},
        {"*.jpg;*.png", "xpng", false},  // '.' is plain
        {"", "anything", true},          // an empty list is "*"
        {";;*.doc", "a.doc", true},      // empty texts before the first mask are dropped
        {";;;", "anything", true},       // no mask at all: every name
        {"a?c", "xabc", true},           // '?' is one character here too
        {"a?c", "xac", false},
        {"(1)", "x(1)", true},           // metacharacters are plain
        {"bad\\", "bad\\", false},       // does not compile: no match
    };
    for (const Case& c : cases) {
        // "***" accepts each of the names used here, so the mask list alone decides the result.
        FileSearchCondition condition = NameSearch("***");
        condition.criteria = kCriterionMaskList;
        condition.maskList = c.list;
        EXPECT_EQ(NameMatches(condition, c.name), c.expected) << "list '" << c.list << "' name '" << c.name << "'";
    }
}

// The bounds are inclusive and may come in either order: 250 to 150 is taken as 150 to 250, which
// holds the write time of 200. A kind that does not exist matches nothing, however wide the range.
TEST(FileSearch, TimeRangeCriterion) {
    struct Case {
        std::uint32_t kind;
        // Where a time is not recorded the range runs from 0 to the largest value. Any known time
        // would fit it, so a failure can come from the missing time alone.
        std::uint64_t from, to;
        int valid;
        bool expected;
    };
    // The file: created 100, written 200, accessed 300.
    const Case cases[] = {
        {kTimeLastWrite, 150, 250, 0x7F, true},
        {kTimeLastWrite, 200, 200, 0x7F, true},   // both bounds inclusive
        {kTimeLastWrite, 250, 150, 0x7F, true},   // reversed bounds are exchanged
        {kTimeLastWrite, 300, 200, 0x7F, true},   // reversed, on the bound
        {kTimeLastWrite, 201, 400, 0x7F, false},
        {kTimeCreation, 50, 100, 0x7F, true},
        {kTimeCreation, 101, 400, 0x7F, false},
        {kTimeLastAccess, 300, 300, 0x7F, true},
        {kTimeLastAccess, 0, 299, 0x7F, false},
        {kTimeLastWrite, 0, ~0ull, 0x7F & ~kValidLastWriteTime, false},  // time not recorded
        {kTimeCreation, 0, ~0ull, 0x7F & ~kValidCreationTime, false},
        {3, 0, ~0ull, 0x7F, false},  // no such time kind
    };
    for (const Case& c : cases) {
        FileSearchCondition condition = NameSearch("***");
        condition.criteria = kCriterionTimeRange;
        condition.time = {c.kind, c.from, c.to};
        Found f("file.txt");
        f.file->created = 100;
        f.file->written = 200;
        f.file->accessed = 300;
        f.file->valid = c.valid;
        const FileSearchFilter filter(condition);
        EXPECT_EQ(filter.Matches(&f.node), c.expected) << "kind " << c.kind << " [" << c.from << ", " << c.to << "]";
        // Read back from the filter and not from the condition passed in: the filter holds the
        // bounds already in order.
        EXPECT_LE(filter.Condition().time.timeFrom, filter.Condition().time.timeTo);
    }
}

// The bound is 100 and belongs to both kinds, so a file of exactly 100 bytes passes as "at most"
// and as "at least". The size of 1 << 40 would be 0 if it were cut to 32 bits and would then fail.
TEST(FileSearch, SizeBoundCriterion) {
    struct Case {
        std::uint32_t kind;
        std::int64_t size;
        bool expected;
    };
    const Case cases[] = {
        {kSizeAtMost, 0, true},    {kSizeAtMost, 100, true},  {kSizeAtMost, 101, false},
        {kSizeAtLeast, 99, false}, {kSizeAtLeast, 100, true}, {kSizeAtLeast, 1LL << 40, true},
        {3, 50, false},            {3, 100, false},
    };
    for (const Case& c : cases) {
        FileSearchCondition condition = NameSearch("***");
        condition.criteria = kCriterionSizeBound;
        condition.size = {c.kind, 100};
        Found f("f");
        f.file->size = c.size;
        EXPECT_EQ(FileSearchFilter(condition).Matches(&f.node), c.expected) << "kind " << c.kind << " size " << c.size;
    }
    // A size the file system did not record fails the criterion.
    FileSearchCondition condition = NameSearch("***");
    condition.criteria = kCriterionSizeBound;
    // At least 0 would accept the file's size of 0, so the cleared bit is what makes it fail.
    condition.size = {kSizeAtLeast, 0};
    Found f("f");
    f.file->valid = 0x7F & ~kValidSize;
    EXPECT_FALSE(FileSearchFilter(condition).Matches(&f.node));
}

// Unknown attributes are treated the other way round from an unknown name, time or size: the file
// is kept, because it is left out when it is known to be encrypted.
TEST(FileSearch, EncryptedFilesLeftOutOnlyWhenAsked) {
    struct Case {
        std::uint32_t criteria;
        std::uint32_t allAttributes;
        std::uint16_t attributes;
        int valid;
        bool expected;
    };
    const Case cases[] = {
        {kCriterionNoEncrypted, 0, kAttrEncrypted, 0x7F, false},
        {kCriterionNoEncrypted, 0, kAttrEncrypted | kAttrArchive, 0x7F, false},
        {kCriterionNoEncrypted, 0, kAttrArchive, 0x7F, true},
        {kCriterionNoEncrypted, 0, kAttrEncrypted, 0x7F & ~kValidAttributes, true},  // unknown: kept
        {kCriterionNoEncrypted, 1, kAttrEncrypted, 0x7F, true},                      // all attributes
        {0, 0, kAttrEncrypted, 0x7F, true},                                          // criterion off
    };
    for (const Case& c : cases) {
        FileSearchCondition condition = NameSearch("***");
        condition.criteria = c.criteria;
        // NameSearch has set this to 1, so it must be written after that call; otherwise no case
        // would leave a file out.
        condition.allAttributes = c.allAttributes;
        Found f("secret.doc");
        f.file->attributes = c.attributes;
        f.file->valid = c.valid;
        EXPECT_EQ(FileSearchFilter(condition).Matches(&f.node), c.expected)
            << "criteria " << c.criteria << " all " << c.allAttributes << " attributes " << c.attributes;
    }
}

// All criteria must hold together. One value changes between the checks, so each result has a
// single cause: first the mask is wrong, then everything fits, then the write time of 21 lies past
// the bound of 20.
TEST(FileSearch, CriteriaCombineAndTheFirstFailureDecides) {
    FileSearchCondition condition;
    condition.namePattern = "*.jpg";
    condition.criteria = kCriterionMaskList | kCriterionSizeBound | kCriterionTimeRange;
    condition.maskList = "*.png";
    condition.size = {kSizeAtLeast, 1000};
    condition.time = {kTimeLastWrite, 10, 20};
    Found hit("2024 holiday beach.JPG");
    hit.file->size = 5000;
    hit.file->written = 15;
    EXPECT_FALSE(FileSearchFilter(condition).Matches(&hit.node));  // name and size fit, the mask does not
    condition.maskList = "*.jpg";
    // A new filter is built because the condition has changed since the last one.
    EXPECT_TRUE(FileSearchFilter(condition).Matches(&hit.node));
    hit.file->written = 21;
    EXPECT_FALSE(FileSearchFilter(condition).Matches(&hit.node));
}

// One shared bit is enough for a match, so -1 finds the file through 0x2. Some bits are left out
// of the comparison even when both sides have them: 0x100 for attributes and 0x8 for states. With
// valid at 0 even -1 finds nothing.
TEST(FileSearch, BitMaskFilters) {
    FakeFile f;
    f.attributes = 0x100 | 0x2;  // 0x100 is never considered
    EXPECT_TRUE(CFileAttributeFilter(0x2).Match(&f));
    EXPECT_FALSE(CFileAttributeFilter(0x100).Match(&f));
    EXPECT_TRUE(CFileAttributeFilter(-1).Match(&f));
    f.valid = 0;
    EXPECT_FALSE(CFileAttributeFilter(-1).Match(&f));
    // Only the state is marked as recorded, which is all the state filter needs.
    f.valid = kValidState;
    f.state = 0x8 | 0x4;
    EXPECT_TRUE(CFileStateFilter(0x4).Match(&f));
    EXPECT_FALSE(CFileStateFilter(0x8).Match(&f));
    f.valid = 0;
    EXPECT_FALSE(CFileStateFilter(-1).Match(&f));
}

TEST(FileSearch, ToWideDropsByteOrderMark) {
    // Three bytes of mark and two letters make the length of 5. The literal is split because a and
    // b are hex digits and would otherwise be read as part of the \xBF escape.
    EXPECT_EQ(CWildcardListFilter::ToWide("\xEF\xBB\xBF" "ab", 5), L"ab");
    EXPECT_EQ(CWildcardListFilter::ToWide("", 0), L"");
    // A null pointer gives an empty text even with a length of 3, so it is tested before the
    // length is used.
    EXPECT_EQ(CWildcardListFilter::ToWide(nullptr, 3), L"");
    EXPECT_EQ(CWildcardNameFilter::ToWide("\xC3\xA9", 2), L"\u00E9");
}

namespace {

// Stands in as the results page and keeps each search text it is handed.
class RecordingPage : public platform::ui::MessageWindow<QWidget> {
public:
    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam) override {
        // The message carries the address of a string. The text is copied at once, so the page
        // does not depend on how long the sender keeps it.
        if (msg == SearchDlg::kMsgSearchText) received.push_back(*reinterpret_cast<const std::string*>(w));
        return 0;
    }
    std::vector<std::string> received;
};

}  // namespace

TEST(SearchDialog, StartItemFollowsTheEditAndTheTextReachesTheResultsPage) {
    // The dialog's skin comes from the program's own Resource.xml.
    platform::SetProgramDirForTests(QV_SOURCE_DIR);
    ReloadResourceXml();
    RecordingPage page;
    // The page is set for the whole class, not for one dialog. It is a local of this test, so it
    // is taken back at the end before it is destroyed.
    SearchDlg::SetResultsPage(&page);
    SearchDlg dlg;
    dlg.Initialise();
    platform::SetProgramDirForTests({});
    ReloadResourceXml();
    ASSERT_NE(dlg.Edit(), nullptr);
    UiCtrl::UiItem* start = dlg.SkinItem(SearchDlg::kStartItem);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(dlg.SkinItem(SearchDlg::kCancelItem), nullptr);
    EXPECT_FALSE(start->IsEnabled());
    dlg.Edit()->setText("x");
    EXPECT_EQ(dlg.Text(), "x");
    EXPECT_TRUE(start->IsEnabled());
    dlg.Edit()->setText("");
    EXPECT_FALSE(start->IsEnabled());
    // Forty letters are more than the edit takes, so the text is cut to kMaxText.
    dlg.Edit()->setText(QString(40, QChar('a')));
    EXPECT_EQ(dlg.Edit()->text().size(), SearchDlg::kMaxText);

    dlg.Edit()->setText("holiday");
    dlg.SendMessage(platform::ui::WM_COMMAND, SearchDlg::kStartItem);  // the start button
    // The edit is locked as soon as the search starts, so the text cannot change while it is on
    // its way to the page.
    EXPECT_FALSE(dlg.Edit()->isEnabled());
    // Runs the event loop until the text has arrived or the wait times out, so the test does not
    // need the page to be told within the command itself.
    QTRY_COMPARE(page.received.size(), std::size_t{1});
    EXPECT_EQ(page.received[0], "holiday");
    EXPECT_EQ(SearchDlg::SearchText(), "holiday");
    // The dialog ends with IDCANCEL after a search too, so its result does not tell whether one
    // was started; the message to the page does.
    QTRY_VERIFY(dlg.result() == platform::ui::IDCANCEL && !dlg.isVisible());
    SearchDlg::SetResultsPage(nullptr);
}

// Return and the keypad's Enter are different keys in Qt, and the test uses one of each: Return on
// the empty edit, Enter after typing.
TEST(SearchDialog, EnterInTheEditStartsTheSearchOnceThereIsText) {
    RecordingPage page;
    SearchDlg::SetResultsPage(&page);
    SearchDlg dlg;
    dlg.Initialise();
    dlg.show();
    QTest::keyClick(dlg.Edit(), Qt::Key_Return);
    // Delivers anything that was posted, so an empty record means no search was started and not
    // that one is still waiting.
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.received.empty()) << "nothing typed, nothing searched";
    EXPECT_TRUE(dlg.Edit()->isEnabled());
    QTest::keyClicks(dlg.Edit(), "beach");
    QTest::keyClick(dlg.Edit(), Qt::Key_Enter);
    // Exactly one text: neither the earlier Return nor a doubled key event may add another.
    QTRY_COMPARE(page.received.size(), std::size_t{1});
    EXPECT_EQ(page.received[0], "beach");
    QTRY_VERIFY(!dlg.isVisible());
    SearchDlg::SetResultsPage(nullptr);
}

TEST(SearchDialog, CancelAndCloseEndTheDialogWithoutASearch) {
    RecordingPage page;
    SearchDlg::SetResultsPage(&page);
    // Both ways out are tried, each on a fresh dialog, while one page gathers messages from the
    // two rounds.
    for (int command : {SearchDlg::kCancelItem, HomeBaseDialog::kClose}) {
        SearchDlg dlg;
        dlg.Initialise();
        dlg.show();
        // With text in the edit a search could start, so a page that stays empty is due to the
        // command and not to a missing text.
        dlg.Edit()->setText("abc");
        dlg.SendMessage(platform::ui::WM_COMMAND, static_cast<platform::ui::WParam>(command));
        // Checked without running the event loop: the dialog has ended by the time SendMessage
        // returns.
        EXPECT_EQ(dlg.result(), platform::ui::IDCANCEL);
        EXPECT_FALSE(dlg.isVisible());
    }
    // Lets any late message arrive before the page is declared empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.received.empty());
    SearchDlg::SetResultsPage(nullptr);
}
