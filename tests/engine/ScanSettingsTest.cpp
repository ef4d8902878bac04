// Scan settings: defaults, the raw-search switch and the read-ahead start from
// the settings files, the context a scan is given, and the names of rebuilt
// partitions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/ScanSettings.h"

namespace {

namespace fs = std::filesystem;

TEST(ScanSettings, DefaultsAreTheDocumentedOnes) {
    ScanSettings s;
    EXPECT_EQ(s.analyseBootSectors, 1);
    EXPECT_EQ(s.rawSearch, 1);
    EXPECT_EQ(s.readAheadStartSector, 0);
    EXPECT_EQ(s.maxCarvedFileSize, 200000000);
    ASSERT_EQ(s.selectedTypeIds.size(), 115u);
    // The IDs run from 1 to 115 without gaps, so index 0 holds ID 1 and index 114 holds ID 115.
    for (std::size_t i = 0; i < s.selectedTypeIds.size(); ++i) EXPECT_EQ(s.selectedTypeIds[i], static_cast<int>(i) + 1);
    EXPECT_EQ(s.ntfsCandidateOptionA, 1);
    EXPECT_EQ(s.ntfsCandidateOptionB, 0);
    EXPECT_TRUE(s.partitionLabel.empty());
    EXPECT_EQ(s.partitionDriveLetter, 255);
    EXPECT_EQ(&ScanSettings::Instance(), &ScanSettings::Instance());
}

class ScanSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test processes that run side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("qv-settings-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path Write(const std::string& text) {
        auto p = dir_ / "Config.dat";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path dir_;
};

TEST_F(ScanSettingsFile, ScanStartTakesRawSearchFromTheFile) {
    struct Case {
        const char* what;
        const char* content;  // null: no file
        int rawSearch;
    };
    const Case cases[] = {
        {"no file", nullptr, 1},
        {"no key", "[register]\nLanguage=2\n", 1},
        {"key 0", "[register]\nScanRaw=0\n", 0},
        {"key in another section", "[other]\nScanRaw=0\n", 1},
        {"key 1 in other case", "[REGISTER]\nscanraw=1\n", 1},
    };
    for (const Case& c : cases) {
        // Clears what the previous case wrote; otherwise a case without a file would read old
        // content. Removing a file that isn't there is no error.
        fs::remove(dir_ / "Config.dat");
        const fs::path file = c.content ? Write(c.content) : dir_ / "Config.dat";
        ScanSettings s;
        // Neither 0 nor 1, so the result must come from PrepareForScan. This shows that a missing
        // file or key sets 1 again and doesn't keep the old value.
        s.rawSearch = 7;
        // The second path names a file that doesn't exist, which keeps the machine's own settings
        // out of the test.
        s.PrepareForScan(file, dir_ / "no-config.ini");
        EXPECT_EQ(s.rawSearch, c.rawSearch) << c.what;
    }
}

TEST_F(ScanSettingsFile, DefaultFileIsConfigDatInTheConfigurationFolder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may make the pointer from getenv invalid. Afterwards `old` only
    // serves to tell an unset variable from an empty one.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    fs::create_directories(dir_ / "Quarvelton");
    std::ofstream(dir_ / "Quarvelton" / "Config.dat") << "[register]\nScanRaw=0\n";
    ScanSettings s;
    s.PrepareForScan();
    EXPECT_EQ(s.rawSearch, 0);
    if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ScanSettingsFile, ReadAheadStartComesFromTheSystemSettingsFile) {
    const fs::path file = dir_ / "config.ini";
    EXPECT_EQ(ScanSettings::ReadReadAheadStart(file), 0) << "no file";
    struct Case {
        const char* text;
        std::int64_t sector;
    };
    // Section and key match in either case, and spaces around the equals sign and a leading plus
    // are accepted. Negative or non-numeric text gives 0, the same as no key. 8589934592 is 2^33,
    // so the sector must be read as 64 bits.
    const Case cases[] = {
        {"[main]\npos=16384\n", 16384}, {"[main]\npos = 8589934592\n", 8589934592LL},
        {"[main]\npos=-5\n", 0},        {"[main]\npos=abc\n", 0},
        {"[other]\npos=7\n", 0},        {"[MAIN]\nPOS=+12\n", 12},
    };
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(ScanSettings::ReadReadAheadStart(file), c.sector) << c.text;
    }
    // The scan start takes it into the settings, and from there the context.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[main]\npos=4096\n";
    ScanSettings s;
    s.PrepareForScan(dir_ / "Config.dat", file);
    EXPECT_EQ(s.readAheadStartSector, 4096);
    EXPECT_EQ(s.MakeScanContext().limits.readAheadStartSector, 4096);
}

