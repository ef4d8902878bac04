// The clusters an NTFS volume's $Bitmap gives to files, counted over ranges
// of the volume mkntfs made for the quick-search tests: read in small
// chunks, so ranges cross chunk and byte boundaries; clusters past the
// volume count as in use, and nothing is told of those of a chunk that does
// not read or of a bitmap whose runs leave the volume.
#include "fs/ntfs/NtfsVolumeBitmap.h"
#include "tests/fs/ntfs/NtfsQuickTestVolume.h"
#include "tests/storage/ZeroFillingDevice.h"

#include <gtest/gtest.h>

namespace {

using namespace ntfstest;

// The shared volume with where its clusters lie and its $Bitmap's runs.
struct BitmapVolume {
    explicit BitmapVolume(const QuickVolume& v)
        : vol(v.image), place{0, static_cast<std::uint32_t>(vol.spc), vol.dbr.GetTotalSectors() / vol.spc} {
        ok = vol.ok && ReadNtfsBitmapRuns(vol.device, vol.mft, place, runs);
    }
    Volume vol;
    NtfsVolumePlace place;
    CNTFSRunList runs;
    bool ok = false;
};

TEST(NtfsVolumeBitmap, CountsTheBitsOfAnyRangeAcrossChunks) {
    const QuickVolume& v = SharedQuickVolume();
    if (!v.skipReason.empty()) GTEST_SKIP() << v.skipReason;
    BitmapVolume b(v);
    ASSERT_TRUE(b.ok);
    Volume& vol = b.vol;
    const NtfsVolumePlace& place = b.place;
    const CNTFSRunList& runs = b.runs;
    // The reference: each cluster's bit read on its own.
    const std::int64_t clusterBytes = std::int64_t{vol.spc} * 512;
    auto bit = [&](std::int64_t c) {
        if (c >= place.clusterCount) return 1;
        const std::int64_t lcn = runs.VcnToLcn(c / 8 / clusterBytes);
        return (vol.device.Bytes()[static_cast<std::size_t>(lcn * clusterBytes + c / 8 % clusterBytes)] >> (c % 8)) & 1;
    };
    auto reference = [&](std::int64_t first, std::int64_t count) {
        std::int64_t n = 0;
        for (std::int64_t c = first; c < first + count; ++c) n += bit(c);
        return n;
    };
    // 64-byte chunks: 512 clusters each.
    NtfsVolumeBitmap bitmap(vol.device, vol.mft, place, 64);
    ASSERT_TRUE(bitmap.Loaded());
    const std::int64_t n = place.clusterCount;
    struct Case {
        const char* what;
        std::int64_t first, count;
    };
    const Case cases[] = {
        {"the whole volume", 0, n},
        {"one cluster", 5, 1},
        {"inside one byte", 17, 5},
        {"across a chunk's end", 500, 30},
        {"many chunks from an odd start", 3, n / 2 + 7},
        {"the last clusters and past the volume's end", n - 20, 60},
        {"wholly past the end", n + 100, 8},
        {"nothing", 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bitmap.CountInUse(c.first, c.count), reference(c.first, c.count));
    }
    EXPECT_GT(bitmap.CountInUse(0, n), 0) << "mkntfs's own files are in use";
    EXPECT_LT(bitmap.CountInUse(0, n), n) << "the volume has free clusters";
}

TEST(NtfsVolumeBitmap, ABitmapWhoseRunsLeaveTheVolumeIsNotTheVolumes) {
    const QuickVolume& v = SharedQuickVolume();
    if (!v.skipReason.empty()) GTEST_SKIP() << v.skipReason;
    BitmapVolume b(v);
    ASSERT_TRUE(b.ok);
    // The same record read for a volume that ends where the bitmap starts.
    const std::int64_t start = b.runs.VcnToLcn(0);
    ASSERT_GT(start, 0);
    NtfsVolumeBitmap bitmap(b.vol.device, b.vol.mft, {0, b.place.sectorsPerCluster, start}, 64);
    EXPECT_FALSE(bitmap.Loaded());
    EXPECT_FALSE(bitmap.CountInUse(0, 8).has_value());
}

TEST(NtfsVolumeBitmap, AChunkThatDoesNotReadCannotTell) {
    const QuickVolume& v = SharedQuickVolume();
    if (!v.skipReason.empty()) GTEST_SKIP() << v.skipReason;
    BitmapVolume b(v);
    ASSERT_TRUE(b.ok);
    const std::int64_t bad = b.runs.VcnToLcn(0) * b.vol.spc;
    // The bitmap's first cluster does not read: its chunk of 64 bytes is
    // unknown, and so is a count over any cluster it speaks of. A failing
    // disk answers an ordinary read with zeros there ("free"): only a strict
    // read tells.
    b.vol.device.SetUnreadable(bad, b.vol.spc);
    storage_test::ZeroFillingDevice zeroFilling(v.image);
    for (std::int64_t s = bad; s < bad + b.vol.spc; ++s) zeroFilling.SetBad(s);
    struct Case {
        const char* what;
        IStorageDevice& device;
    };
    const Case cases[] = {{"a read that fails", b.vol.device}, {"a disk that answers with zeros", zeroFilling}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NtfsVolumeBitmap bitmap(c.device, b.vol.mft, b.place, 64);
        ASSERT_TRUE(bitmap.Loaded());
        EXPECT_FALSE(bitmap.CountInUse(0, 512).has_value());
        EXPECT_FALSE(bitmap.CountInUse(100, 50).has_value());
    }
}

}  // namespace
