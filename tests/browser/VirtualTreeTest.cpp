// The file-type and modified-date trees: categories from FileType.xml, files
// under two categories, pages of 10000 files, date buckets as of a given day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/model/SharedTexts.h"
#include "platform/os/FileTime.h"
#include "tests/browser/ModelTestSupport.h"
#include "tests/browser/RecordTree.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;
using browsertest::RecordTree;

namespace {

// Months count from 1. The time defaults to noon, so a case that is only about the date stays
// clear of both ends of the day.
platform::FileTime LocalTime(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    platform::CivilTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    // Tests run with TZ=UTC, so local and UTC fields agree.
    return platform::CivilToFileTime(t).value();
}

// Manager with both the type and date roots built as of a fixed day, by default in March 2026, so
// the results do not depend on the clock. The folder is declared first because the constructor
// writes the XML into it.
struct Model {
    qvtest::TempDir dir;
    CFileVirtualNodeManager manager;
    explicit Model(platform::CivilTime now = {2026, 3, 0, 15, 10}) {
        manager.CreateRoots(browsertest::WriteFileTypeXml(dir.path()), now);
    }
    // The index counts from 1 while the children count from 0, so index 1 is the first child. The
    // cast relies on the direct children of the type root being category nodes, and at() throws
    // for an index outside the list.
    CFileTypeNode* Category(int index) const {
        return static_cast<CFileTypeNode*>(manager.TypeRoot()->GetChildNodes().at(index - 1).get());
    }
};

// "Year/Month" of the bucket that took the record, or "Other".
std::string BucketPath(CBindingNode* bucket) {
    auto* node = static_cast<CFileVirtualNode*>(bucket);
    auto* parent = static_cast<CFileVirtualNode*>(bucket->GetParent());
    // A parent without a parent is the root. A month lies two levels below it and gets "2026/03
    // March", while a node directly below it, such as Other, is named alone.
    if (parent == nullptr || parent->GetParent() == nullptr) return node->RawCaption();
    return parent->RawCaption() + "/" + node->RawCaption();
}

}  // namespace

TEST(TypeTree, CategoriesComeFromFileTypeXmlAndAFileIsFiledUnderEveryCategoryListingIt) {
    Model m;
    ASSERT_EQ(m.manager.TypeRoot()->GetChildNodes().size(), 6u);
    EXPECT_NE(m.Category(kCategoryGraphics)->ExtensionNode("jpg"), nullptr) << "extensions are lower-cased";
    EXPECT_EQ(m.Category(kCategoryGraphics)->GetChildNodes().size(), 2u) << "an element without text is skipped";

    RecordTree tree;
    struct Case {
        const char* name;
        // Compared as an ordered list, so the order in which the categories take the file counts
        // too.
        std::vector<std::string> filedUnder;  // "<category caption>/<node caption>"
    } cases[] = {
        {"Photo.JPG", {"Graphics/jpg", "Document/jpg"}},
        {"song.mp3", {"Audio/mp3"}},
        {"archive.tar.gz", {"Other/Other"}},
        {"README", {"Other/Other"}},
        {"trailing.", {"Other/Other"}},
        {"clip.avi", {"Other/Other"}},  // Video lists nothing and takes nothing
    };
    int files = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CBindingNode*> out;
        // The nodes that took the file come back in the vector, each with a reference for the
        // caller, which the loop below gives back with Release().
        m.manager.TypeRoot()->AddRecordToCategories(tree.File(tree.Root(), c.name), out);
        ++files;
        std::vector<std::string> got;
        for (CBindingNode* node : out) {
            auto* v = static_cast<CFileVirtualNode*>(node);
            auto* parent = static_cast<CFileVirtualNode*>(node->GetParent());
            // An extension node has a category above it and prints as "Audio/mp3". A file in Other
            // is held by the category itself, whose parent is the root, so its caption is written
            // twice to fit the same pattern.
            got.push_back(parent->GetParent() ? parent->RawCaption() + "/" + v->RawCaption()
                                              : v->RawCaption() + "/" + v->RawCaption());
            node->Release();
        }
        EXPECT_EQ(got, c.filedUnder);
        EXPECT_EQ(m.manager.TypeRoot()->Count(), files) << "the root counts each file once";
    }
    EXPECT_EQ(m.Category(kCategoryGraphics)->Count(), 1);
    EXPECT_EQ(m.Category(kCategoryDocument)->Count(), 1);
    // The four are archive.tar.gz, README, the name ending in a dot and clip.avi.
    EXPECT_EQ(m.Category(kCategoryOther)->GetCaption(), "Other (4)");
    // A folder is not filed.
    std::vector<CBindingNode*> out;
    // The name ends in an extension that is listed, so only its being a folder keeps it out.
    m.manager.TypeRoot()->AddRecordToCategories(tree.Folder(tree.Root(), "dir.jpg"), out);
    EXPECT_TRUE(out.empty());
    // Removing the partition takes the file under two categories away once.
    EXPECT_EQ(m.manager.TypeRoot()->RemoveSourceFiles(tree.Root()), 0);
    // Both categories held the same photo, and both must have let go of it.
    EXPECT_EQ(m.Category(kCategoryGraphics)->Count(), 0);
    EXPECT_EQ(m.Category(kCategoryDocument)->Count(), 0);
}

