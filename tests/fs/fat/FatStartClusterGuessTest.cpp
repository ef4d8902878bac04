/*
 * Checks how a FAT32 start cluster that kept just its low 16 bits gets its high half back from the
 * entry's neighbours. A table of sibling lists goes through ReconstructStartCluster, whose answer
 * depends on each sibling's time, start, length and place in the list. A second test covers
 * DosSeconds, which turns creation times into seconds that can be compared. The tests are pure
 * arithmetic and need no volume.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fs/fat/FatStartClusterGuess.h"

namespace {

constexpr std::int64_t kT = 1'000'000;
constexpr std::int64_t kClusterBytes = 4096;
// Fits in 16 bits, so the candidates for the full cluster lie 0x10000 apart: 0x12345, 0x32345,
// 0x52345.
constexpr std::uint32_t kLow = 0x2345;
constexpr std::int64_t kSize = 1'000'000;

// Carries the same time, start and size that the call below passes, so the entry stands in its own
// sibling list.
StartClusterSibling Self() { return {true, false, kT, kLow, kSize}; }
StartClusterSibling Deleted(std::int64_t t, std::uint32_t start, std::int64_t size) { return {true, false, t, start, size}; }
StartClusterSibling Live(std::int64_t t, std::uint32_t start, std::int64_t size) { return {false, false, t, start, size}; }
// A live folder whose chain reaches `extent` bytes from its start cluster on.
StartClusterSibling Folder(std::int64_t t, std::uint32_t start, std::int64_t extent) { return {false, true, t, start, extent}; }

}  // namespace

TEST(FatStartClusterGuess, Cases) {
    struct Case {
        const char* what;
        // Order matters: the same deleted sibling gives 0x32345 after Self() but leaves kLow
        // before it.
        std::vector<StartClusterSibling> siblings;
        // kLow here means no estimate was made. For a lone older neighbour the end decides:
        // 0x31000 plus 0x2000 clusters ends at 0x33000, past 0x32345, so the guess stands; plus
        // 0x100 it ends at 0x31100, short of it.
        std::int64_t expected;
    } cases[] = {
        {"a deleted sibling of the same time after it: past that one's data",
         {Self(), Deleted(kT, 0x30000, 10 * kClusterBytes)}, 0x32345},
        {"a deleted sibling before it in the list is farther than the entry itself",
         {Deleted(kT, 0x30000, 10 * kClusterBytes), Self()}, kLow},
        {"no neighbours", {Self()}, kLow},
        {"older nearer", {Self(), Live(kT - 10, 0x30000, 4096), Live(kT + 50, 0x50000, 4096)}, 0x32345},
        {"newer nearer", {Self(), Live(kT - 100, 0x30000, 4096), Live(kT + 50, 0x50000, 4096)}, 0x52345},
        {"one older neighbour reaching past the guess",
         {Self(), Live(kT - 10, 0x31000, 0x2000 * kClusterBytes)}, 0x32345},
        {"one older neighbour ending before the guess", {Self(), Live(kT - 10, 0x31000, 0x100 * kClusterBytes)}, kLow},
        {"a sibling of 4,194,304,010 bytes is passed over", {Self(), Live(kT - 10, 0x30000, 4'194'304'010)}, kLow},
        {"older neighbours below 64 Ki clusters whose data reaches past it",
         {Self(), Live(kT - 10, 0xFF00, 0x200 * kClusterBytes)}, kLow + 0x10000},
        {"the only neighbour with a high half is a folder whose chain reaches past the guess",
         {Self(), Live(kT - 20, 0x100, 0x1000 * kClusterBytes), Folder(kT - 10, 0x31000, 0x2000 * kClusterBytes)},
         0x32345},
        {"that folder's chain ends before the guess",
         {Self(), Live(kT - 20, 0x100, 0x1000 * kClusterBytes), Folder(kT - 10, 0x31000, kClusterBytes)}, kLow},
        {"a sibling without a time is passed over", {Self(), {false, false, std::nullopt, 0x30000, 4096}}, kLow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReconstructStartCluster(c.siblings, kSize, kLow, kT, kClusterBytes), c.expected) << c.what;
    // A start cluster with its high half is kept whatever the neighbours say.
    const std::vector<StartClusterSibling> any = {Live(kT - 1, 0x50000, 4096)};
    EXPECT_EQ(ReconstructStartCluster(any, kSize, 0x12345, kT, kClusterBytes), 0x12345);
}

TEST(FatStartClusterGuess, CreationTimesOrderAndZeroHasNone) {
    EXPECT_FALSE(DosSeconds(0).has_value());
    // 2020-01-01 and a day later (FILETIME in 100 ns units).
    const std::uint64_t day = 864'000'000'000ULL;
    const std::uint64_t jan2020 = 132'223'104'000'000'000ULL;
    const auto a = DosSeconds(jan2020), b = DosSeconds(jan2020 + day);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(a && b);
    // 864,000,000,000 units of 100 ns are 86,400 seconds. Comparing the difference leaves the
    // epoch open.
    EXPECT_EQ(*b - *a, 86400);
}