TEST(ScanSettings, EachContextCarriesTheChoicesAndItsOwnStopAndCounters) {
    ScanSettings s;
    s.maxCarvedFileSize = 1234;
    s.maxCarvedFiles = 56;
    s.rawSearch = 0;
    s.checkFatEntryTimes = 0;
    s.selectedTypeIds = {3, 35};
    // Takes the settings as they stand at this call. The date switch was not touched above and so
    // shows its default next to the time switch that was turned off.
    const ScanContext first = s.MakeScanContext();
    EXPECT_EQ(first.limits.maxCarvedFileSize, 1234);
    EXPECT_EQ(first.limits.maxCarvedFiles, 56);
    EXPECT_FALSE(first.switches.rawSearch);
    EXPECT_TRUE(first.switches.checkFatEntryDates);
    EXPECT_FALSE(first.switches.checkFatEntryTimes);
    EXPECT_EQ(first.switches.selectedTypeIds, (std::vector<int>{3, 35}));
    // The context is const, but its stop and naming objects are reached through pointers and can
    // still change. If two contexts shared them, the checks on the second one would fail.
    first.stop->RequestStop();
    first.naming->NextLostFolderNumber();
    const ScanContext second = s.MakeScanContext();
    EXPECT_FALSE(second.IsStopped()) << "a stopped scan does not stop the next";
    EXPECT_EQ(second.naming->NextLostFolderNumber(), 0) << "each scan numbers its names from the start";
    // Rebuilt partitions count from 1, unlike lost folders, which count from 0.
    EXPECT_EQ(second.naming->NextRebuiltPartitionNumber(), 1);
}

TEST(ScanNaming, RebuiltPartitionNamesFollowTheLabelRecord) {
    struct Case {
        const char* label;
        unsigned char letter;
        const char* fs;
        int n;
        std::string name;
    };
    // The file system and number always appear. A label puts them in brackets, and a drive letter
    // moves the label inside the brackets too, with a dash between. Both 0 and 255 stand for no
    // letter.
    const Case cases[] = {
        {"", 255, "NTFS", 1, "NTFS 1"},
        {"", 255, "NTFS", 2, "NTFS 2"},
        {"", 0, "NTFS", 2, "NTFS 2"},  // a letter byte of 0 means none
        {"Data", 255, "FAT32", 3, "Data(FAT32 3)"},
        {"Data", 'E', "NTFS", 1, "E:(Data - NTFS 1)"},
        {"", 'E', "NTFS", 4, "E:(NTFS 4)"},
    };
    for (const Case& c : cases) {
        const ScanNaming naming(c.label, c.letter);
        EXPECT_EQ(naming.FormatRebuiltPartitionName(c.fs, c.n), c.name);
    }
    // A long label is cut to the 254 bytes of the name field at a character boundary.
    const ScanNaming naming(std::string(252, 'x') + "\xC3\xA9\xC3\xA9", ScanNaming::kNoDriveLetter);
    // The label alone is 256 bytes. The first accented letter ends exactly at byte 254 and stays,
    // the second is dropped, and no room is left for the "(NTFS 1)" part.
    const std::string name = naming.FormatRebuiltPartitionName("NTFS", 1);
    EXPECT_LE(name.size(), 254u);
    EXPECT_EQ(name, std::string(252, 'x') + "\xC3\xA9");
}

}  // namespace
