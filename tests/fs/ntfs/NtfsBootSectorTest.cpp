/*
 * Checks which boot sectors are accepted as NTFS and what geometry is read from them. The tests
 * start from one good sector, change single bytes or fields in it, and pass it to
 * IsValidNTFSBootSector and CNTFSDBR::Load, which have to agree. The second test follows the
 * accepted values through the getters, above all the size of a file record.
 */
#include "fs/ntfs/NtfsBootSector.h"

#include "tests/fs/ntfs/NtfsTestRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace ntfstest;

namespace {

// The sector the cases start from; it has to stay valid, or the refusals below would no longer
// show which field caused them.
ByteVec GoodBootSector() {
    ByteVec s(512, 0);
    s[0] = 0xEB; s[1] = 0x52; s[2] = 0x90;
    std::memcpy(&s[3], "NTFS    ", 8);
    Put16(s, 11, 512);
    s[13] = 8;
    s[21] = 0xF8;
    Put64(s, 40, 204799);
    Put64(s, 48, 4);
    Put64(s, 56, 12799);
    // As a signed byte 0xF6 is -10, which means records of 2^10 = 1024 bytes and not a number of
    // clusters.
    s[64] = 0xF6;
    Put64(s, 72, 0x1234567890ABCDEFull);
    s[510] = 0x55; s[511] = 0xAA;
    return s;
}

TEST(NtfsBootSector, AcceptsOnlySectorsThatPassEveryField) {
    struct Case { const char* what; std::function<void(ByteVec&)> change; bool valid; };
    const Case cases[] = {
        {"unchanged", [](ByteVec&) {}, true},
        {"lower-case OEM name", [](ByteVec& s) { std::memcpy(&s[3], "ntfs    ", 8); }, true},
        {"other OEM name", [](ByteVec& s) { std::memcpy(&s[3], "MSDOS5.0", 8); }, false},
        {"4096 bytes per sector", [](ByteVec& s) { Put16(s, 11, 4096); }, true},
        {"0 bytes per sector", [](ByteVec& s) { Put16(s, 11, 0); }, false},
        {"520 bytes per sector", [](ByteVec& s) { Put16(s, 11, 520); }, false},
        {"3 sectors per cluster", [](ByteVec& s) { s[13] = 3; }, false},
        {"0 sectors per cluster", [](ByteVec& s) { s[13] = 0; }, false},
        {"128 sectors per cluster", [](ByteVec& s) { s[13] = 128; }, true},
        {"reserved sectors", [](ByteVec& s) { Put16(s, 14, 1); }, false},
        {"FAT count", [](ByteVec& s) { s[16] = 2; }, false},
        {"root entries", [](ByteVec& s) { s[18] = 1; }, false},
        {"byte 19", [](ByteVec& s) { s[19] = 1; }, false},
        {"byte 20", [](ByteVec& s) { s[20] = 1; }, false},
        {"media descriptor", [](ByteVec& s) { s[21] = 0x12; }, true},
        {"sectors per FAT", [](ByteVec& s) { s[23] = 1; }, false},
        {"32-bit total", [](ByteVec& s) { s[35] = 1; }, false},
        {"no signature", [](ByteVec& s) { s[511] = 0; }, false},
        {"short buffer", [](ByteVec& s) { s.resize(511); }, false},
    };
    for (const auto& c : cases) {
        ByteVec s = GoodBootSector();
        c.change(s);
        EXPECT_EQ(IsValidNTFSBootSector(s), c.valid) << c.what;
        CNTFSDBR dbr;
        EXPECT_EQ(dbr.Load(s), c.valid) << c.what;
        if (!c.valid) {
            // The object is new in each case, so this shows that a refused Load stores no cluster
            // size, not that it clears one from an earlier Load.
            EXPECT_EQ(dbr.GetSectorsPerCluster(), 0) << c.what << ": a refused sector leaves the object zero";
        }
    }
}

TEST(NtfsBootSector, GeometryAndRecordSize) {
    struct Case { std::int8_t clustersPerRecord; std::uint16_t bps; std::uint8_t spc; std::int64_t recordSize; };
    // A negative value is a power of two in bytes, so -12 gives 4096. A positive one counts
    // clusters: 2 * 8 * 512 = 8192. Zero falls back to 1024.
    const Case cases[] = {
        {-10, 512, 8, 1024}, {-12, 4096, 1, 4096}, {0, 512, 8, 1024}, {2, 512, 8, 8192}, {1, 4096, 1, 4096},
        {-128, 512, 8, 0},  // a shift no volume uses gives 0, not undefined behaviour
    };
    for (const auto& c : cases) {
        ByteVec s = GoodBootSector();
        // The cast keeps the bit pattern, so -10 is stored as 0xF6 and has to be read back as
        // signed.
        s[64] = static_cast<std::uint8_t>(c.clustersPerRecord);
        Put16(s, 11, c.bps);
        s[13] = c.spc;
        CNTFSDBR dbr;
        ASSERT_TRUE(dbr.Load(s));
        EXPECT_EQ(dbr.GetFileRecordSize(), c.recordSize) << int(c.clustersPerRecord);
    }
    CNTFSDBR dbr;
    ASSERT_TRUE(dbr.Load(GoodBootSector()));
    EXPECT_EQ(dbr.GetMftLcn(), 4);
    EXPECT_EQ(dbr.GetMftMirrLcn(), 12799);
    EXPECT_EQ(dbr.GetTotalSectors(), 204799);
    EXPECT_EQ(dbr.GetSerialNumber(), 0x1234567890ABCDEFll);
    // The length is passed because the name fills its eight bytes, spaces included, with no
    // terminating zero in the sector.
    EXPECT_EQ(std::string(dbr.GetOemName().data(), 8), "NTFS    ");
}

}  // namespace
