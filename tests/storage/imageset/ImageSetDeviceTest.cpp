// Compressed disk-image sets read as disks: every compression type over
// several parts gives back the stamped image byte for byte; missing parts,
// short part lists and damaged chunk tables fail cleanly.
#include <gtest/gtest.h>

#include "storage/imageset/CImageFileDeviceWithDecompress.h"
#include "tests/storage/imageset/ImageSetBuilder.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <thread>

namespace {

using namespace imageset_test;
using storage_test::HoldsUnits;
using storage_test::StampedBytes;

// Reads sectors and says whether they are the image's 512-byte units.
bool ReadsAsImage(CImageFileDeviceWithDecompress& dev, std::int64_t first, std::int64_t count) {
    const std::uint32_t s = dev.GetSectorSize();
    // The 0xCD fill makes sectors the device reports as read but never writes fail the comparison.
    Bytes buf(static_cast<std::size_t>(count) * s, 0xCD);
    if (dev.ReadSectors(buf.data(), first, count) != 1) return false;
    // Stamps count 512-byte units, not device sectors. With 4096-byte sectors, sector 250 starts
    // at unit 250 * 8 = 2000, and 12 sectors make 96 units.
    return HoldsUnits(buf.data(), static_cast<std::uint64_t>(first) * (s / 512), static_cast<std::uint64_t>(count) * (s / 512));
}

// Holds only if the read itself succeeds. The buffer starts as 0xCD, so the device must write the
// zeros rather than leave the buffer alone.
bool ReadsAsZeros(CImageFileDeviceWithDecompress& dev, std::int64_t first, std::int64_t count) {
    Bytes buf(static_cast<std::size_t>(count) * dev.GetSectorSize(), 0xCD);
    if (dev.ReadSectors(buf.data(), first, count) != 1) return false;
    return std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(ImageSetDevice, EveryTypeReadsBackTheImageOverSeveralParts) {
    // The numbers in storeRaw index chunks over the whole set: with parts {3, 5}, chunk 6 is the
    // fourth chunk of part 1.
    struct Case {
        int type;
        std::uint32_t sectorSize;
        std::vector<std::int32_t> parts;
        std::set<std::size_t> storeRaw;
    };
    const Case cases[] = {
        {0, 512, {3, 5}, {}},                      // stored
        {kCompressionBzip2, 512, {3, 5}, {}},
        {kCompressionZlib, 512, {2, 1, 5}, {}},
        {kCompressionLzma, 512, {4, 4}, {}},
        {kCompressionZlib, 512, {3, 5}, {1, 6}},   // chunks that were kept uncompressed
        {kCompressionBzip2, 512, {3, 5}, {0, 7}},
        {4, 512, {8}, {}},                         // unknown type: stored
        {kCompressionLzma, 4096, {1, 2}, {}},
        {kCompressionZlib, 4096, {2, 1}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", sector " << c.sectorSize);
        qvtest::TempDir dir;
        std::int64_t chunks = 0;
        for (auto n : c.parts) chunks += n;
        // The image has to be a whole number of chunks. Parts {1, 2} with 4096-byte sectors give 3
        // * 256 * 8 = 6144 stamped units.
        Bytes image = StampedBytes(static_cast<std::uint64_t>(chunks) * 256 * (c.sectorSize / 512));
        SetLayout layout;
        layout.type = c.type;
        layout.sectorSize = c.sectorSize;
        layout.chunksPerPart = c.parts;
        layout.storeRaw = c.storeRaw;
        MakeImageSet(dir.path(), image, layout);

        CImageFileDeviceWithDecompress dev((dir.path() / layout.name).string());
        // Both values are asserted because the reads below derive their ranges and buffer sizes
        // from them.
        ASSERT_EQ(dev.GetSectorCount(), chunks * 256);
        ASSERT_EQ(dev.GetSectorSize(), c.sectorSize);
        EXPECT_EQ(dev.AreAllPartsPresent(), 1);
        // The other tests here read without calling Open, so a read must not depend on it; this
        // one checks that an explicit call succeeds too.
        EXPECT_EQ(dev.Open(), 1);
        EXPECT_TRUE(ReadsAsImage(dev, 0, chunks * 256));         // the whole disk at once
        // Sectors 250 to 261: six from chunk 0, which ends at sector 255, and six from chunk 1.
        EXPECT_TRUE(ReadsAsImage(dev, 250, 12));                 // across a chunk boundary
        if (c.parts.size() > 1) {
            // With parts {3, 5} this starts at 768 - 3 = 765, so three sectors come from part 0
            // and four from part 1. A set of one part has no such boundary.
            EXPECT_TRUE(ReadsAsImage(dev, 256 * c.parts[0] - 3, 7));  // across a part boundary
        }
        EXPECT_TRUE(ReadsAsImage(dev, chunks * 256 - 1, 1));
        EXPECT_TRUE(ReadsAsImage(dev, 0, 1));                    // back to part 0
    }
}

TEST(ImageSetDevice, ReadsPastTheEndAreClippedAndZeroFilled) {
    qvtest::TempDir dir;
    SetLayout layout;
    layout.chunksPerPart = {2};
    Bytes image = StampedBytes(512);
    MakeImageSet(dir.path(), image, layout);
    CImageFileDeviceWithDecompress dev((dir.path() / layout.name).string());
    // Two chunks hold 512 sectors, so the last one is 511.
    const std::int64_t last = dev.GetSectorCount() - 1;

    Bytes buf(4 * 512, 0xCD);
    // A range that starts inside the image may run over its end. Of the four sectors asked for
    // only sector 511 exists, so the read succeeds and the other three are filled with zeros.
    ASSERT_EQ(dev.ReadSectors(buf.data(), last, 4), 1);
    EXPECT_TRUE(HoldsUnits(buf.data(), static_cast<std::uint64_t>(last), 1));
    EXPECT_TRUE(std::all_of(buf.begin() + 512, buf.end(), [](std::uint8_t b) { return b == 0; }));

    // Ranges that start outside the image, or ask for more sectors than it has.
    struct Case {
        std::int64_t first, count;
    };
    // With 512 sectors these are starts at -1 and 513, a count of 513 and a count of -1. The count
    // of 513 is refused even though it starts at sector 0: clipping applies only while the count
    // itself fits the image.
    for (Case c : {Case{-1, 1}, Case{last + 2, 1}, Case{0, last + 2}, Case{3, -1}}) {
        // The buffer has room for at least one sector even when the count is negative, so its
        // first byte can be checked below.
        Bytes big(static_cast<std::size_t>(std::max<std::int64_t>(c.count, 1)) * 512, 0xCD);
        EXPECT_EQ(dev.ReadSectors(big.data(), c.first, c.count), 0) << c.first << "+" << c.count;
        // A refused read leaves the caller's buffer as it was, unlike a clipped one, which
        // zero-fills the rest.
        EXPECT_EQ(big[0], 0xCD);
    }
    // At the very end: 0 sectors read, nothing to deliver, still a valid range.
    EXPECT_EQ(dev.ReadSectors(buf.data(), last + 1, 0), 1);
}

TEST(ImageSetDevice, MissingOrRefusedPartsReadAsZerosAndAreReported) {
    struct Case {
        const char* what;
        std::function<void(const ImageSet&)> damage;
    };
    const Case cases[] = {
        {"part 1 deleted", [](const ImageSet& s) { fs::remove(s.parts[1]); }},
        {"list with one line for two parts",
         [](const ImageSet& s) {
             // The header still says two parts and the file of part 1 is still there, but the list
             // has no line for it, so the part counts as missing.
             std::string text = s.parts[0].filename().string() + "\r\n";
             qvtest::WriteFileBytes(s.list, Bytes(text.begin(), text.end()));
         }},
        {"list line names a part in another folder",
         [](const ImageSet& s) {
             fs::path elsewhere = s.header.parent_path() / "sub";
             fs::create_directory(elsewhere);
             fs::rename(s.parts[1], elsewhere / s.parts[1].filename());
             // The path leads to a file that exists, yet only the file name of a line counts. The
             // part is looked for beside the header, where it no longer is.
             std::string text = s.parts[0].filename().string() + "\r\n" + "sub/../sub/" +
                                s.parts[1].filename().string() + "\r\n";
             qvtest::WriteFileBytes(s.list, Bytes(text.begin(), text.end()));
         }},
        {"part 1 is a FIFO",
         [](const ImageSet& s) {
             // mkfifo fails on an existing path, so the part has to go first. An ordinary blocking
             // open of a FIFO for reading waits for a writer, and none ever comes here, so the
             // device must turn the part down without waiting.
             fs::remove(s.parts[1]);
             // A failed ASSERT returns from this lambda only; the test body goes on.
             ASSERT_EQ(::mkfifo(s.parts[1].c_str(), 0600), 0);
         }},
        {"part 1 is a folder",
         [](const ImageSet& s) {
             fs::remove(s.parts[1]);
             fs::create_directory(s.parts[1]);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir;
        SetLayout layout;
        layout.type = kCompressionBzip2;
        layout.chunksPerPart = {3, 5};
        Bytes image = StampedBytes(8 * 256);
        ImageSet set = MakeImageSet(dir.path(), image, layout);
        // The damage is done before the device is constructed, so the device never sees the intact
        // set.
        c.damage(set);
        CImageFileDeviceWithDecompress dev(set.header.string());
        EXPECT_EQ(dev.AreAllPartsPresent(), 0);
        EXPECT_TRUE(ReadsAsImage(dev, 0, 3 * 256));
        // The read still succeeds; a missing part shows only as zeros and in AreAllPartsPresent.
        EXPECT_TRUE(ReadsAsZeros(dev, 3 * 256, 5 * 256));
        EXPECT_TRUE(ReadsAsImage(dev, 250, 10));  // and part 0 again afterwards
    }
}

TEST(ImageSetDevice, BadChunkEndsLeaveOnlyTheirChunksZero) {
    struct Case {
        const char* what;
        // An entry is the end of its chunk, counted from the start of the part's data, and also
        // the start of the next chunk in the same part. One bad entry can therefore spoil two
        // chunks, but not across a part boundary: chunk 4 starts afresh, so a bad entry 3 costs
        // only chunk 3.
        std::size_t entry;   // chunk end table entry changed
        std::int32_t value;
        // Entry 2 set to 10 lies before the start of chunk 2, which becomes zeros, while chunk 3
        // now starts at 10. Entry 4 set to 0x10000000 puts the start of chunk 5 behind its own
        // end, so both are refused.
        std::vector<std::size_t> zeroChunks;
        std::int64_t garbled = -1;  // a chunk read from the wrong place: not checked
    };
    // Chunks per part {4, 4}: chunks 0-3 in part 0, 4-7 in part 1.
    const Case cases[] = {
        {"negative end", 1, -5, {1, 2}},               // chunk 2 starts at -5 too
        {"decreasing end inside a part", 2, 10, {2}, 3},
        {"end past the part", 3, 0x7FFFFFF0, {3}},
        {"first chunk of a part ending past it", 4, 0x10000000, {4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir;
        SetLayout layout;
        layout.type = kCompressionZlib;
        layout.chunksPerPart = {4, 4};
        ImageSet set = MakeImageSet(dir.path(), StampedBytes(8 * 256), layout);
        Bytes header = ReadBytes(set.header);
        // The table starts at byte 512 with four bytes an entry, so entry 4 is at byte 528.
        PutI32(header, 512 + 4 * c.entry, c.value);
        qvtest::WriteFileBytes(set.header, header);

        CImageFileDeviceWithDecompress dev(set.header.string());
        // Damage to the table does not make a part missing, since the part files are intact.
        EXPECT_EQ(dev.AreAllPartsPresent(), 1);
        // Chunks are read one at a time so that each bad chunk is told apart from its neighbours.
        for (std::int64_t chunk = 0; chunk < 8; ++chunk) {
            if (chunk == c.garbled) continue;
            bool zero = std::count(c.zeroChunks.begin(), c.zeroChunks.end(), chunk) != 0;
            if (zero) {
                EXPECT_TRUE(ReadsAsZeros(dev, chunk * 256, 256)) << "chunk " << chunk;
            } else {
                EXPECT_TRUE(ReadsAsImage(dev, chunk * 256, 256)) << "chunk " << chunk;
            }
        }
    }
}

TEST(ImageSetDevice, HeadersThatDescribeNoSetGiveAnEmptyDevice) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"59 parts", [](Bytes& h) { PutI32(h, 268, 59); }},
        {"negative part count", [](Bytes& h) { PutI32(h, 268, -1); }},
        {"negative chunk total", [](Bytes& h) { PutI32(h, 272, -3); }},
        {"negative chunks in a part", [](Bytes& h) { PutI32(h, 276, -1); }},
        {"header shorter than 512 bytes", [](Bytes& h) { h.resize(300); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir;
        SetLayout layout;
        layout.chunksPerPart = {1};
        // The set is valid until it is damaged, so the changed field or length alone causes the
        // refusal.
        ImageSet set = MakeImageSet(dir.path(), StampedBytes(256), layout);
        Bytes header = ReadBytes(set.header);
        c.damage(header);
        qvtest::WriteFileBytes(set.header, header);
        CImageFileDeviceWithDecompress dev(set.header.string());
        EXPECT_EQ(dev.GetSectorCount(), 0);
        // An empty device still reports a usable sector size of 512.
        EXPECT_EQ(dev.GetSectorSize(), 512u);
        EXPECT_EQ(dev.AreAllPartsPresent(), 0);
        Bytes buf(512);
        EXPECT_EQ(dev.ReadSectors(buf.data(), 0, 1), 0);
    }
    // A header that does not exist gives the same empty device, with no exception from the
    // constructor.
    CImageFileDeviceWithDecompress missing("/nonexistent/folder/disk.img");
    EXPECT_EQ(missing.GetSectorCount(), 0);
    EXPECT_EQ(missing.AreAllPartsPresent(), 0);
}

TEST(ImageSetDevice, ChunksThatNoPartHoldsReadAsZeros) {
    // The table covers 2 of 3 chunks (the total says 3).
    qvtest::TempDir dir;
    SetLayout layout;
    layout.chunksPerPart = {2, 1};
    ImageSet set = MakeImageSet(dir.path(), StampedBytes(3 * 256), layout);
    Bytes header = ReadBytes(set.header);
    // Byte 268 is the part count; the chunk total at byte 272 stays 3, so chunk 2 belongs to no
    // part.
    PutI32(header, 268, 1);  // one part only
    qvtest::WriteFileBytes(set.header, header);
    CImageFileDeviceWithDecompress dev(set.header.string());
    // The disk's size follows the chunk total, not the sum over the parts.
    ASSERT_EQ(dev.GetSectorCount(), 3 * 256);
    Bytes buf(3 * 256 * 512, 0xCD);
    // A single read covers both the held chunks and the one without a part, and must still
    // succeed.
    ASSERT_EQ(dev.ReadSectors(buf.data(), 0, 3 * 256), 1);
    EXPECT_TRUE(HoldsUnits(buf.data(), 0, 2 * 256));
    EXPECT_TRUE(std::all_of(buf.begin() + 2 * 256 * 512, buf.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(ImageSetDevice, ConcurrentReadersGetTheirOwnSectors) {
    qvtest::TempDir dir;
    SetLayout layout;
    layout.type = kCompressionZlib;
    layout.chunksPerPart = {2, 2};
    ImageSet set = MakeImageSet(dir.path(), StampedBytes(4 * 256), layout);
    CImageFileDeviceWithDecompress dev(set.header.string());
    // The reader threads count their failures here together, hence the atomic.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Starts move on by 37 sectors while 40 are read, so ranges overlap and cross chunks.
            // The modulus 984 keeps the last possible range, 983 to 1022, inside the 1024 sectors.
            for (int i = 0; i < 20; ++i)
                if (!ReadsAsImage(dev, (t * 256 + i * 37) % (4 * 256 - 40), 40)) ++bad;
        });
    // The threads use dev and bad by reference, so they must end before either is read for the
    // result or destroyed.
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
