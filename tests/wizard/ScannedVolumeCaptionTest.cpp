// A partition picked from its disk's table is named in the results as a
// partition of its disk (its label, or the words for a local disk, and its
// file system), never as a lost partition: also when a deep pass over it
// finds its file system again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "app/enum/EnumCollectPartition.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/model/SharedTexts.h"
#include "carving/RegisterFileSystems.h"
#include "platform/os/BlockDeviceCatalogue.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"
#include "tests/wizard/ResultsPageScan.h"

namespace {

// 60 MiB is 122880 sectors of 512 bytes. Behind the 2048 sectors left free at the disk's start it
// ends at sector 124928, inside the 131072 sectors of the 64 MiB disk.
constexpr std::uint64_t kVolumeBytes = 60ull << 20;

// The captions of the path tree's top nodes once the scan has ended, and the
// words for a lost partition then.
std::vector<std::string> TopCaptions(RecoveryGraph& graph, int mode, std::string& lostText) {
    std::vector<std::string> captions;
    wiztest::ScanFromResultsPage(graph, mode, [&](UiCtrl::RecoveryGraphWnd&) {
        // Taken before the root is looked at, so a scan that ends without a path tree still hands
        // back the words and yields an empty list of captions.
        lostText = FileSelCtrl::LostPartitionText();
        FileSelCtrl::CSystemRootNode* root = FileSelCtrl::CFileVirtualNodeManager::GetInstance().PathRoot();
        if (root == nullptr) return;
        for (const FileSelCtrl::NodeRef& child : root->GetChildNodes()) captions.push_back(child->GetCaption());
    });
    return captions;
}

// For failure messages only: the captions A and B become "[A] [B] ", so blanks within a caption
// stay visible.
std::string Joined(const std::vector<std::string>& captions) {
    std::string all;
    for (const std::string& c : captions) all += "[" + c + "] ";
    return all;
}

TEST(ScannedVolumeCaption, APickedPartitionIsNamedAsItselfNotAsALostOne) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "sfdisk", "mcopy");
    RegisterFileSystems();
    const qvtest::VolumeRecipe empty{kVolumeBytes, {"mkfs.fat", "-F", "32"}};
    qvtest::VolumeRecipe labelled{kVolumeBytes, {"mkfs.fat", "-F", "32", "-n", "CARD"}};
    labelled.fillName = "one letter";
    // Returns an empty string on success and the reason otherwise. The "::/" prefix is mcopy's
    // name for the root directory of the image given with -i.
    labelled.fill = [](const std::filesystem::path& image, const std::filesystem::path& work) -> std::string {
        const auto letter = work / "letter.txt";
        if (!qvtest::WriteFileBytes(letter, std::vector<std::uint8_t>(3000, 'a'))) return "no letter";
        return qvtest::RunTool({"mcopy", "-i", image.string(), letter.string(), "::/letter.txt"}).Ok() ? ""
                                                                                                        : "mcopy failed";
    };
    struct Case {
        const char* name;
        // Points at the recipes above, which have to outlive the table.
        const qvtest::VolumeRecipe* volume;
        int mode;
    } const cases[] = {
        {"an empty volume without a label", &empty, kModeDeepScan},
        {"a labelled volume with a file", &labelled, kModeDeepScan},
    };
    const wiztest::LanguageFile languages[] = {wiztest::kLanguageFiles[0], wiztest::kLanguageFiles[2]};
    for (const Case& c : cases) {
        const qvtest::DiskRecipe recipe{
            64ull << 20, false, "label: dos\nstart=2048, size=" + std::to_string(kVolumeBytes / 512) + ", type=c\n",
            {*c.volume}};
        const qvtest::MadeImage& disk = qvtest::Disk(recipe);
        ASSERT_TRUE(disk.Ok()) << disk.skipReason;
        // Set before the enumeration and kept until the end of this case, so it also covers the
        // scans in both languages.
        qvtest::ScopedEnv images(platform::kDiskImagesVariable, disk.path.string());
        EnumCollectPartition enumerator;
        enumerator.EnumThread();
        const std::vector<PartitionEntry> rows = enumerator.GetPartitionList();
        // The graph below gets the address of rows[0], so the list must hold that row and outlive
        // each graph made in the language loop.
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].fileSystemType, FsType::kFat32);
        ASSERT_FALSE(rows[0].IsMounted());
        for (const wiztest::LanguageFile& language : languages) {
            SCOPED_TRACE(std::string(c.name) + ", " + language.file);
            // Comes before the scan and before the expected words are loaded, so both sides of the
            // comparison are in the same language.
            ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
            RecoveryGraph graph(wiztest::EngineScanOptions());
            graph.AddScanPartition(&rows[0], 0);
            graph.SetScanChoice(1);  // the target is not mounted
            std::string lostText;
            const std::vector<std::string> captions = TopCaptions(graph, c.mode, lostText);
            // Every string starts with the empty one: without these words the last check would
            // judge captions by their ending alone.
            ASSERT_FALSE(lostText.empty());
            const std::string name = rows[0].label.empty() ? LoadLangString("LocalDisk") : rows[0].label;
            ASSERT_FALSE(name.empty());
            // The volume labelled CARD is expected as "CARD (*:FAT32)".
            const std::string expected = name + " (*:FAT32)";
            // Exactly one: none means the partition got another name, two that it is listed twice.
            EXPECT_EQ(std::count(captions.begin(), captions.end(), expected), 1) << Joined(captions);
            // Both halves must match to fail. The expected caption ends in ":FAT32)", not
            // "(FAT32)", so it passes even if its name began with the words for a lost partition.
            for (const std::string& caption : captions)
                EXPECT_FALSE(caption.ends_with("(FAT32)") && caption.starts_with(lostText))
                    << "the partition itself is named as a lost one: " << Joined(captions);
        }
    }
    // The resource manager is shared by the whole process, so the language would otherwise carry
    // over into later tests.
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

}  // namespace