TEST(TypeTree, PagesOfTenThousandFilesFollowTheExtensionNode) {
    Model m;
    RecordTree tree;
    CFileTypeNode* png = m.Category(kCategoryGraphics)->ExtensionNode("png");
    ASSERT_NE(png, nullptr);
    // Files of the same name are separate records and each one counts. The references returned are
    // released at once, since only the counts matter here.
    auto addPngs = [&](RecordTree& t, int n) {
        for (int i = 0; i < n; ++i) {
            std::vector<CBindingNode*> out;
            m.manager.TypeRoot()->AddRecordToCategories(t.File(t.Root(), "p.png"), out);
            for (CBindingNode* node : out) node->Release();
        }
    };
    // Writes each page as its caption, a colon and its file count, so that one comparison covers
    // the number, order and filling of the pages.
    auto pageCaptions = [&] {
        std::vector<std::string> captions;
        for (const NodeRef& page : png->GetChildNodes())
            captions.push_back(static_cast<CFileVirtualNode*>(page.get())->RawCaption() + ":" +
                               std::to_string(page->Count()));
        return captions;
    };

    // The steps build on each other, with totals of 9999, 10000, 10001 and 25000. The node keeps
    // the first 10000 files itself. At 25000 the first page is full with 10000 and the second
    // holds the remaining 5000.
    struct Step {
        int add;
        int ownFiles;
        std::vector<std::string> pages;
    } steps[] = {
        {9999, 9999, {}},
        {1, 10000, {"10000 - 19999:0"}},  // the 10000th stays; a page opens for the next
        {1, 10000, {"10000 - 19999:1"}},
        {14999, 10000, {"10000 - 19999:10000", "20000 - 29999:5000"}},
    };
    int total = 0;
    for (const Step& s : steps) {
        addPngs(tree, s.add);
        total += s.add;
        SCOPED_TRACE(total);
        EXPECT_EQ(png->OwnFileCount(), s.ownFiles);
        EXPECT_EQ(pageCaptions(), s.pages);
        // The caption counts the files in the pages as well as the node's own.
        EXPECT_EQ(png->GetCaption(), "png (" + std::to_string(total) + ")");
    }

    // Removing the partition keeps the pages; new files fill the last one.
    m.manager.TypeRoot()->RemoveSourceFiles(tree.Root());
    EXPECT_EQ(png->Count(), 0);
    EXPECT_EQ(m.manager.TypeRoot()->Count(), 0);
    RecordTree second;
    addPngs(second, 3);
    // The node and its first page are empty now, yet the three files go to the last page. Emptied
    // places are not filled again.
    EXPECT_EQ(pageCaptions(), (std::vector<std::string>{"10000 - 19999:0", "20000 - 29999:3"}));

    // After clearing, the first page opened is numbered 10000 again.
    m.manager.Clear();
    RecordTree third;
    addPngs(third, 10001);
    const auto pages = pageCaptions();
    // The two older pages are still in the list, so the new one is the third. It holds the one
    // file beyond the first 10000.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages.back(), "10000 - 19999:1");
}

TEST(DateTree, FilesLandInTheBucketOfTheirLocalLastWriteDate) {
    Model m(platform::CivilTime{2026, 3, 0, 15, 10});
    const auto years = m.manager.DateRoot()->GetChildNodes();
    // The years run from 2026 back to 2017, which makes ten.
    ASSERT_EQ(years.size(), 11u) << "ten years and Other";
    EXPECT_EQ(static_cast<CFileVirtualNode*>(years.front().get())->RawCaption(), "2026");
    EXPECT_EQ(years.front()->GetChildNodes().size(), 3u) << "January to the current month";
    EXPECT_EQ(years[1]->GetChildNodes().size(), 12u);

    RecordTree tree;
    // The cases sit on the edges of the buckets. A date later than the current month is put in the
    // newest bucket, and a date before 2017, a zero or a value too large for a date goes to Other.
    struct Case {
        const char* what;
        platform::FileTime lastWrite;
        const char* bucket;
    } cases[] = {
        {"earlier this month", LocalTime(2026, 3, 1, 0, 0, 0), "2026/03 March"},
        {"later this month", LocalTime(2026, 3, 31), "2026/03 March"},
        {"next year", LocalTime(2027, 1, 1), "2026/03 March"},
        {"last second of January", LocalTime(2026, 1, 31, 23, 59, 59), "2026/01 January"},
        {"new year's eve", LocalTime(2025, 12, 31, 23, 59, 59), "2025/12 December"},
        {"first day of the oldest year", LocalTime(2017, 1, 1, 0, 0, 0), "2017/01 January"},
        {"just older than ten years", LocalTime(2016, 12, 31, 23, 59, 59), "Other"},
        {"not recorded", 0, "Other"},
        {"beyond any date", 0x8000000000000000ull, "Other"},
    };
    int files = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBindingNode* bucket = nullptr;
        // The bucket comes back through the pointer with a reference for the caller, released once
        // its path has been compared.
        EXPECT_EQ(m.manager.DateRoot()->AddRecord(tree.File(tree.Root(), "f", c.lastWrite), &bucket), nullptr);
        ASSERT_NE(bucket, nullptr);
        EXPECT_EQ(BucketPath(bucket), c.bucket);
        bucket->Release();
        EXPECT_EQ(m.manager.DateRoot()->Count(), ++files);
    }
    // The first four cases make up this number: three in March, the one from 2027 among them, and
    // one in January.
    EXPECT_EQ(years.front()->Count(), 4) << "the current year counts its months' files";
}
