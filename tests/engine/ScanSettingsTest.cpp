// Scan settings: defaults, the raw-search switch from the settings file, the
// stop request and the names of rebuilt partitions.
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
    EXPECT_EQ(s.stopRequested.load(), 0);
    EXPECT_EQ(s.maxCarvedFileSize, 200000000);
    ASSERT_EQ(s.selectedTypeIds.size(), 115u);
    for (std::size_t i = 0; i < s.selectedTypeIds.size(); ++i) EXPECT_EQ(s.selectedTypeIds[i], static_cast<int>(i) + 1);
    EXPECT_EQ(s.ntfsCandidateOptionA, 1);
    EXPECT_EQ(s.ntfsCandidateOptionB, 0);
    EXPECT_TRUE(s.partitionLabel.empty());
    EXPECT_EQ(s.partitionDriveLetter, 255);
    EXPECT_EQ(&ScanSettings::Instance(), &ScanSettings::Instance());
}

TEST(ScanSettings, ZeroFillSwitchReachesTheDiskLayerAndIsOnByDefault) {
    EXPECT_TRUE(ScanSettings::GetZeroFillBadSectors());
    ScanSettings::SetZeroFillBadSectors(false);
    EXPECT_FALSE(ScanSettings::GetZeroFillBadSectors());
    ScanSettings::SetZeroFillBadSectors(true);
    EXPECT_TRUE(ScanSettings::GetZeroFillBadSectors());
}

class ScanSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qv-settings-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path Write(const std::string& text) {
        auto p = dir_ / "Config.dat";
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path dir_;
};

TEST_F(ScanSettingsFile, ScanStartTakesRawSearchFromTheFileAndClearsTheStop) {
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
        fs::remove(dir_ / "Config.dat");
        const fs::path file = c.content ? Write(c.content) : dir_ / "Config.dat";
        ScanSettings s;
        s.rawSearch = 7;
        s.stopRequested = 1;  // left over from a stopped scan
        s.PrepareForScan(file);
        EXPECT_EQ(s.rawSearch, c.rawSearch) << c.what;
        EXPECT_EQ(s.stopRequested.load(), 0) << c.what;
    }
}

TEST_F(ScanSettingsFile, DefaultFileIsConfigDatInTheConfigurationFolder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    fs::create_directories(dir_ / "Quarvelton");
    std::ofstream(dir_ / "Quarvelton" / "Config.dat") << "[register]\nScanRaw=0\n";
    ScanSettings s;
    s.PrepareForScan();
    EXPECT_EQ(s.rawSearch, 0);
    if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ScanSettings, RebuiltPartitionNamesFollowTheLabelRecord) {
    struct Case {
        const char* label;
        unsigned char letter;
        const char* fs;
        int n;
        std::string name;
    };
    const Case cases[] = {
        {"", 255, "NTFS", 1, "NTFS 1"},
        {"", 255, "NTFS", 2, "NTFS 2"},
        {"", 0, "NTFS", 2, "NTFS 2"},  // a letter byte of 0 means none
        {"Data", 255, "FAT32", 3, "Data(FAT32 3)"},
        {"Data", 'E', "NTFS", 1, "E:(Data - NTFS 1)"},
        {"", 'E', "NTFS", 4, "E:(NTFS 4)"},
    };
    for (const Case& c : cases) {
        ScanSettings s;
        s.partitionLabel = c.label;
        s.partitionDriveLetter = c.letter;
        EXPECT_EQ(s.FormatRebuiltPartitionName(c.fs, c.n), c.name);
    }
    ScanSettings s;
    s.partitionDriveLetter = 0;
    s.FormatRebuiltPartitionName("NTFS", 1);
    EXPECT_EQ(s.partitionDriveLetter, 255);
    // A long label is cut to the 254 bytes of the name field at a character boundary.
    s.partitionLabel = std::string(252, 'x') + "\xC3\xA9\xC3\xA9";
    const std::string name = s.FormatRebuiltPartitionName("NTFS", 1);
    EXPECT_LE(name.size(), 254u);
    EXPECT_EQ(name, std::string(252, 'x') + "\xC3\xA9");
}

}  // namespace
