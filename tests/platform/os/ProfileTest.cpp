/*
 * Checks reading and writing of settings files built from [section] headers and key=value lines.
 * The tests put raw bytes on disk, go through the ProfileGet and ProfileWrite functions, and then
 * look at the values and, after most writes, at the raw file. Lookups ignore letter case and hand
 * back the caller's default for what is absent. A write changes its own key and leaves encoding,
 * comments, line ends and other sections as they were.
 */
#include "platform/os/Profile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Puts the mark FF FE first, then the low byte of each unit before the high one. Characters beyond
// 16 bits are already surrogate pairs and need no special case: U+1F600 is D83D DE00 and comes out
// as 3D D8 00 DE.
std::string Utf16LeWithBom(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::size_t Count(const std::string& hay, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

class ProfileFile : public ::testing::Test {
protected:
    qvtest::TempDir dir_;
    // Built from dir_ and so declared after it. The file itself does not exist until a test writes
    // it.
    std::filesystem::path file_ = dir_ / "Config.dat";
};

}  // namespace

TEST_F(ProfileFile, LooksUpKeysIgnoringCaseWithDefaultsWhenAbsent) {
    // The sample mixes the forms the table below looks up: blanks around keys, values and section
    // names, a quoted value, a commented-out key, an empty value and a key given twice.
    qvtest::WriteFileText(file_,
                           "; settings\r\n"
                           "[Register]\r\n"
                           "Language = 3\r\n"
                           "LanguageName=\"Deutsch.dat\"\r\n"
                           ";ShowAd=0\r\n"
                           "Empty=\r\n"
                           "Odd=12abc\r\n"
                           "Neg=-7\r\n"
                           "Language=5\r\n"
                           "[ other ]\r\n"
                           "Language=9\r\n"
                           "[SOFTWARE\\Quarvelton\\Data recovery\\Language]\r\n"
                           "  Language  =  2  \r\n");
    struct Case {
        const char* section;
        const char* key;
        int defInt;
        int expectedInt;
        const char* defText;
        const char* expectedText;
    };
    // A number is read from the start of the value, so 12abc gives 12. For an empty value the two
    // getters differ: ProfileGetInt falls back to the default 42, ProfileGetString returns the
    // empty text and not "def".
    const Case cases[] = {
        {"register", "LANGUAGE", 0, 3, "", "3"},  // first of two equal keys wins
        {"REGISTER", "languagename", 0, 0, "", "Deutsch.dat"},
        {"register", "ShowAd", 1, 1, "d", "d"},   // commented out: absent
        {"register", "Missing", 42, 42, "def", "def"},
        {"register", "Empty", 42, 42, "def", ""},  // present but empty: no number, text is ""
        {"register", "Odd", 0, 12, "", "12abc"},
        {"register", "Neg", 0, -7, "", "-7"},
        {"Other", "language", 0, 9, "", "9"},
        {"software\\quarvelton\\data recovery\\language", "Language", 0, 2, "", "2"},
        {"missing", "Language", -1, -1, "x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ProfileGetInt(file_, c.section, c.key, c.defInt), c.expectedInt);
        EXPECT_EQ(ProfileGetString(file_, c.section, c.key, c.defText), c.expectedText);
    }
    // A missing file acts like a missing key: the default comes back.
    EXPECT_EQ(ProfileGetInt(dir_ / "absent.ini", "register", "Language", 77), 77);
    EXPECT_EQ(ProfileGetString(dir_ / "absent.ini", "register", "LanguageName", "English.dat"), "English.dat");
}

TEST_F(ProfileFile, ReadsUtf8WithBomAndUtf16LeWithBom) {
    const std::u16string text = u"[string]\r\nGreeting=Gr\u00FC\u00DFe \U0001F600\r\nAlreadyRun=Already running\r\n";
    qvtest::WriteFileText(file_, Utf16LeWithBom(text));
    // The result is UTF-8 whatever the file's encoding. The literal is split before the e, which
    // would otherwise be read as one more hex digit of the escape in front of it.
    EXPECT_EQ(ProfileGetString(file_, "String", "greeting"), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");
    EXPECT_EQ(ProfileGetString(file_, "string", "AlreadyRun"), "Already running");

    // The mark must not become part of the first line, or [main] would not be found. The lines end
    // in LF alone here.
    qvtest::WriteFileText(file_, "\xEF\xBB\xBF[main]\npos=16384\n");
    EXPECT_EQ(ProfileGetInt(file_, "main", "pos", 0), 16384);
}

TEST_F(ProfileFile, WritesCreateFileSectionAndKeyAndReplaceInPlace) {
    auto nested = dir_ / "new" / "folder" / "Config.dat";
    // Neither the folders nor the file exist yet; the write makes them all.
    ASSERT_TRUE(ProfileWriteInt(nested, "register", "Language", 2));
    EXPECT_EQ(ProfileGetInt(nested, "register", "Language", 0), 2);

    qvtest::WriteFileText(file_, "; keep me\r\n[register]\r\nLanguage=0\r\n\r\n[main]\r\npos=1\r\n");
    ASSERT_TRUE(ProfileWriteString(file_, "REGISTER", "language", "4"));
    ASSERT_TRUE(ProfileWriteString(file_, "register", "LanguageName", "Spanish.dat"));
    ASSERT_TRUE(ProfileWriteInt(file_, "UserExperience", "ExtendTable", 7));

    std::string raw = qvtest::ReadFileText(file_);
    // The first letter is left out so that Language= and language= both count. LanguageName= does
    // not match, as its equals sign comes later.
    EXPECT_EQ(Count(raw, "anguage="), 1u) << raw;  // replaced, not added twice
    EXPECT_NE(raw.find("; keep me\r\n"), std::string::npos) << raw;
    // Each CR LF also holds one LF, so equal counts mean that no LF stands alone.
    EXPECT_EQ(Count(raw, "\n"), Count(raw, "\r\n")) << "every line keeps CR LF";
    // The new key went into its own section, before [main].
    EXPECT_LT(raw.find("LanguageName=Spanish.dat"), raw.find("[main]")) << raw;
    EXPECT_EQ(ProfileGetInt(file_, "register", "Language", 0), 4);
    EXPECT_EQ(ProfileGetString(file_, "register", "LanguageName"), "Spanish.dat");
    EXPECT_EQ(ProfileGetInt(file_, "main", "pos", 0), 1);
    EXPECT_EQ(ProfileGetInt(file_, "userexperience", "extendtable", 0), 7);

    // Written through a symbolic link, the link stays and its target changes.
    auto link = dir_ / "link.ini";
    std::filesystem::create_symlink(file_, link);
    ASSERT_TRUE(ProfileWriteInt(link, "main", "pos", 99));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ProfileGetInt(file_, "main", "pos", 0), 99);
}

TEST_F(ProfileFile, WriteKeepsUtf16EncodingAndCannotPlantLines) {
    qvtest::WriteFileText(file_, Utf16LeWithBom(u"[Language]\r\nId=1\r\nName=\u65E5\u672C\r\n"));
    ASSERT_TRUE(ProfileWriteInt(file_, "Language", "Id", 3));
    std::string raw = qvtest::ReadFileText(file_);
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(ProfileGetInt(file_, "language", "id", 0), 3);
    // The two characters, stored as 65E5 and 672C, come back as three UTF-8 bytes each, unharmed
    // by the write to the key above them.
    EXPECT_EQ(ProfileGetString(file_, "language", "name"), "\xE6\x97\xA5\xE6\x9C\xAC");

    // A value with line breaks stays one line: it cannot add a section or key.
    ASSERT_TRUE(ProfileWriteString(file_, "Language", "Id", "5\r\n[evil]\r\nx=1"));
    EXPECT_EQ(ProfileGetString(file_, "evil", "x", "absent"), "absent");
    // The number at the start of the value still reads as 5, whatever follows it on the line.
    EXPECT_EQ(ProfileGetInt(file_, "Language", "Id", 0), 5);
}
