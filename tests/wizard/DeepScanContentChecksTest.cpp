// The checks of guessed files follow a deep scan as they follow a quick one:
// a FAT32 volume made with mtools (not mounted, so the window's scan of it is
// the deep one) holds deleted photos whose clusters the deep pass only
// guesses; once the scan has ended, every photo's bytes are checked behind
// the listing and its "not checked" mark settles as whole, without a preview
// or a recovery reading it.
#include <gtest/gtest.h>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "platform/ui/PumpingWait.h"
#include "tests/support/TempDir.h"
#include "tests/wizard/EndToEndHarness.h"
#include "tests/wizard/EndToEndVolumes.h"
#include "tests/wizard/PhotoBytes.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/main/CQMTUIDlg.h"

namespace fs = std::filesystem;

namespace {

// Paths inside the volume. Their order pairs each one with the photo of the same index in
// MakePhotoVolume, so both must keep the same length.
const char* const kPhotos[] = {"Holiday/Beach.jpg", "Holiday/Hills.jpg", "Portrait.jpg"};

// Fills a FAT32 image with the photos, then deletes them. A tool that is missing or fails yields a
// reason in words instead, which the test checks as skipReason.
e2e::MadeVolume MakePhotoVolume() {
    std::vector<e2e::Bytes> photos;
    for (int i = 0; i < 3; ++i) photos.push_back(wiztest::Photo(200 + 40 * i, 150, 11 + i));
    e2e::MadeVolume m;
    // One sector per cluster keeps the small image a real FAT32: 40000 * 1024 bytes are 80000
    // sectors, so more than the 65525 clusters FAT32 needs, which two sectors per cluster would
    // not reach.
    qvtest::VolumeRecipe recipe{40000 * 1024, {"mkfs.fat", "-F", "32", "-s", "1"}};
    recipe.fillName = "deep scan content checks: three deleted photos, " + e2e::Sha(photos[0]);
    // Holds photos by reference, so it may only run before this function returns.
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mmd", "mcopy", "mdel"}); !missing.empty()) return missing;
        const std::string img = image.string();
        if (!qvtest::RunTool({"mmd", "-i", img, "::/Holiday"}).Ok()) return "mmd failed";
        for (std::size_t i = 0; i < photos.size(); ++i) {
            const fs::path src = work / "src.bin";
            qvtest::WriteFileBytes(src, photos[i]);
            if (!qvtest::RunTool({"mcopy", "-i", img, src.string(), std::string("::/") + kPhotos[i]}).Ok())
                return "mcopy failed";
        }
        // Deleting starts only after the last copy, or a later mcopy could take the freed
        // clusters. mdel frees the cluster chain but leaves the data and the entry's size, so the
        // file's place must be guessed.
        for (const char* photo : kPhotos)
            if (!qvtest::RunTool({"mdel", "-i", img, std::string("::/") + photo}).Ok()) return "mdel failed";
        return {};
    };
    e2e::TakeImage(recipe, m);
    for (std::size_t i = 0; i < photos.size(); ++i) m.deleted.push_back({kPhotos[i], photos[i]});
    return m;
}

// The found files of that name below the roots, each once.
std::vector<const IFileProperties*> FoundFiles(const std::vector<CFileSystemNode*>& roots, const std::string& name) {
    // Walks the tree with a stack of its own. The roots themselves are not matched, only what lies
    // below them, and the pointers returned belong to the nodes.
    std::vector<const IFileProperties*> found;
    std::vector<const CFileNode*> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        const CFileNode* node = stack.back();
        stack.pop_back();
        for (const CFileNode* c = node->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
            const IFileProperties* p = c->GetProperties();
            if (p != nullptr && !p->IsFolder() && name == p->GetName()) found.push_back(p);
            // Pushed whether it matched or not, so folders and nodes without properties are
            // searched too.
            stack.push_back(c);
        }
    }
    return found;
}

TEST(DeepScanContentChecks, EveryGuessedPhotoOfADeepScanSettlesAsWholeBehindTheListing) {
    const e2e::MadeVolume made = MakePhotoVolume();
    if (!made.skipReason.empty()) GTEST_SKIP() << made.skipReason;
    // Declared before the session, so the folder with the image outlives the window that reads it.
    qvtest::TempDir work;
    const fs::path image = e2e::WriteImage(made, work.path());
    e2e::WizardSession session(image.string());
    ASSERT_TRUE(session.ClickNext());
    ASSERT_TRUE(session.WaitLocationReady());
    ASSERT_NE(session.ClickTile("(*:)"), nullptr);
    ASSERT_TRUE(session.ClickScan());
    RecoveryGraph& graph = session.Graph();
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !graph.GetRootNodes().empty(); }, 60000));
    ASSERT_TRUE(session.WaitScanEnd());
    ASSERT_EQ(graph.GetScanMode(), kModeDeepScan) << "a volume that is not mounted gets the deep pass";

    std::vector<const IFileProperties*> photos;
    for (const char* path : kPhotos) {
        // The listing is searched by bare name: "Holiday/Beach.jpg" is looked up as "Beach.jpg",
        // in whatever folder it was found.
        const std::string name = fs::path(path).filename().string();
        const std::vector<const IFileProperties*> found = FoundFiles(graph.GetRootNodes(), name);
        ASSERT_FALSE(found.empty()) << name << " is not listed";
        for (const IFileProperties* p : found) {
            EXPECT_TRUE(p->GetClusterDoubt().guessed) << name << ": its place is only guessed";
            photos.push_back(p);
        }
    }
    // Reads only the marks, never a photo's bytes, so the check behind the listing has to do the
    // work.
    const auto settled = [&] {
        for (const IFileProperties* p : photos)
            if (!p->GetClusterDoubt().contentRan) return false;
        return true;
    };
    // A timeout does not end the test here: the loop below still names each photo without a whole
    // verdict.
    EXPECT_TRUE(platform::ui::WaitWhilePumping(settled, 60000)) << "a photo's mark never settled";
    for (const IFileProperties* p : photos) {
        EXPECT_EQ(p->GetClusterDoubt().content.verdict, ContentVerdict::kWhole) << p->GetName();
        EXPECT_EQ(p->GetState() & kStateDamaged, 0) << p->GetName();
    }
    // The last mark can settle before the checks have ended, so their end is awaited before the
    // session goes.
    EXPECT_TRUE(platform::ui::WaitWhilePumping([&] { return !graph.ContentChecksRunning(); }, 60000));
}

}  // namespace
