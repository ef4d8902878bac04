// The about dialog's version and legal notice from a version resource.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/about/AboutDlg.h"
#include "app/about/VersionInfo.h"
#include "tests/app/ModalHarness.h"

namespace fs = std::filesystem;

// The reader is expected to pass over a translation without a notice: "de" under 0407 gives way to
// "en" under 0409. When none has one, the version found (9) still counts and the notice stays
// empty.
TEST(VersionInfo, TakesTheFirstTranslationWithALegalNotice) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded null bytes in the strings. The literals are split after each
    // \0 because digits that follow directly would join the escape: \0 and 0409 in one piece would
    // start with the octal \004.
    const std::string m = VersionResourceMarker();
    struct Case {
        const char* name;
        std::string bytes;  // null: no file at all
        int result;
        std::string version, legal;
    } cases[] = {
        {"no resource", "just some bytes\0here"s, -2, "", ""},
        {"one translation", "junk"s + m + "Translation\0" "0409\0" "ProductVersion\0" "1.2.3\0" "LegalCopyright\0" "(c) us\0\0"s,
         0, "1.2.3", "(c) us"},
        {"first lacks the notice",
         m + "Translation\0" "0407\0" "ProductVersion\0" "de\0" "Translation\0" "0409\0" "ProductVersion\0" "en\0"
             "LegalCopyright\0" "notice\0\0"s,
         0, "en", "notice"},
        {"none has a notice", m + "Translation\0" "0409\0" "ProductVersion\0" "9\0\0"s, 0, "9", ""},
        {"cut short", m + "Translation\0" "0409\0" "ProductVersion"s, 0, "", ""},
    };
    const fs::path file = fs::temp_directory_path() / ("qv-version-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        // The stream is a temporary, so the file is written and closed before the reader opens it.
        std::ofstream(file, std::ios::binary) << c.bytes;
        // Starting from "stale" shows that both strings are overwritten, also when the result is
        // -2.
        std::string version = "stale", legal = "stale";
        EXPECT_EQ(ReadVersionInfo(file.c_str(), &version, &legal), c.result) << c.name;
        EXPECT_EQ(version, c.version) << c.name;
        EXPECT_EQ(legal, c.legal) << c.name;
    }
    fs::remove(file);
    std::string version = "stale", legal = "stale";
    EXPECT_EQ(ReadVersionInfo(nullptr, &version, &legal), -1);
    EXPECT_EQ(version, "");
    EXPECT_EQ(ReadVersionInfo("/nonexistent/quarvelton", &version, &legal), -2);
}

TEST(AboutDlg, ShowsTheVersionTheProgramWasBuiltAs) {
    AboutDlg dialog;
    std::string version, legal;
    bool hasLink = false;
    // The values are copied out while the dialog is open, since the callback itself ends it.
    skintest::RunModal(dialog, [&] {
        version = dialog.Version();
        legal = dialog.LegalNotice();
        hasLink = dialog.SkinItem(AboutDlg::kHomepageLink) != nullptr;
        dialog.EndDialog(1);
    });
    EXPECT_EQ(version, ProgramVersion());
    // Two empty strings would pass the comparison above.
    EXPECT_FALSE(version.empty());
    EXPECT_NE(legal.find("Quarvelton"), std::string::npos);
    EXPECT_TRUE(hasLink);
}
