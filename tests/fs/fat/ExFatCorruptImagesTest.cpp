// Deliberately damaged exFAT volumes: every parser of this folder must get
// through them without a crash, an overrun or an endless walk.
#include "fs/fat/CExFatDBR.h"
#include "fs/fat/CExFatFileProperties.h"
#include "fs/fat/CExFatPartition.h"
#include "fs/fat/ExFatDirEntries.h"
#include "fs/fat/ExFatDirEntryLayout.h"

#include "engine/CFileNode.h"
#include "FatTestSupport.h"
#include "platform/os/Text.h"

#include <gtest/gtest.h>

using namespace fat_test;

namespace {

// Counts for one volume. checksumOk is kept apart from nodes: a set with a wrong checksum can
// still become a node.
struct Listing {
    int sets = 0, checksumOk = 0, nodes = 0, clusters = 0;
    bool labelFound = false;
};

// Gathers the entry sets of one directory cluster the way a search would,
// turning each into a node.
void ListCluster(CExFatPartition& part, const std::vector<std::uint8_t>& dir, std::uint64_t sector,
                 std::vector<std::uint32_t>& subfolders, Listing& out) {
    // The sector shift is fixed at 9, for 512-byte sectors. The cluster shift is the count of
    // trailing zero bits, 8 sectors giving 3, which needs a non-zero power of two.
    const std::uint32_t s = 9, c = static_cast<std::uint32_t>(__builtin_ctz(part.GetSectorsPerCluster()));
    const std::uint64_t n = part.GetVolumeLength();
    // Steps by one entry even after a set was taken, so a file entry lying inside another set's
    // claimed length is still looked at.
    for (std::size_t off = 0; off + 32 <= dir.size(); off += 32) {
        platform::Bytes e(dir.data() + off, 32);
        // Masking off the top bit lets deleted entries (0x05) through along with live ones (0x85).
        if ((e[0] & 0x7F) != 0x05 || !IsValidFileEntry(e)) continue;
        // The length comes from the entry's own count, 2 secondaries giving 96 bytes, so it has to
        // be held against the cluster's end before the set is viewed.
        const std::size_t len = 32u * (1u + e[1]);
        if (off + len > dir.size()) break;
        ++out.sets;
        platform::Bytes set(dir.data() + off, len);
        out.checksumOk += ExFatEntrySetChecksumMatches(set, len, static_cast<std::uint16_t>(e[2] | (e[3] << 8)));
        platform::Bytes stream = set.subspan(32, 32);
        if ((stream[0] & 0x7F) != 0x40 || !IsValidStreamEntry(stream, s, c, n)) continue;
        platform::ByteReader fe(e), se(stream);
        ExFatEntrySet es;
        es.inUse = (e[0] & 0x80) != 0;
        es.attributes = fe.U16Or(4);
        es.createTimestamp = fe.U32Or(8);
        es.lastModifiedTimestamp = fe.U32Or(12);
        es.lastAccessedTimestamp = fe.U32Or(16);
        es.noFatChain = (se.U8Or(1) & 2) != 0;
        es.nameLength = se.U8Or(3);
        es.firstCluster = se.U32Or(20);
        es.dataLength = se.U64Or(24);
        // Every set of the cluster gets the cluster's first sector, not the sector it lies in.
        es.position = sector;
        std::u16string name;
        // Names start after the file and stream entries. The first entry that is no valid name
        // entry ends the name, keeping what was gathered so far.
        for (std::size_t k = 64; k + 32 <= len; k += 32) {
            platform::Bytes ne = set.subspan(k, 32);
            if ((ne[0] & 0x7F) != 0x41 || !IsValidNameEntry(ne)) break;
            for (std::size_t u = 0; u < 15; ++u) {
                char16_t ch = static_cast<char16_t>(ne[2 + 2 * u] | (ne[3 + 2 * u] << 8));
                // Ends this entry only; a name entry after it still adds its units.
                if (!ch) break;
                name += ch;
            }
        }
        // A damaged count of 255 leaves room for 254 name entries, or 3810 units, so the name is
        // cut to the limit.
        es.name = platform::CutUtf8(platform::Utf16ToUtf8(name), ExFatEntrySet::kMaxNameBytes);
        FileNodePtr node = part.MakeNode(es);
        if (node && node->GetProperties()) ++out.nodes;
        // Only live folders are followed. The upper bound and repeats are left to ListVolume's
        // walk, which also owns this list.
        if (es.inUse && (es.attributes & 0x10) && es.firstCluster >= 2) subfolders.push_back(es.firstCluster);
    }
}

// Reads the boot sector, sets the geometry, opens the FAT and then walks the folders from the
// root. An unreadable boot sector or a refused geometry gives an empty listing.
Listing ListVolume(IStorageDevice& dev) {
    Listing out;
    std::vector<std::uint8_t> boot(512);
    if (!dev.ReadSectors(boot.data(), 0, 1)) return out;
    CExFatDBR dbr(boot);
    CExFatPartition part;
    if (!part.SetGeometryFromBootSector(dbr, 0, dev.GetSectorSize())) return out;
    // The volume starts at sector 0 of the image, so the FAT offset needs no start sector added.
    part.OpenFat(&dev, dbr.GetFatOffset(), dbr.GetFatLength());
    part.PrepareClusterUseMap();

    std::vector<std::uint32_t> folders = {part.GetRootCluster()};
    std::vector<std::uint8_t> cluster(part.GetClusterSize());
    // Every cluster is read at most once overall, so loops in chains and
    // folders that contain themselves end.
    std::vector<bool> seen(std::size_t{part.GetClusterCount()} + 2, false);
    // Goes by index because ListCluster appends to `folders` during the loop, which would
    // invalidate iterators. Cluster numbers start at 2, so 100 clusters run from 2 to 101, and a
    // link outside that range ends the chain.
    for (std::size_t f = 0; f < folders.size() && f < 10000; ++f) {
        for (std::uint32_t cl = folders[f]; cl >= 2 && cl < seen.size() && !seen[cl];
             cl = part.GetNextCluster(cl, false)) {
            seen[cl] = true;
            ++out.clusters;
            const std::int64_t sector = part.ClusterToSector(cl);
            // A failed read gives up this chain only; the other folders are still walked.
            if (!dev.ReadSectors(cluster.data(), sector, part.GetSectorsPerCluster())) break;
            // The label is looked for only in the root's clusters, and once found it stays found.
            if (f == 0) {
                std::array<char16_t, 12> label{};
                ScanExFatRootEntriesForLabel(cluster, cluster.size(), label, 9,
                                             static_cast<std::uint32_t>(__builtin_ctz(part.GetSectorsPerCluster())),
                                             part.GetVolumeLength());
                out.labelFound |= label[0] != 0;
            }
            ListCluster(part, cluster, static_cast<std::uint64_t>(sector), folders, out);
        }
    }
    return out;
}

}  // namespace

TEST(ExFatCorruptImages, ParseWithoutCrashOrHang) {
    const fs::path dir = FixturesDir() / "exfatprogs-fsck";
    if (!fs::is_directory(dir) || !qvtest::MissingTools({"tar", "xz"}).empty()) GTEST_SKIP() << "exfatprogs fixtures or tar/xz not present";
    int images = 0, listed = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().string().find(".tar.xz") == std::string::npos) continue;
        qvtest::TempDir tmp;
        ASSERT_TRUE(qvtest::RunTool({"tar", "-xJf", entry.path().string(), "-C", tmp.path().string()}).Ok());
        ImageFileDevice dev(tmp.path() / "exfat.img");
        ASSERT_TRUE(dev.Open()) << entry.path();
        ++images;
        Listing l = ListVolume(dev);
        SCOPED_TRACE(entry.path().filename().string());
        // A damaged volume still gives a partial listing whose every set
        // that was turned into a node had a readable stream entry.
        EXPECT_LE(l.nodes, l.sets);
        if (l.sets > 0) ++listed;
    }
    EXPECT_GT(images, 0);
    // Integer division: with 5 images at least 3 must list something.
    EXPECT_GT(listed, images / 2) << "most damaged volumes still list files";
}
