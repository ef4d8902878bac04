// Carving in the whole wizard: photos deleted from a FAT32 volume that is
// not mounted lie in free clusters; the deep pass carves them, the result
// browser files them under the JPG extension of its type tree, and the
// recover button writes them back byte for byte from that tree's check
// marks alone.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <map>
#include <set>

#include "browser/model/CFileSelCtrl.h"
#include "browser/model/CFileTypeNode.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "platform/ui/UiThread.h"
#include "tests/support/TempDir.h"
#include "tests/wizard/EndToEndHarness.h"
#include "tests/wizard/EndToEndVolumes.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "tests/wizard/WizardProgramHooks.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/main/CQMTUIDlg.h"

namespace fs = std::filesystem;
using namespace UiCtrl;

namespace {

// A photo of `width` x `height` whose pixels depend on `seed`, as a JPEG.
e2e::Bytes Photo(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * seed) % 256, (y * 3 + seed) % 256, ((x ^ y) + seed * 7) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 92);
    return e2e::Bytes(bytes.begin(), bytes.end());
}

struct PhotoVolume {
    e2e::MadeVolume volume;
    std::vector<e2e::Bytes> photos;
};

// A FAT32 volume from whose folder Photos three JPEGs were deleted.
PhotoVolume MakePhotoVolume() {
    PhotoVolume made;
    made.photos = {Photo(320, 240, 3), Photo(640, 360, 11), Photo(200, 300, 29)};
    qvtest::VolumeRecipe recipe{40000 * 1024, {"mkfs.fat", "-F", "32", "-s", "1"}};
    recipe.fillName = "e2e fat32 carving: three deleted photos, " + e2e::Sha(made.photos[0]) +
                      e2e::Sha(made.photos[1]) + e2e::Sha(made.photos[2]);
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mmd", "mcopy", "mdel"}); !missing.empty()) return missing;
        const std::string img = image.string();
        if (!qvtest::RunTool({"mmd", "-i", img, "::/Photos"}).Ok()) return "mmd failed";
        for (std::size_t i = 0; i < made.photos.size(); ++i) {
            const fs::path src = work / "src.jpg";
            qvtest::WriteFileBytes(src, made.photos[i]);
            const std::string name = "::/Photos/IMG_" + std::to_string(i) + ".jpg";
            if (!qvtest::RunTool({"mcopy", "-i", img, src.string(), name}).Ok()) return "mcopy failed";
        }
        for (std::size_t i = 0; i < made.photos.size(); ++i)
            if (!qvtest::RunTool({"mdel", "-i", img, "::/Photos/IMG_" + std::to_string(i) + ".jpg"}).Ok())
                return "mdel failed";
        return {};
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

TEST(WizardCarving, DeletedPhotosAreCarvedFiledByTypeAndRecoveredByteForByte) {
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
        CQMTUIDlg& dialog = session.Dialog();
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
        for (CFileSystemNode* root : graph.GetRootNodes()) {
            if (root->GetCheckState() != kUnchecked) ToggleCheck(root, 0);
            if (root->GetCheckState() != kUnchecked) ToggleCheck(root, 0);
            ASSERT_EQ(root->GetCheckState(), kUnchecked);
        }
        for (CFileNode* f : carved) ToggleCheck(f, 0);
        RecoveryGraphWnd& page = dialog.ResultsPage();
        if (page.Browser() != nullptr) page.Browser()->UpdateCheckStates();
        rectest::ModalDriver driver(rectest::PickAndConfirm(target.path().string()));
        page.Strip().SendMessage(platform::ui::WM_COMMAND, kStripRecover, 0);
        wiztest::Deliver();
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

}  // namespace
