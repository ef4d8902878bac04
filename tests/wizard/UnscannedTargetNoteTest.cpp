// The results page after a scan of a disk that holds nothing to find: an
// empty disk and one shorter than a sector are not scanned, the user is told
// what is wrong with it, and a quick scan does not go on to a deep one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "carving/RegisterFileSystems.h"
#include "platform/os/BlockDeviceCatalogue.h"
#include "storage/CDiskDevice.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"
#include "tests/wizard/ResultsPageScan.h"
#include "wizard/results/UnscannedTargetText.h"

namespace {

using namespace UiCtrl;

TEST(UnscannedTargetNote, TheResultsPageSaysWhatIsWrongWithAnEmptyOrTinyDisk) {
    RegisterFileSystems();
    qvtest::TempDir dir;
    struct Case {
        const char* name;
        std::size_t bytes;
        int mode;
        std::string told;
    } cases[] = {
        {"empty, quick scan", 0, kModeQuickScan, "The disk is empty: there is nothing on it to scan."},
        {"empty, deep scan", 0, kModeDeepScan, "The disk is empty: there is nothing on it to scan."},
        {"300 bytes, quick scan", 300, kModeQuickScan,
         "The disk is too small to hold a file system: it holds only 300 bytes, so there is nothing on it to scan."},
        {"300 bytes, deep scan", 300, kModeDeepScan,
         "The disk is too small to hold a file system: it holds only 300 bytes, so there is nothing on it to scan."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = dir.path() / ("disk" + std::to_string(c.bytes) + ".img");
        qvtest::WriteFileBytes(image, std::vector<std::uint8_t>(c.bytes, 0x5A));
        qvtest::ScopedEnv images(platform::kDiskImagesVariable, image.string());
        RecoveryGraph graph(wiztest::EngineScanOptions());
        wiztest::ChooseDiskZero(graph, "Card");
        if (HasFatalFailure()) return;

        const std::vector<std::string> told = wiztest::ScanFromResultsPage(graph, c.mode);
        EXPECT_EQ(graph.GetScanMode(), c.mode) << "no other pass followed";
        EXPECT_EQ(told, std::vector<std::string>{c.told});
    }
}

TEST(UnscannedTargetNote, EveryLanguageSaysBothFaults) {
    for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        const std::string text = FormatUnscannedTargets(
            {{TargetSizeFault::kEmpty, 0}, {TargetSizeFault::kNone, 0}, {TargetSizeFault::kTooSmall, 7001}});
        const auto line = text.find('\n');
        ASSERT_NE(line, std::string::npos) << text;
        EXPECT_GT(line, 10u) << text;
        EXPECT_EQ(text.find('\n', line + 1), std::string::npos) << "one line per unscanned target: " << text;
        EXPECT_NE(text.find("7001", line), std::string::npos) << text;
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    EXPECT_EQ(FormatUnscannedTargets({{TargetSizeFault::kNone, 0}}), "");
}

}  // namespace
