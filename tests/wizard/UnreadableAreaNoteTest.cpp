// The results page after a scan of a disk whose chosen sectors fail with EIO
// as a failing drive answers: the user is told, in the page's language, how
// many sectors did not read, in how many areas, and how many beside them the
// scan stepped over; a disk that reads whole tells nothing. The disk's own
// read path runs over a raw block device whose chosen sectors fail.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "carving/RegisterFileSystems.h"
#include "platform/os/CheckedFormat.h"
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"
#include "tests/storage/FakeDisk.h"
#include "tests/wizard/ResultsPageScan.h"
#include "wizard/results/UnreadableAreaText.h"

namespace {

using namespace UiCtrl;

constexpr std::int64_t kSectors = 8192;
constexpr std::uint32_t kPartitionStart = 2048;

TEST(UnreadableAreaNote, TheResultsPageSaysWhenTheScanMetUnreadableAreas) {
    RegisterFileSystems();
    const std::string format =
        "The scan met unreadable areas on the disk: %lld sectors did not read (%lld areas), and %lld sectors beside "
        "them were not read. Files that lie there may be incomplete; recovering them reads those sectors again.";
    // The quick scans are of an NTFS partition from kPartitionStart on: one
    // that finds nothing goes on to a deep scan of it, which does not try
    // again the sectors the quick one could not read (the boot sector).
    struct Case {
        const char* name;
        int mode;
        std::vector<std::int64_t> bad;
        std::int64_t areas;
    } cases[] = {
        {"deep: one sector", kModeDeepScan, {3000}, 1},
        {"deep: a run and two scattered", kModeDeepScan, {100, 5000, 5001, 5002, 5003, 5004, 5005, 5006, 5007, 7777}, 3},
        {"deep: a disk that reads whole", kModeDeepScan, {}, 0},
        {"quick, then deep: the boot sector and one more", kModeQuickScan, {kPartitionStart, 4000}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_shared<storage_test::FakeDiskState>();
        state->sizeBytes = kSectors * 512;
        state->badSectors.insert(c.bad.begin(), c.bad.end());
        storage_test::FakeDiskProvider provider(state);
        auto disk = std::make_shared<CDiskDevice>(0, &provider);
        RecoveryGraph graph(wiztest::EngineScanOptions());
        PartitionEntry entry;
        entry.device = disk;
        if (c.mode == kModeQuickScan) {
            entry.device = std::make_shared<CBasicPartitionDevice>(disk.get(), kPartitionStart, kSectors - kPartitionStart);
            entry.fileSystemType = FsType::kNtfs;
        }
        entry.label = "Failing disk";
        graph.AddScanPartition(&entry, -1);
        const std::vector<std::string> told = wiztest::ScanFromResultsPage(graph, c.mode);
        // Every bad sector is met once: failed on its own, or stepped over
        // inside a run; a run is one area.
        ASSERT_EQ(graph.GetScanMode(), kModeDeepScan);
        const ReadDamage met = disk->GetReadDamage();
        EXPECT_EQ(met.unreadableSectors + met.skippedSectors, static_cast<std::int64_t>(c.bad.size()));
        EXPECT_EQ(met.unreadableAreas, c.areas);
        if (c.bad.empty()) {
            EXPECT_EQ(told, std::vector<std::string>{});
        } else {
            // Nothing else is told at the end of the deep scan.
            const std::string said = platform::FormatChecked(format, static_cast<long long>(met.unreadableSectors),
                                                             static_cast<long long>(c.areas),
                                                             static_cast<long long>(met.skippedSectors));
            EXPECT_EQ(told, std::vector<std::string>{said});
        }
    }
}

TEST(UnreadableAreaNote, EveryLanguageFillsInTheThreeNumbers) {
    for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
        SCOPED_TRACE(language.file);
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        ReadDamage damage;
        damage.unreadableSectors = 7001;
        damage.unreadableAreas = 7002;
        damage.skippedSectors = 7003;
        const std::string text = FormatUnreadableAreas(damage);
        const auto seven001 = text.find("7001"), seven002 = text.find("7002"), seven003 = text.find("7003");
        EXPECT_TRUE(seven001 < seven002 && seven002 < seven003 && seven003 != std::string::npos) << text;
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    EXPECT_EQ(FormatUnreadableAreas({}), "");
}

}  // namespace
