// The file-type filter: categories from the filter file, masks, and the
// extension rules for odd names.
#include <gtest/gtest.h>

#include "app/filter/CRecoveryFilter.h"
#include "tests/app/AppCoreSupport.h"
#include "tests/support/TempDir.h"

using appcore::MakeFolder;
using appcore::MakeNode;

namespace {

// jpg is a photo (iconIndex 0); mp4 only video (4); "dual" both music (3) and
// documents (1); pdf documents. The third category is named otherwise and
// still read; its file types use other element names after the first one.
constexpr const char* kFilterXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<XML>
  <FileCategory iconIndex="0">
    <FileType><Extention>.jpg</Extention><Extention>.PNG</Extention><Other>.ignored</Other></FileType>
  </FileCategory>
  <FileCategory iconIndex="0"><FileType><Extention>.second</Extention></FileType></FileCategory>
  <Category iconIndex="4"><FileType><Extention>.mp4</Extention></FileType></Category>
  <FileCategory iconIndex="3">
    <FileType><Extention>.mp3</Extention></FileType>
    <Kind><Extention>.dual</Extention></Kind>
  </FileCategory>
  <FileCategory iconIndex="1"><FileType><Extention>.pdf</Extention><extention>.dual</extention></FileType></FileCategory>
  <FileCategory iconIndex="7"><FileType><Extention>.nine</Extention></FileType></FileCategory>
</XML>)";

// One row of the Match table. `expected` is Match's own result: 1 keeps the node, 0 filters it
// out. A `name` of nullopt makes a node without a name, which is not the same as an empty one.
struct Case {
    const char* what;
    int mask;
    std::optional<std::string> name;
    std::uint16_t attributes;
    int expected;
};

}  // namespace

TEST(RecoveryFilter, MatchFollowsTheChosenCategoriesAndTheExtensionRules) {
    qvtest::TempDir dir("filter");
    CRecoveryFilter filter(dir.Write("FileFilter.xml", kFilterXml));
    // The mask bits are not the iconIndex values of the XML: index 0 answers to bit 2, index 3 to
    // 4, index 4 to 8 and index 1 to 32, while 64 stands for extensions in no category that was
    // read. So "clip.mp4" passes mask 127 but not mask 2.
    const Case cases[] = {
        {"photo in capitals", 2, "IMG.JPG", 0, 1},
        {"second photo extension, lower-cased from the file", 2, "a.png", 0, 1},
        {"only under video", 2, "clip.mp4", 0, 0},
        {"folder named like a video", 2, "clip.mp4", kAttrFolder, 1},
        {"later category with the same code is ignored", 2, "x.second", 0, 0},
        {"element not named Extention is skipped", 2, "x.ignored", 0, 0},
        {"other: unlisted extension", 64, "notes.xyz", 0, 1},
        {"other: no dot", 64, "README", 0, 1},
        {"other: nothing after the dot", 64, "name.", 0, 1},
        {"other: no name at all", 64, std::nullopt, 0, 1},
        {"other: a listed extension is not other", 64, "a.jpg", 0, 0},
        {"all kinds", 127, "clip.mp4", 0, 1},
        {"no kind chosen filters nothing", 0, "clip.mp4", 0, 1},
        {"dual under music", 4, "x.dual", 0, 1},
        {"dual under documents", 32, "x.dual", 0, 1},
        {"dual not under video", 8, "x.dual", 0, 0},
        {"byte 200 in the extension is other", 64, "x.jp\xC8", 0, 1},
        {"byte 200 is no photo", 2, "x.jp\xC8", 0, 0},
        {"control byte is other", 64, "x.j\x01g", 0, 1},
        {"a category of unknown iconIndex is not read: its extension is other", 64, "a.nine", 0, 1},
        {"the last dot counts", 2, "archive.mp4.jpg", 0, 1},
    };
    // One filter serves all rows, so each SetCategories must replace the former mask. If bits
    // piled up, "x.dual" under mask 8 would still pass through the 4 and 32 of the rows before it.
    for (const Case& c : cases) {
        filter.SetCategories(c.mask);
        appcore::NodePtr node(MakeNode(c.name, 10, c.attributes));
        EXPECT_EQ(filter.Match(node.get()), c.expected) << c.what;
    }
    // A null node gives 0, the opposite of a node that exists but has no properties, which is kept
    // below.
    EXPECT_EQ(filter.Match(nullptr), 0);
    CFileNode bare;  // no properties
    // Set again so that the check does not hang on the mask of the table's last row. With photos
    // alone chosen, the 1 cannot come from the bit for other kinds.
    filter.SetCategories(2);
    EXPECT_EQ(filter.Match(&bare), 1);
}

