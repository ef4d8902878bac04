// CRW, MRW and X3F: camera-raw files not built on TIFF directories.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "carving/analysers/PhotoAnalysers.h"
#include "engine/search/CRawFileInfo.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/PhotoSamples.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"

using qvtest::Bytes;
using qvtest::CarveSample;

namespace {

// Non-zero filler (no sector ends in zeros, no mark inside).
Bytes Filler(std::size_t n) {
    // Bytes cycle from 0x31 to 0x37, so neither the 0x07 0x28 pair of a CRW entry nor the letters
    // of "SECd" can turn up by chance and end a search early.
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(0x31 + i % 7);
    return b;
}

// Overwrites in place and grows the sample when the piece runs past its end; a gap left by growing
// is zero-filled. Later calls win where pieces overlap, so marks go in after the sectors that hold
// them.
void Put(Bytes& b, std::size_t at, const Bytes& what) {
    if (b.size() < at + what.size()) b.resize(at + what.size());
    std::copy(what.begin(), what.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Four sectors with the heap header over the first 16 bytes, so what a test appends starts at
// sector 4.
Bytes CrwHeader() {
    Bytes b = Filler(4 * 512);
    Put(b, 0, {'I', 'I', 0x1A, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', 2, 0});
    return b;
}

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

}  // namespace

TEST(CrwAnalyser, MatchNeedsTheHeapHeader) {
    struct Case {
        Bytes header;
        int matched;
    } cases[] = {
        {{'I', 'I', 0x1A, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', 2}, 1},
        {{'M', 'M', 0, 0x1A, 0, 0, 'H', 'E', 'A', 'P', 'T', 'I', 'F', 'P', 2}, 1},
        {{'I', 'I', 0x1A, 0, 0, 0, 'H', 'E', 'A', 'P', 'A', 'R', 'C', 'H', 2}, 1},
        // Big-endian header length: bytes 4-5 are not zero.
        {{'M', 'M', 0, 0x1A, 0, 0x1A, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', 2}, 0},
        {{'I', 'I', 0x1A, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', 1}, 0},
        {{'I', 'I', 0x1A, 0, 0, 0, 'H', 'E', 'A', 'P', 'X', 'C', 'D', 'R', 2}, 0},
    };
    for (const Case& c : cases) {
        // The 15 header bytes end with the one at offset 14, which must be 2 to match; the rest of
        // the sector is zeros.
        Bytes sector(512, 0);
        Put(sector, 0, c.header);
        FileCRWAnalyser analyser;
        CRawFileInfo record;
        EXPECT_EQ(analyser.Match(sector, &record), c.matched);
        if (c.matched) {
            EXPECT_EQ(record.GetTypeId(), 18);
        }
    }
}

// The distance from the entry to the end depends on its third byte: with the entry at 2660, 0xA8
// gives 2730, 0xB2 gives 2720 and 0xE4 gives 2710. The straddling entry starts at 2557, leaving
// three bytes in sector 4 and three in sector 5, and the expected size is 3072.
TEST(CrwAnalyser, EndsAfterTheImageInfoEntryOfTheZeroEndedSector) {
    struct Case {
        const char* what;
        std::size_t entryAt;
        std::uint8_t dataSize;
        std::int64_t size;
    } cases[] = {
        {"168 inside", 5 * 512 + 100, 0xA8, 5 * 512 + 100 + 70},
        {"178 inside", 5 * 512 + 100, 0xB2, 5 * 512 + 100 + 60},
        {"228 inside", 5 * 512 + 100, 0xE4, 5 * 512 + 100 + 50},
        // Across the edge into the zero-ended sector: that sector's end.
        {"straddling", 5 * 512 - 3, 0xA8, 6 * 512},
    };
    for (const Case& c : cases) {
        Bytes sample = CrwHeader();
        Put(sample, 4 * 512, Filler(512));  // sector 4 ends in filler
        Put(sample, 5 * 512, Zeros(512));   // sector 5 ends in zeros
        // Written last, since the two sectors put in above would overwrite it.
        Put(sample, c.entryAt, {0x07, 0x28, c.dataSize, 0, 0, 0});
        FileCRWAnalyser analyser;
        // The filler behind the sample keeps the device's end away from the expected size, so a
        // search that ran on would show.
        EXPECT_EQ(CarveSample(analyser, sample, {.after = Filler(8192)}).size, c.size) << c.what;
    }
}

TEST(CrwAnalyser, WithoutAnEntryTheSizeIsFiftyMegabytes) {
    FileCRWAnalyser analyser;
    // The sample is only 2048 bytes long, so the 50 * 1024 * 1024 bytes come from a fixed fallback
    // and are not cut to the data at hand.
    EXPECT_EQ(CarveSample(analyser, CrwHeader()).size, 52428800);
}

TEST(MrwAnalyser, MatchSizesFromTheHeader) {
    Bytes header(512, 0);
    Put(header, 0, {0, 'M', 'R', 'M', 0, 0, 0x20, 0});                 // MRM block of 0x2000
    Put(header, 24, {0x0B, 0xB8, 0x07, 0xD0});                          // 3000 x 2000
    header[32] = 16;                                                    // bits per sample
    FileMRWAnalyser analyser;
    CRawFileInfo record;
    ASSERT_EQ(analyser.Match(header, &record), 1);
    EXPECT_EQ(record.GetTypeId(), 102);
    // 8192 for the block, 3000 * 2000 * 16 / 8 = 12000000 for the pixels and 8 more make 12008200.
    EXPECT_EQ(record.GetSize(), 0x2000 + 12000000 + 8);

    // Fields that would make a negative 32-bit size or a huge one are refused.
    Put(header, 4, {0xFF, 0xFF, 0xFF, 0x00});
    // A new record, because the first still holds its size; a 0 here shows that the refusal stored
    // none.
    CRawFileInfo refused;
    EXPECT_EQ(analyser.Match(header, &refused), 0);
    EXPECT_EQ(refused.GetSize(), 0);
    EXPECT_EQ(analyser.Match(Bytes(20, 0), &refused), 0);  // cut short
}

// The 76 bytes count from the first byte of the mark: 1532 gives 1608, 2760 gives 2836 and 2348
// gives 2424. The first mark fills the last four bytes of sector 2, which does not end in zeros,
// so the sector's ending must not be the only thing that triggers a look.
TEST(X3fAnalyser, EndsSeventySixBytesAfterTheDirectoryMark) {
    struct Case {
        const char* what;
        std::size_t markAt;
        std::int64_t size;
    } cases[] = {
        {"at a sector's end", 3 * 512 - 4, 3 * 512 - 4 + 76},
        {"inside a zero-ended sector", 5 * 512 + 200, 5 * 512 + 200 + 76},
        {"in the sector before a zero-ended one", 4 * 512 + 300, 4 * 512 + 300 + 76},
    };
    for (const Case& c : cases) {
        Bytes sample = Filler(5 * 512);
        Put(sample, 0, {'F', 'O', 'V', 'b', 2, 0, 2, 0});
        // Appends sector 5 as the one zero-ended sector; the mark follows, as in the second case
        // it lies inside it.
        Put(sample, 5 * 512, Zeros(512));
        Put(sample, c.markAt, {'S', 'E', 'C', 'd'});
        FileX3FAnalyser analyser;
        const auto r = CarveSample(analyser, sample, {.after = Filler(8192)});
        EXPECT_EQ(r.typeId, 108) << c.what;
        EXPECT_EQ(r.size, c.size) << c.what;
    }
    // No mark: the size is where the search stopped (here the device's end).
    Bytes noMark = Filler(2 * 512);
    FileX3FAnalyser analyser;
    // Two sectors of sample and two of filler behind it make 2048 bytes.
    EXPECT_EQ(CarveSample(analyser, noMark, {.after = Filler(1024)}).size, 4 * 512);
    // A call without a device or record must answer 0 and not crash.
    EXPECT_EQ(analyser.Analyse(nullptr, nullptr), 0);
}

TEST(RawHeapAnalysers, CameraSamplesAreRecognised) {
    const auto dir = qvtest::SharedFixtures() / "exiftool-samples";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared fixtures at " << dir;
    FileCRWAnalyser crw;
    FileMRWAnalyser mrw;
    FileX3FAnalyser x3f;
    struct Case {
        const char* file;
        IRawFileAnalyser* analyser;
        int typeId;
    } cases[] = {{"CanonRaw.crw", &crw, 18}, {"Minolta.mrw", &mrw, 102}, {"Sigma.x3f", &x3f, 108}};
    for (const Case& c : cases) {
        const Bytes sample = qvtest::ReadFileBytes(dir / c.file);
        // A missing folder skips the test, but a missing or empty file inside it fails here.
        ASSERT_FALSE(sample.empty()) << c.file;
        const auto r = CarveSample(*c.analyser, sample);
        EXPECT_TRUE(r.matched) << c.file;
        EXPECT_EQ(r.typeId, c.typeId) << c.file;
        EXPECT_GT(r.size, 0) << c.file;
    }
}
