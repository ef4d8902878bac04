// qvscan's --check over a listing: a few checks handed to the pool at a
// time however long the listing (a deep listing may hold a million files),
// each answer set on its own file in the listing's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/CheckPool.h"
#include "engine/scan/StopToken.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/storage/StampedImage.h"
#include "tools/qvscan/CheckListing.h"

using namespace writer_test;

namespace {

TEST(QvscanCheckListing, HandsInAFewChecksAtATimeAndSetsEachAnswerOnItsFile) {
    // 4096-byte clusters (8 sectors) from sector 16.
    CMemoryStorageDevice device(storage_test::StampedBytes(2048));
    TreeMaker tree("FAT32", 16, 8);
    qvscan::Listing listing;
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i) {
        auto file = FakeFile::Make("f" + std::to_string(i), 4096 + i);
        file->state = kStateDeleted;
        file->runs = {{10 + i % 50, 2}};
        ClusterDoubt doubt;
        doubt.guessed = true;
        file->SetClusterDoubt(doubt);
        CFileNode* node = nullptr;
        tree.Add(tree.root(), std::move(file), kChecked, &node);
        listing.emplace_back(node, "f" + std::to_string(i));
    }
    // A pool of no threads runs each check as it is handed in: the answers
    // set when a check runs show how far ahead of them it was handed in.
    CheckPool pool(0);
    int mostAhead = 0;
    int checks = 0;
    const ContentCheckFn check = [&](IContentSource& bytes, const StopToken*) {
        int settled = 0;
        for (const auto& [node, path] : listing) settled += node->GetProperties()->GetClusterDoubt().contentRan ? 1 : 0;
        mostAhead = std::max(mostAhead, checks++ - settled);
        // Whole for an even size, broken at byte 100 for an odd one.
        return bytes.Size() % 2 == 0 ? ContentCheckResult{ContentVerdict::kWhole, "PNG", -1}
                                     : ContentCheckResult{ContentVerdict::kBroken, "JPEG", 100};
    };
    StopToken stop;
    const qvscan::ChecksEnd end = qvscan::CheckListing(listing, device, check, stop, &pool);
    EXPECT_FALSE(end.stopped);
    EXPECT_FALSE(end.diskSilent);
    EXPECT_EQ(checks, kFiles);
    EXPECT_LE(mostAhead, 16) << "the checks were handed in far ahead of their answers";
    for (int i = 0; i < kFiles; ++i) {
        const ClusterDoubt doubt = listing[static_cast<std::size_t>(i)].first->GetProperties()->GetClusterDoubt();
        ASSERT_TRUE(doubt.contentRan) << i;
        EXPECT_EQ(doubt.content.verdict, i % 2 == 0 ? ContentVerdict::kWhole : ContentVerdict::kBroken) << i;
    }
}

}  // namespace