TEST(RecoveryFilter, CategoryBitsLoadResultsAndAnUnusableFile) {
    qvtest::TempDir dir("filterbits");
    CRecoveryFilter filter(dir.Write("FileFilter.xml", kFilterXml));
    const struct {
        const char* name;
        // GetCategoryBit gives a single bit even where an extension sits in two categories:
        // "x.dual" is listed under music (4) and documents (32) and yields 4. Match on the same
        // name accepts either bit. "a.nine" yields 64 because its category has an iconIndex that
        // is not read.
        int bit;
    } bits[] = {{"a.jpg", 2}, {"a.mp4", 8}, {"a.mp3", 4}, {"a.pdf", 32}, {"a.xyz", 64}, {"a.nine", 64}, {"x.dual", 4}};
    for (const auto& b : bits) {
        appcore::NodePtr node(MakeNode(std::string(b.name)));
        EXPECT_EQ(filter.GetCategoryBit(node.get()), b.bit) << b.name;
    }
    // 0 covers a file that was read but holds no such category. The negative results are kept for
    // files that cannot be used, as the table below shows.
    EXPECT_EQ(filter.LoadFileFilterXml(kCategoryMail), 0) << "no category of that code is no error";
    // The flag starts at 0, and Match does not wait for it: the test above filters without calling
    // SetEnabled at all.
    EXPECT_EQ(filter.IsEnabled(), 0);
    filter.SetEnabled(1);
    EXPECT_EQ(filter.IsEnabled(), 1);

    // A missing, broken or wrongly rooted file leaves the table empty: every
    // extension is "other", so photos keep only folders.
    const struct {
        const char* what;
        const char* text;  // null: no file
        // Expected result of LoadFileFilterXml: -1 when the file is absent or does not parse, -2
        // when it parses but has another root.
        int load;
    } broken[] = {{"missing", nullptr, -1}, {"broken", "<xml><FileCategory>", -1}, {"other root", "<Filters/>", -2}};
    for (const auto& b : broken) {
        const auto file = b.text ? dir.Write(std::string("f-") + b.what + ".xml", b.text) : dir.path() / "none.xml";
        // The constructor takes an unusable file without failing; the reason shows only in the
        // result of an explicit load.
        CRecoveryFilter empty(file);
        EXPECT_EQ(empty.LoadFileFilterXml(kCategoryPhoto), b.load) << b.what;
        empty.SetCategories(2);
        appcore::NodePtr photo(MakeNode(std::string("a.jpg")));
        appcore::NodePtr folder(MakeFolder("dir.jpg"));
        EXPECT_EQ(empty.Match(photo.get()), 0) << b.what;
        EXPECT_EQ(empty.Match(folder.get()), 1) << b.what;
        empty.SetCategories(64);
        EXPECT_EQ(empty.Match(photo.get()), 1) << b.what;
    }
}

TEST(RecoveryFilter, TheShippedFilterFileKnowsTheCommonKinds) {
    // Uses the real file from the source tree, so an edit there that moves one of these extensions
    // to another kind fails here. "a.docx" and "a.pdf" share bit 32, and "a.zip" gets 64 because
    // no category claims it.
    CRecoveryFilter filter(std::filesystem::path(QV_SOURCE_DIR) / "FileFilter.xml");
    const struct {
        const char* name;
        int bit;
    } kinds[] = {{"a.jpg", 2}, {"a.mp3", 4}, {"a.mp4", 8}, {"a.pst", 16}, {"a.docx", 32}, {"a.pdf", 32}, {"a.zip", 64}};
    for (const auto& k : kinds) {
        appcore::NodePtr node(MakeNode(std::string(k.name)));
        EXPECT_EQ(filter.GetCategoryBit(node.get()), k.bit) << k.name;
    }
}
