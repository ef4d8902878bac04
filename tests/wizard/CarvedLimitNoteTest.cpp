// The results page after a deep scan whose carved files passed the limit: the
// user is told, in the page's language, how many are listed, how many were
// left out and from which sector on; a scan under the limit tells nothing.
// The engine's own deep scan runs over a small image with a picture header
// at the start of every sector.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "carving/RegisterFileSystems.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/wizard/ResultsPageScan.h"
#include "wizard/results/CarvedLimitText.h"

namespace {

using namespace UiCtrl;

constexpr int kSectors = 512;

// A 512-byte picture at the start of each of the image's sectors.
std::shared_ptr<IStorageDevice> PictureOnEverySector() {
    const std::vector<std::uint8_t> bmp = {'B', 'M', 0x00, 0x02, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    std::vector<std::uint8_t> bytes(kSectors * 512, 0);
    for (int s = 0; s < kSectors; ++s) std::copy(bmp.begin(), bmp.end(), bytes.begin() + s * 512);
    return std::make_shared<CMemoryStorageDevice>(std::move(bytes));
}

// The application's limit for one test (the scan's context takes it when the
// scan starts), and the default again afterwards.
struct CarvedFileLimit {
    explicit CarvedFileLimit(std::int64_t limit) { ScanSettings::Instance().maxCarvedFiles = limit; }
    ~CarvedFileLimit() { ScanSettings::Instance().maxCarvedFiles = ScanSettings::kDefaultMaxCarvedFiles; }
};

TEST(CarvedLimitNote, TheResultsPageSaysWhenADeepScanLeftCarvedFilesOut) {
    RegisterFileSystems();
    const std::string limitText =
        "The deep scan reached its limit of files found by their content: 100 are listed, and 412 more, found from "
        "sector 100 on, were left out.";
    struct Case {
        const char* name;
        std::int64_t limit;
        bool said;
        int found;
    } cases[] = {
        {"limit reached: said once", 100, true, 100},
        {"under the limit: nothing said", 1000, false, kSectors},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarvedFileLimit limit(c.limit);
        RecoveryGraph graph(wiztest::EngineScanOptions());
        PartitionEntry entry;
        entry.device = PictureOnEverySector();
        entry.label = "Pictures";
        graph.AddScanPartition(&entry, -1);
        const std::vector<std::string> told = wiztest::ScanFromResultsPage(graph, kModeDeepScan);
        ASSERT_EQ(graph.GetScanMode(), kModeDeepScan);
        EXPECT_EQ(graph.GetFoundFiles(), c.found);
        // Nothing else is asked or told at the end of a deep scan.
        EXPECT_EQ(told, c.said ? std::vector<std::string>{limitText} : std::vector<std::string>{});
    }
}

TEST(CarvedLimitNote, EveryLanguageFillsInTheThreeNumbers) {
    for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        const std::string text = FormatCarvedFileLimits({{7001, 7002, 7003}, {7004, 7005, 7006}});
        const auto seven001 = text.find("7001"), seven002 = text.find("7002"), seven003 = text.find("7003");
        EXPECT_TRUE(seven001 < seven002 && seven002 < seven003 && seven003 < text.find('\n')) << text;
        EXPECT_NE(text.find("7006"), std::string::npos) << text;
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    EXPECT_EQ(FormatCarvedFileLimits({}), "");
}

}  // namespace
