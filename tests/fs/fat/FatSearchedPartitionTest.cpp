// The FAT candidate partition: its saved record after the common one, its
// kind, and the queries it forwards to the search that made it.
#include "fs/fat/CFATSearchedPartitionInfo.h"

#include "engine/CMemoryRSData.h"
#include "engine/CRSException.h"

#include <gtest/gtest.h>

TEST(FatSearchedPartition, SavedRecordRoundTripsAndEndsEarlyOnShortData) {
    CFATSearchedPartitionInfo a(4096);
    a.SetType(FsType::kFat32);
    a.SetSectorsPerCluster(8);
    a.SetClusterBaseSector(0x123456789);
    a.SetStartSector(2048);
    a.SetTotalSectors(1 << 30);
    a.SetReservedSectors(0xBEEF);
    a.SetSectorsPerFAT(0x01020304);
    a.SetClusterCount(0x0FFFFFF0);
    a.SetRootLocation(0x80000002);
    a.AddFlags(CFATSearchedPartitionInfo::kFat32Boot);
    a.AddFlags(CFATSearchedPartitionInfo::kFirstCopy | CFATSearchedPartitionInfo::kSecondCopyLoadable);
    a.evidenceScore = 95;
    CMemoryRSData stream;
    a.Save(&stream);
    ASSERT_EQ(stream.Bytes().size(), CSearchedPartitionInfo::kRecordSize + CFATSearchedPartitionInfo::kOwnRecordSize);

    CFATSearchedPartitionInfo b;
    stream.Rewind();
    b.Load(&stream);
    EXPECT_EQ(b.GetKind(), SearchKind::kFat);
    EXPECT_EQ(b.GetType(), FsType::kFat32);
    EXPECT_EQ(b.GetBytesPerSector(), 4096);
    EXPECT_EQ(b.GetClusterBaseSector(), 0x123456789);
    EXPECT_EQ(b.GetStartSector(), 2048);
    EXPECT_EQ(b.GetReservedSectors(), 0xBEEF);
    EXPECT_EQ(b.GetSectorsPerFAT(), 0x01020304u);
    EXPECT_EQ(b.GetClusterCount(), 0x0FFFFFF0u);
    EXPECT_EQ(b.GetRootLocation(), 0x80000002u);
    EXPECT_EQ(b.GetFlags(), 0x244u);
    EXPECT_EQ(b.evidenceScore, 95);
    EXPECT_EQ(b.ResolveFile(nullptr), 0);  // no owning search

    // A record cut inside the FAT fields is a malformed stream.
    std::vector<std::uint8_t> cut(stream.Bytes().begin(), stream.Bytes().end() - 3);
    CMemoryRSData shortStream(cut);
    CFATSearchedPartitionInfo c;
    EXPECT_THROW(c.Load(&shortStream), CRSException);
}
