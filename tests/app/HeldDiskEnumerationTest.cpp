// The disk list while one disk holds a read: the disks that answer are
// listed and that one is waited for, a refresh starts at once, and the
// enumerator's end does not wait for the read. Each case waits for events
// (the lists replaced, the read held or back), never for time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/enum/EnumCollectPartition.h"
#include "carving/RegisterFileSystems.h"
#include "tests/app/HeldDiskSet.h"

namespace {

// Bounds a wait for an event that always comes when the code is right.
constexpr std::chrono::milliseconds kLongest = storage_test::ReadHold::kLongest;

std::vector<std::string> Paths(const DiskList& disks) {
    std::vector<std::string> paths;
    for (const auto& disk : disks) paths.push_back(disk->GetDiskPath());
    return paths;
}

std::vector<std::string> WaitingPaths(const EnumCollectPartition& enumerator) {
    std::vector<std::string> paths;
    for (const WaitingDisk& disk : enumerator.GetWaitingDisks()) paths.push_back(disk.path);
    return paths;
}

// Waits for lists that show while a disk is waited for; their generation.
std::uint64_t WaitShownWhileWaiting(const EnumCollectPartition& enumerator, std::uint64_t after) {
    std::uint64_t generation = after;
    for (;;) {
        const std::uint64_t now = enumerator.WaitForNewLists(generation, kLongest);
        if (now == generation) return now;  // nothing new within the bound: the case fails below
        generation = now;
        if (enumerator.IsListShown() == 1 && !enumerator.GetWaitingDisks().empty()) return generation;
    }
}

enum class HeldBy { kItsOwnRead, kAReadLeftBefore };
enum class Then { kTheDiskAnswers, kARefreshThenTheDiskAnswers, kTheEnumeratorEnds };

struct Case {
    const char* name;
    HeldBy heldBy;
    Then then;
};

const Case kCases[] = {
    {"its own read held, then answered", HeldBy::kItsOwnRead, Then::kTheDiskAnswers},
    {"a read a stopped reader left, then answered", HeldBy::kAReadLeftBefore, Then::kTheDiskAnswers},
    {"a refresh while it waits", HeldBy::kItsOwnRead, Then::kARefreshThenTheDiskAnswers},
    {"a refresh behind a read left before", HeldBy::kAReadLeftBefore, Then::kARefreshThenTheDiskAnswers},
    {"the enumerator ends while it waits", HeldBy::kItsOwnRead, Then::kTheEnumeratorEnds},
    {"the enumerator ends behind a read left before", HeldBy::kAReadLeftBefore, Then::kTheEnumeratorEnds},
};

}  // namespace

TEST(EnumCollectPartition, ADiskThatHoldsAReadHoldsOnlyItself) {
    RegisterFileSystems();
    int number = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        apptest::HeldDiskSet disks("/fake/held-enum-" + std::to_string(number++) + "-", 3, 1);
        if (c.heldBy == HeldBy::kAReadLeftBefore) apptest::LeaveAHeldRead(disks, 1);

        EnumerationOptions options;
        options.disks.provider = &disks;
        options.disks.reportInventory = [](const void*, int) {};
        options.reportUsage = [](int, const std::string&) {};
        options.showListAfter = std::chrono::milliseconds(0);
        auto enumerator = std::make_unique<EnumCollectPartition>(options);
        enumerator->StartEnumThread();

        // The disks that answer are listed; the one holding a read waits.
        std::uint64_t generation = WaitShownWhileWaiting(*enumerator, 0);
        ASSERT_TRUE(disks.WaitHeld());
        // Shown before disk 2 answered maybe: shown again once it has.
        while (enumerator->GetDiskList().size() < 2 && enumerator->IsListShown() == 1) {
            const std::uint64_t now = enumerator->WaitForNewLists(generation, kLongest);
            if (now == generation) break;
            generation = now;
        }
        EXPECT_EQ(enumerator->IsListShown(), 1);
        EXPECT_EQ(enumerator->IsEnumerationDone(), 0) << "disk 1 has not answered";
        EXPECT_EQ(Paths(enumerator->GetDiskList()), (std::vector<std::string>{disks.Path(0), disks.Path(2)}));
        EXPECT_EQ(WaitingPaths(*enumerator), std::vector<std::string>{disks.Path(1)});
        EXPECT_EQ(enumerator->GetLostPartitionList().size(), 2u) << "each disk that answered is offered whole";

        if (c.then == Then::kARefreshThenTheDiskAnswers) {
            // The refresh's own lists come while disk 1 still holds its read.
            enumerator->StartEnumThread();
            const std::uint64_t before = generation;
            generation = WaitShownWhileWaiting(*enumerator, generation);
            EXPECT_NE(generation, before) << "the refresh waited behind the held read";
            while (enumerator->GetDiskList().size() < 2 && enumerator->IsListShown() == 1) {
                const std::uint64_t now = enumerator->WaitForNewLists(generation, kLongest);
                if (now == generation) break;
                generation = now;
            }
            EXPECT_EQ(Paths(enumerator->GetDiskList()), (std::vector<std::string>{disks.Path(0), disks.Path(2)}));
            EXPECT_EQ(WaitingPaths(*enumerator), std::vector<std::string>{disks.Path(1)});
        }

        if (c.then == Then::kTheEnumeratorEnds) {
            // Its end does not wait for the disk: the read is still held after it.
            enumerator.reset();
            EXPECT_GT(disks.HeldNow(), 0) << "the end waited for the held read";
            continue;
        }

        // Once the disk answers, it is listed and the enumeration is done.
        disks.Release();
        ASSERT_TRUE(enumerator->WaitEnumerationDone(static_cast<int>(kLongest.count())));
        EXPECT_EQ(Paths(enumerator->GetDiskList()),
                  (std::vector<std::string>{disks.Path(0), disks.Path(1), disks.Path(2)}));
        EXPECT_TRUE(enumerator->GetWaitingDisks().empty());
        EXPECT_EQ(enumerator->GetLostPartitionList().size(), 3u);
    }
}
