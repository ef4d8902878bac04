// Carving in the whole wizard: photos of a FAT32 volume that was then
// quick-formatted lie in free clusters that no folder names any more (the
// new root replaced the one that held them); the deep pass carves them, the result
// browser files them under the JPG extension of its type tree, and the
// recover button writes them back byte for byte from that tree's check
// marks alone. And a disk without partitions holding one file of every
// carved format: its lost-partition tile's deep pass finds them all, and
// everything the type tree holds, recovered, gives each back.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <map>
#include <set>

#include "app/ResourceManager.h"
#include "browser/control/CFileSelCtrl.h"
#include "browser/model/CFileTypeNode.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "platform/ui/UiThread.h"
#include "tests/support/CarvingSamples.h"
#include "tests/support/TempDir.h"
#include "tests/wizard/EndToEndHarness.h"
#include "tests/wizard/EndToEndVolumes.h"
#include "tests/wizard/PhotoBytes.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "tests/wizard/WizardProgramHooks.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/main/CQMTUIDlg.h"

namespace fs = std::filesystem;
using namespace UiCtrl;

namespace {

using wiztest::Photo;

struct PhotoVolume {
    e2e::MadeVolume volume;
    std::vector<e2e::Bytes> photos;
};

// A FAT32 volume quick-formatted over three JPEGs of its root folder. (Photos
// whose folder survives come back from the rebuilt folder, and are not carved
// a second time.)
PhotoVolume MakePhotoVolume() {
    PhotoVolume made;
    made.photos = {Photo(320, 240, 3), Photo(640, 360, 11), Photo(200, 300, 29)};
    const std::vector<std::string> format = {"mkfs.fat", "-F", "32", "-s", "1"};
    qvtest::VolumeRecipe recipe{40000 * 1024, format};
    recipe.fillName = "e2e fat32 carving: three photos under a quick format, " + e2e::Sha(made.photos[0]) +
                      e2e::Sha(made.photos[1]) + e2e::Sha(made.photos[2]);
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mcopy"}); !missing.empty()) return missing;
        const std::string img = image.string();
        for (std::size_t i = 0; i < made.photos.size(); ++i) {
            const fs::path src = work / "src.jpg";
            qvtest::WriteFileBytes(src, made.photos[i]);
            const std::string name = "::/IMG_" + std::to_string(i) + ".jpg";
            if (!qvtest::RunTool({"mcopy", "-i", img, src.string(), name}).Ok()) return "mcopy failed";
        }
        std::vector<std::string> again = format;
        again.push_back(img);
        return qvtest::RunTool(again).Ok() ? std::string() : "mkfs.fat failed";
    };
    e2e::TakeImage(recipe, made.volume);
    return made;
}

bool IsCarvedName(const std::string& name) { return name.rfind("Plenmoreth_", 0) == 0; }

// The carved files the type tree files under the JPG extension of its
// graphics category (the model lock is taken off the user-interface thread).
std::vector<CFileNode*> CarvedJpegsOfTheTypeTree() {
    std::vector<CFileNode*> carved;
    FileSelCtrl::CFileVirtualNodeManager& manager = FileSelCtrl::CFileVirtualNodeManager::GetInstance();
    platform::ui::RunOffUiThread([&] {
        std::lock_guard lock(manager.Lock());
        FileSelCtrl::CFileTypeNode* root = manager.TypeRoot();
        if (root == nullptr) return;
        for (const auto& category : root->GetChildNodes()) {
            auto* typed = dynamic_cast<FileSelCtrl::CFileTypeNode*>(category.get());
            if (typed == nullptr || typed->Category() != FileSelCtrl::kCategoryGraphics) continue;
            FileSelCtrl::CFileTypeNode* jpg = typed->ExtensionNode("jpg");
            if (jpg == nullptr) continue;
            std::vector<CFileNode*> files;
            jpg->CollectFiles(files);
            for (CFileNode* f : files)
                if (f != nullptr && f->GetProperties() != nullptr && IsCarvedName(f->GetProperties()->GetName()))
                    carved.push_back(f);
        }
    });
    return carved;
}

// Every file the type tree files, once, whatever its category.
std::vector<CFileNode*> FilesOfTheTypeTree() {
    std::set<CFileNode*> files;
    FileSelCtrl::CFileVirtualNodeManager& manager = FileSelCtrl::CFileVirtualNodeManager::GetInstance();
    platform::ui::RunOffUiThread([&] {
        std::lock_guard lock(manager.Lock());
        std::vector<FileSelCtrl::CBindingNode*> work;
        if (manager.TypeRoot() != nullptr) work.push_back(manager.TypeRoot());
        while (!work.empty()) {
            FileSelCtrl::CBindingNode* node = work.back();
            work.pop_back();
            std::vector<CFileNode*> collected;
            node->CollectFiles(collected);
            files.insert(collected.begin(), collected.end());
            for (const auto& child : node->GetChildNodes()) work.push_back(child.get());
        }
    });
    files.erase(nullptr);
    return {files.begin(), files.end()};
}

