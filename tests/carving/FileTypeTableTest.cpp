/*
 * Checks the table that ties type ids to names in both directions: from an id to its short and
 * folder names, and from a file name's extension to an id. The name lookups take a pointer and a
 * length, in a narrow and a wide form that must agree, so small wrappers call them with whole
 * strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "carving/RegisterCarving.h"
#include "carving/types/RawFileTypes.h"
#include "carving/types/RawTypeNameMap.h"
#include "engine/content/FileTypeIdLookup.h"

namespace {

int FromName(const std::string& name) { return RawTypeNameMap::TypeIdFromNameA(name.data(), static_cast<int>(name.size())); }

int FromWideName(const std::u16string& name) {
    return RawTypeNameMap::TypeIdFromNameW(name.data(), static_cast<int>(name.size()));
}

}  // namespace

// An id without a row, such as 116, and one out of range, such as -1, give empty names, not a
// failure.
TEST(FileTypeTable, RowsHoldTheirNames) {
    struct Case {
        int id;
        const char* shortName;
        const char* folder;
    } cases[] = {
        {0, "Raw", "Raw"},
        {35, "JPG", "JPEG Graphics file"},
        {38, "MID", "Musical Instrument Digital Interface file"},
        {76, "ACCDB", "Microsoft ACCDB file"},
        {93, "SITX", "StuffItX file"},
        {112, "NUMBERS", "NUMBERS"},
        {115, "FCPEVENT", "Final Cut Pro Event"},
        {116, "", ""},
        {999, "", ""},
        {-1, "", ""},
        {2000, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RawFileTypes::ShortName(c.id), c.shortName) << c.id;
        EXPECT_EQ(RawFileTypes::FolderName(c.id), c.folder) << c.id;
    }
}

// The name is cut to 8 bytes before the search, so `QVTESTEXTENSION` and `QVTESTEX` share one id.
// A user row has no folder name, which is why FolderOrShortName falls back to the short one.
TEST(FileTypeTable, UserRowsAreHandedOutOnceByNameAndNamedByTheirShortName) {
    const int a = RawFileTypes::FindOrAddUserType("QVTESTEXTENSION");  // kept to 8 bytes
    ASSERT_GE(a, RawFileTypes::kFirstUserId);
    EXPECT_EQ(RawFileTypes::ShortName(a), "QVTESTEX");
    EXPECT_EQ(RawFileTypes::FindOrAddUserType("QVTESTEX"), a);
    const int b = RawFileTypes::FindOrAddUserType("qvother");
    EXPECT_NE(b, a);
    EXPECT_EQ(RawFileTypes::FolderName(b), "");
    EXPECT_EQ(RawFileTypes::FolderOrShortName(b), "qvother");
    EXPECT_EQ(RawFileTypes::FolderOrShortName(35), "JPEG Graphics file");
    EXPECT_EQ(RawFileTypes::FindOrAddUserType(""), -1);
}

// 0 means that no type was found. Only the text after the last dot counts, so `backup.tar.gz`
// gives 31 and `pic.jpg.bak` gives 0. `db.accdb` gives 0 although row 76 is ACCDB, as an extension
// may have at most four characters.
TEST(FileTypeTable, ExtensionToTypeCases) {
    struct Case {
        const char* name;
        int type;
    } cases[] = {
        {"photo.JPG", 35},    {"photo.jpg", 35},  {"photo.JpG", 35}, {"backup.tar.gz", 31},
        {"db.accdb", 0},      {".jpg", 0},        {"ab", 0},         {"a.", 0},
        {"trailing.", 0},     {"song.ogg", 0},    {"raw.cr2", 0},    {"x.raw", 0},
        {"noext", 0},         {"deep.docx", 73},  {"img.tif", 64},   {"a.3ds", 1},
        {"pic.jpg.bak", 0},   {"file.FH11", 29},  {"nef.nef", 77},   {"x.htm", 33},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromName(c.name), c.type) << c.name;
        std::u16string wide;
        for (const char* p = c.name; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
        EXPECT_EQ(FromWideName(wide), c.type) << c.name;
    }
}

TEST(FileTypeTable, ExtractionRefusesMissingPointersAndLongExtensions) {
    char16_t out[4] = {};
    std::uint8_t length = 9;
    EXPECT_EQ(RawTypeNameMap::ExtractFileExtensionA(nullptr, 5, out, &length), 0);
    EXPECT_EQ(RawTypeNameMap::ExtractFileExtensionA("a.jpeg", 6, out, &length), 1);
    EXPECT_EQ(length, 4);
    // Four characters fill `out` and leave no room for a terminator, so the text is read back with
    // its length.
    EXPECT_EQ(std::u16string(out, 4), u"jpeg");
    EXPECT_EQ(RawTypeNameMap::ExtractFileExtensionA("a.jpegx", 7, out, &length), 0);
    // A byte above 0x7F widens as an unsigned value.
    EXPECT_EQ(RawTypeNameMap::ExtractFileExtensionA("ab.\xE9", 4, out, &length), 1);
    EXPECT_EQ(out[0], u'\u00E9');
}

TEST(FileTypeTable, HandedToTheScanAsItsNameLookup) {
    const FileTypeIdLookup lookup = MakeCarvingServices().typeIdFromName;
    const std::u16string wide = u"IMG_0001.JPG";
    EXPECT_EQ(lookup.FromName(wide.data(), static_cast<int>(wide.size())), 35);
    EXPECT_EQ(lookup.FromName("a.tar.gz", 8), 31);
}