// Unchecks every result root, checks `files` and presses the recover button;
// the target dialog picks `target`.
void RecoverOnly(e2e::WizardSession& session, const std::vector<CFileNode*>& files, const fs::path& target) {
    for (CFileSystemNode* root : session.Graph().GetRootNodes()) {
        if (root->GetCheckState() != kUnchecked) ToggleCheck(root, 0);
        if (root->GetCheckState() != kUnchecked) ToggleCheck(root, 0);
        ASSERT_EQ(root->GetCheckState(), kUnchecked);
    }
    for (CFileNode* f : files) ToggleCheck(f, 0);
    RecoveryGraphWnd& page = session.Dialog().ResultsPage();
    if (page.Browser() != nullptr) page.Browser()->UpdateCheckStates();
    rectest::ModalDriver driver(rectest::PickAndConfirm(target.string()));
    page.Strip().SendMessage(platform::ui::WM_COMMAND, kStripRecover, 0);
    wiztest::Deliver();
}

TEST(WizardCarving, FormattedOverPhotosAreCarvedFiledByTypeAndRecoveredByteForByte) {
    const PhotoVolume made = MakePhotoVolume();
    if (!made.volume.skipReason.empty()) GTEST_SKIP() << made.volume.skipReason;
    qvtest::TempDir work;
    const fs::path image = e2e::WriteImage(made.volume, work.path());
    e2e::WizardProgramHooks programHooks;

    rectest::AnsweringPrompts prompts;
    rectest::RecordingShell shell;
    qvtest::TempDir target;
    std::multiset<std::int64_t> carvedSizes;
    {
        e2e::WizardSession session(image.string());
        RecoveryGraph& graph = session.Graph();
        ASSERT_TRUE(session.ClickNext());
        ASSERT_TRUE(session.WaitLocationReady());
        ASSERT_NE(session.ClickTile("(*:)"), nullptr) << "no tile for the image's volume";
        ASSERT_TRUE(session.ClickScan());
        ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !graph.GetRootNodes().empty(); }, 60000));
        ASSERT_TRUE(session.WaitScanEnd());
        ASSERT_EQ(graph.GetScanMode(), kModeDeepScan);

        // Filed by type: each photo once, with its own length.
        const std::vector<CFileNode*> carved = CarvedJpegsOfTheTypeTree();
        for (CFileNode* f : carved) carvedSizes.insert(f->GetProperties()->GetFileSize());
        std::multiset<std::int64_t> photoSizes;
        for (const e2e::Bytes& p : made.photos) photoSizes.insert(static_cast<std::int64_t>(p.size()));
        ASSERT_EQ(carvedSizes, photoSizes);

        // Only the carved files checked, through the type tree's records.
        RecoverOnly(session, carved, target.path());
    }
    std::string told;
    for (const std::string& t : prompts.texts) told += t + "\n";
    EXPECT_EQ(programHooks.recovered, platform::ui::IDOK) << "told:\n" << told;

    // Everything written is a carved photo, each photo once.
    std::multiset<std::string> written, expected;
    for (const e2e::Bytes& p : made.photos) expected.insert(e2e::Sha(p));
    for (const auto& entry : fs::recursive_directory_iterator(target.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_TRUE(IsCarvedName(entry.path().filename().string())) << entry.path();
        written.insert(e2e::Sha(qvtest::ReadFileBytes(entry.path())));
    }
    EXPECT_EQ(written, expected);
}

TEST(WizardCarving, EveryFormatOnADiskWithoutPartitionsComesBackFromTheTypeTree) {
    qvtest::TempDir work;
    // A disk without partitions gets a tile whatever its size.
    const qvtest::CarvingImage image = qvtest::MakeCarvingImage(work.path(), (204800 + 20480) * 512);
    if (image.path.empty()) GTEST_SKIP() << "no sample could be made";
    e2e::WizardProgramHooks programHooks;
    rectest::AnsweringPrompts prompts;
    rectest::RecordingShell shell;
    qvtest::TempDir target;
    {
        e2e::WizardSession session(image.path.string());
        RecoveryGraph& graph = session.Graph();
        ASSERT_TRUE(session.ClickNext());
        ASSERT_TRUE(session.WaitLocationReady());
        ASSERT_NE(session.ClickTile(LoadLangString("WholeDiskDesc")), nullptr) << "no tile for the disk";
        ASSERT_TRUE(session.ClickScan());
        ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !graph.GetRootNodes().empty(); }, 60000));
        ASSERT_TRUE(session.WaitScanEnd());
        ASSERT_EQ(graph.GetScanMode(), kModeDeepScan);
        const std::vector<CFileNode*> files = FilesOfTheTypeTree();
        ASSERT_EQ(files.size(), image.rows.size());
        RecoverOnly(session, files, target.path());
    }
    std::string told;
    for (const std::string& t : prompts.texts) told += t + "\n";
    EXPECT_EQ(programHooks.recovered, platform::ui::IDOK) << "told:\n" << told;
    qvtest::ExpectEverySampleRecovered(image, target.path());
}

}  // namespace
