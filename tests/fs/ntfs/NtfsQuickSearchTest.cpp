// The NTFS quick search over a volume of 50 files in nested folders (20
// deleted): every file found once with its folders, size, state and content;
// damaged boot sectors, $MFT records and reads.
#include "engine/search/FileSystemSearches.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsQuickSearch.h"
#include "fs/ntfs/NtfsRecordFetch.h"
#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsRecord.h"
#include "tests/fs/ntfs/NtfsLogTestData.h"
#include "tests/fs/ntfs/NtfsQuickTestBuilder.h"
#include "tests/fs/ntfs/NtfsQuickTestVolume.h"
#include "fs/ntfs/NtfsFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

using namespace ntfstest;

namespace {

// Shared setup for the tests on the common volume. Each test wraps a copy of the image in a memory
// device, runs the search through Search() or by hand, and then compares the nodes the builder
// collected with the lists in volume_. The shared volume is held through a const pointer, so
// damage is done to a copy and cannot leak into another test.
class QuickSearchVolume : public testing::Test {
protected:
    // A skip raised here ends SetUp before volume_ is set, and gtest then does not run the test
    // body, so the tests can use volume_ without a null check.
    void SetUp() override {
        const QuickVolume& v = SharedQuickVolume();
        if (!v.skipReason.empty()) GTEST_SKIP() << v.skipReason;
        volume_ = &v;
    }
    // What one search leaves behind. A test that must set up the progress sink first, as the stop
    // test does, makes a Run itself and calls the search directly.
    struct Run {
        int result = 0;
        std::unique_ptr<CollectingBuilder> builder = std::make_unique<CollectingBuilder>();
        CountingProgress progress;
    };
    // The search object is local and gone when this returns, so what the tests inspect afterwards
    // has to hold without it: the result code, the collected nodes and the progress reports.
    static std::unique_ptr<Run> Search(IStorageDevice& device, bool withProgress = true) {
        auto run = std::make_unique<Run>();
        CNTFSQuickSearch search;
        search.SetTreeBuilder(run->builder.get());
        run->result = search.Search(&device, withProgress ? &run->progress : nullptr);
        return run;
    }
    // The file's bytes read back through its node's runs.
    static ByteVec Content(const CFileNode* node, CMemoryStorageDevice& device, std::uint32_t spc) {
        const IFileProperties* p = node->GetProperties();
        auto runs = p->CreateDataRunList();
        // Each failure in this method gives an empty vector, which the caller's comparison reports
        // as a mismatch for a file that has bytes.
        if (!runs) return {};
        if (runs->IsResident()) {
            // The buffer is a fixed 4096 bytes; the call reports the real length, and the resize
            // below cuts the buffer to it.
            ByteVec buffer(4096);
            std::uint64_t length = 0;
            if (!ReadNTFSResidentData(node, &device, length, buffer)) return {};
            buffer.resize(length);
            return buffer;
        }
        const std::size_t cluster = std::size_t{spc} * 512;
        ByteVec out;
        for (const DataRun& r : runs->Runs())
            for (std::int64_t c = 0; c < r.length; ++c) {
                // A sparse run has no clusters on the volume, so its start means nothing and each
                // of its clusters reads as zeros.
                if (r.IsSparse()) {
                    out.insert(out.end(), cluster, 0);
                    continue;
                }
                // Runs count in clusters from the volume start: with 4096-byte clusters, a run at
                // 100 and c = 2 gives 102 * 4096 = 417792.
                const std::size_t off = static_cast<std::size_t>(r.start + c) * cluster;
                // A cluster that would end past the image gives up the whole file, so a wrong run
                // fails the comparison instead of reading outside the vector.
                if (off + cluster > device.Bytes().size()) return {};
                out.insert(out.end(), device.Bytes().begin() + off, device.Bytes().begin() + off + cluster);
            }
        // Runs cover whole clusters, so the tail of the last one is cut: 5000 bytes in two
        // 4096-byte clusters come out as 8192 and are trimmed to 5000. Output shorter than the
        // file size is left short and then differs.
        if (out.size() > static_cast<std::size_t>(p->GetFileSize())) out.resize(static_cast<std::size_t>(p->GetFileSize()));
        return out;
    }

    const QuickVolume* volume_ = nullptr;
};

TEST_F(QuickSearchVolume, ListsEveryFileWithItsFoldersSizeStateAndContent) {
    CMemoryStorageDevice device(volume_->image, 512);
    auto run = Search(device);
    ASSERT_EQ(run->result, 0);
    ASSERT_EQ(run->builder->roots.size(), 1u);
    const auto* root = static_cast<CFileSystemNode*>(run->builder->roots[0]);
    EXPECT_STREQ(root->GetVolumeLabel(), "QUICKVOL");
    EXPECT_EQ(root->GetFileSystemType(), FsType::kNtfs);
    // Record 5 of the $MFT is the root directory in NTFS, and nodes carry their record number as
    // ID.
    EXPECT_EQ(root->GetID(), 5);

    const auto byPath = run->builder->ByPath();
    for (const auto& folder : volume_->folders) {
        auto it = byPath.find(folder);
        ASSERT_NE(it, byPath.end()) << folder;
        EXPECT_TRUE(it->second.front()->GetProperties()->IsFolder()) << folder;
    }
    int deleted = 0, fragmented = 0, sparse = 0, resident = 0;
    for (const auto& f : volume_->files) {
        SCOPED_TRACE(f.path);
        auto it = byPath.find(f.path);
        ASSERT_NE(it, byPath.end());
        // ByPath() keeps a list of nodes per path, so a file found twice shows up here as a size
        // of 2.
        ASSERT_EQ(it->second.size(), 1u);
        const CFileNode* node = it->second.front();
        const IFileProperties* p = node->GetProperties();
        EXPECT_EQ(p->GetFileSize(), static_cast<std::int64_t>(f.content.size()));
        // The state is a set of flags; only the deleted bit is compared, so other bits may be set
        // without failing the test.
        EXPECT_EQ((p->GetState() & kStateDeleted) != 0, f.deleted);
        EXPECT_NE(p->GetTime1(), 0u);
        EXPECT_NE(p->GetTime2(), 0u);
        // The 8 is the volume's sectors per cluster, giving 4096-byte clusters. Comparing inside
        // EXPECT_TRUE keeps the file's bytes out of the failure output.
        EXPECT_TRUE(Content(node, device, 8) == f.content) << "content differs";
        auto runs = p->CreateDataRunList();
        ASSERT_TRUE(runs);
        // The bools add as 0 or 1. The resident and fragmented counters count files, while sparse
        // counts runs, so one file can raise it more than once.
        resident += runs->IsResident();
        fragmented += !runs->IsResident() && runs->GetRunCount() > 1;
        for (const auto& r : runs->Runs()) sparse += r.IsSparse();
        deleted += f.deleted;
    }
    EXPECT_EQ(deleted, 20);
    // The volume holds what the test means to cover.
    EXPECT_GT(resident, 0);
    EXPECT_GT(fragmented, 0);
    EXPECT_GT(sparse, 0);
    // Only the folders and files above: no metadata file, nothing twice.
    EXPECT_EQ(run->builder->nodes.size(), volume_->files.size() + volume_->folders.size());
    for (TreeKind kind : run->builder->kinds) EXPECT_EQ(kind, TreeKind::kNtfs);
    // Progress counts $MFT sectors and ends complete.
    ASSERT_FALSE(run->progress.reports.empty());
    EXPECT_EQ(run->progress.reports.back().done, run->progress.reports.back().total);
    EXPECT_GT(run->progress.reports.back().total, 0);
}

TEST_F(QuickSearchVolume, DamagedStartsFailOrFallBackAsTheyShould) {
    Volume v(volume_->image);
    ASSERT_TRUE(v.ok);
    // Cluster number to byte offset: cluster 4 with 8 sectors per cluster starts at 4 * 8 * 512 =
    // 16384. Record 0 lies at the start of both the $MFT and its mirror.
    const std::size_t mft = static_cast<std::size_t>(v.dbr.GetMftLcn() * v.spc) * 512;
    const std::size_t mirr = static_cast<std::size_t>(v.dbr.GetMftMirrLcn() * v.spc) * 512;
    struct Case {
        const char* what;
        std::vector<std::size_t> spoil;  // bytes set to 0xEE (4 from each)
        bool withProgress;
        int result;
        bool nodes;
    };
    // Offsets 0 and 3 together overwrite bytes 0 to 6 of the boot sector, which hold the jump and
    // the start of the "NTFS" name. At the start of a record the four bytes are its "FILE"
    // signature. The intact case has to stay first, because its node count is what the mirror case
    // is measured against.
    const Case cases[] = {
        {"intact", {}, true, 0, true},
        // The backup boot sector at the volume end is intact but not used.
        {"boot sector damaged", {0, 3}, true, kNtfsQuickNoBootSector, false},
        {"$MFT record 0 damaged, $MFTMirr intact", {mft}, true, 0, true},
        {"$MFT and $MFTMirr record 0 damaged", {mft, mirr}, true, kNtfsQuickNoMft, false},
        {"no progress sink", {}, false, kNtfsQuickMissingArgument, false},
    };
    std::size_t intactNodes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteVec image = volume_->image;
        for (std::size_t at : c.spoil) std::memset(image.data() + at, 0xEE, 4);
        CMemoryStorageDevice device(std::move(image), 512);
        auto run = Search(device, c.withProgress);
        EXPECT_EQ(run->result, c.result);
        if (!c.nodes) {
            // A failed search must leave the builder untouched: not even a root without children
            // may be added.
            EXPECT_TRUE(run->builder->nodes.empty());
            EXPECT_TRUE(run->builder->roots.empty());
        } else if (intactNodes == 0) {
            intactNodes = run->builder->nodes.size();
        } else {
            EXPECT_EQ(run->builder->nodes.size(), intactNodes);
        }
    }
    // Without this check, a search that finds nothing in both successful cases would pass, as 0
    // also means "not set yet" above.
    EXPECT_GT(intactNodes, 0u);
}

TEST_F(QuickSearchVolume, DamagedRecordIsSkippedAndTheRestListed) {
    Volume v(volume_->image);
    ASSERT_TRUE(v.ok);
    const std::int64_t record = v.FindRecord(u"file7.bin");
    ASSERT_GE(record, 0);
    ByteVec image = volume_->image;
    // The first attribute claims a length far past the record.
    const std::size_t at = static_cast<std::size_t>(v.SectorOf(record)) * 512;
    // The record header holds the offset of the first attribute as a little-endian 16-bit number
    // at byte 20.
    const std::uint16_t first = static_cast<std::uint16_t>(image[at + 20] | image[at + 21] << 8);
    // An attribute's length is the 32-bit field 4 bytes into it. The value is a multiple of 8 and
    // positive even as a signed number, so a check of alignment or sign alone would let it
    // through; only comparing it with the record's size catches it.
    Put32(image, at + first + 4, 0x7FFFFFF0);
    CMemoryStorageDevice device(std::move(image), 512);
    auto run = Search(device);
    ASSERT_EQ(run->result, 0);
    const auto byPath = run->builder->ByPath();
    EXPECT_EQ(byPath.count("docs/file7.bin"), 0u);
    // Exactly one node fewer: the damage must not cost the records that follow in the same read.
    EXPECT_EQ(run->builder->nodes.size(), volume_->files.size() + volume_->folders.size() - 1);
}

// A device whose failing reads fill the buffer with a copy of one record:
// the bytes a caller may find there after a failed read are not data.
class JunkOnFailureDevice : public IStorageDevice {
public:
    // The bad range is kept half open, from m_bad up to but not including m_badEnd. The junk must
    // hold at least 1024 bytes, because each copy takes that many.
    JunkOnFailureDevice(ByteVec image, std::int64_t badFirst, std::int64_t badCount, ByteVec junk)
        : m_inner(std::move(image), 512), m_bad(badFirst), m_badEnd(badFirst + badCount), m_junk(std::move(junk)) {}
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        // Any overlap fails the whole read. With sectors 100 and 101 bad, a read of 96 to 99
        // passes, since 96 + 4 is not above 100, while a read of 96 to 103 fails even for its good
        // sectors.
        if (first < m_badEnd && first + count > m_bad) {
            auto* out = static_cast<std::uint8_t*>(buffer);
            // One copy fills two sectors, the size of a 1 KiB record. The s + 1 < count test keeps
            // the last copy inside the buffer: 5 sectors get copies at 0 and 2 and the fifth is
            // left alone.
            for (std::int64_t s = 0; s + 1 < count; s += 2) std::memcpy(out + s * 512, m_junk.data(), 1024);
            return 0;
        }
        return m_inner.ReadSectors(buffer, first, count);
    }
    std::int64_t GetSectorCount() override { return m_inner.GetSectorCount(); }
    std::uint32_t GetSectorSize() override { return 512; }
    int Open() override { return 1; }
    int Close() override { return 1; }

private:
    CMemoryStorageDevice m_inner;
    std::int64_t m_bad, m_badEnd;
    ByteVec m_junk;
};

TEST_F(QuickSearchVolume, FailedMftReadIsNeverParsedAsRecords) {
    Volume v(volume_->image);
    ASSERT_TRUE(v.ok);
    const std::int64_t lost = v.FindRecord(u"file20.bin"), junk = v.FindRecord(u"file0.bin");
    ASSERT_GE(lost, 0);
    ASSERT_GE(junk, 0);
    // Two sectors cover just the one 1 KiB record of file20.bin, and the junk is the record of
    // another real file, so parsing it would give a believable node.
    JunkOnFailureDevice device(volume_->image, v.SectorOf(lost), 2, v.Record(junk));
    auto run = Search(device);
    ASSERT_EQ(run->result, 0);
    const auto byPath = run->builder->ByPath();
    EXPECT_EQ(byPath.count("media/photos/file20.bin"), 0u);
    // Parsed junk would show file0.bin once per copy.
    for (const auto& [path, nodes] : byPath) EXPECT_EQ(nodes.size(), 1u) << path;
    std::set<std::int64_t> ids;
    // insert() answers false in .second for an ID already seen, so one record listed twice is
    // caught even if its paths differ.
    for (const CFileNode* n : run->builder->nodes) EXPECT_TRUE(ids.insert(n->GetID()).second) << n->GetID();
    // Only "fewer" is asked for: a failed read may span more records than the lost one, and how
    // many depends on the size of the reads.
    EXPECT_LT(run->builder->nodes.size(), volume_->files.size() + volume_->folders.size());
}

TEST_F(QuickSearchVolume, StopKeepsTheNodesFoundSoFar) {
    CMemoryStorageDevice device(volume_->image, 512);
    auto run = std::make_unique<Run>();
    run->progress.stopAfter = 2;  // the first piece is read, then the user stops
    CNTFSQuickSearch search;
    search.SetTreeBuilder(run->builder.get());
    // Stopping is not an error: the result is 0, as for a complete search, and the root is still
    // added once.
    EXPECT_EQ(search.Search(&device, &run->progress), 0);
    EXPECT_LT(run->builder->nodes.size(), volume_->files.size() + volume_->folders.size());
    EXPECT_EQ(run->builder->roots.size(), 1u);
}

// Mapping pairs of absolute (length, lcn) runs, each delta at least one byte
// wide so that none reads as sparse.
ByteVec EncodeRuns(const std::vector<std::pair<std::int64_t, std::int64_t>>& runs) {
    // Smallest number of bytes that holds v as a signed value: 127 and -128 take 1, while 128
    // takes 2 because its top bit would read as a minus sign. The n < 8 test comes first, so the
    // loop ends before a shift by 63 is needed.
    auto width = [](std::int64_t v) {
        int n = 1;
        while (n < 8 && (v < -(std::int64_t{1} << (8 * n - 1)) || v >= (std::int64_t{1} << (8 * n - 1)))) ++n;
        return n;
    };
    ByteVec out;
    // Starting from 0 makes the first delta the absolute cluster number.
    std::int64_t previous = 0;
    for (const auto& [length, lcn] : runs) {
        const int l = width(length), d = width(lcn - previous);
        // The header byte has the length's width in its low four bits and the delta's width in the
        // high four. Length 8 at cluster 1000 becomes 21 08 E8 03 in hex; a following run of 8 at
        // cluster 900 has delta -100 and becomes 11 08 9C.
        out.push_back(static_cast<std::uint8_t>(l | d << 4));
        for (int i = 0; i < l; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        for (int i = 0; i < d; ++i) out.push_back(static_cast<std::uint8_t>((lcn - previous) >> (8 * i)));
        previous = lcn;
    }
    // A zero header byte ends the list; the decoding loop in MapMftClustersAgain stops on it.
    out.push_back(0);
    return out;
}

// Rewrites the $DATA of the $MFT's record 0 (at recordAt) so that its runs
// map the same clusters `times` times over, with sizes and highest VCN to
// match; false when the record has no room for them.
bool MapMftClustersAgain(ByteVec& image, std::size_t recordAt, int times, std::int64_t clusterBytes) {
    ByteVec record(image.begin() + recordAt, image.begin() + recordAt + 1024);
    // On disk the last two bytes of every 512-byte stride are swapped for a check value. The real
    // bytes must be back before the record is edited, and UndoNTFSRecordFixup at the end restores
    // the disk form, without which a reader would reject or misread the record.
    if (!ApplyNTFSRecordFixup(record)) return false;
    const auto data = FindNTFSAttribute(record, 0x80, 0);
    if (!data || !CNTFSFileRecordAttribute::IsNonResident(data->bytes)) return false;
    const std::size_t at = data->offset;
    // In a non-resident attribute, the 16-bit field at 32 is the offset of the mapping pairs,
    // counted from the attribute's own start.
    const std::size_t pairsAt = at + Get16(record, at + 32);
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    std::int64_t lcn = 0, clusters = 0;
    for (std::size_t i = pairsAt; record[i] != 0;) {
        const int l = record[i] & 15, d = record[i] >> 4;
        std::int64_t length = 0, delta = 0;
        for (int k = 0; k < l; ++k) length |= std::int64_t{record[i + 1 + k]} << (8 * k);
        for (int k = 0; k < d; ++k) delta |= std::int64_t{record[i + 1 + l + k]} << (8 * k);
        // Sign extension of the delta, whose top byte is at i + l + d: a single byte 9C is read as
        // 156, and 156 - 256 gives -100.
        if (d > 0 && (record[i + l + d] & 0x80)) delta -= std::int64_t{1} << (8 * d);
        lcn += delta;
        runs.emplace_back(length, lcn);
        clusters += length;
        i += 1 + l + d;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> repeated;
    // The step from the last run of one round to the first of the next is usually a jump
    // backwards, which EncodeRuns writes as a negative delta.
    for (int t = 0; t < times; ++t) repeated.insert(repeated.end(), runs.begin(), runs.end());
    const ByteVec pairs = EncodeRuns(repeated);
    const std::size_t oldLength = data->bytes.size();
    // Attribute lengths are multiples of 8, so the sum is rounded up: 64 bytes before the pairs
    // plus 10 bytes of pairs is 74 and becomes 80.
    const std::size_t newLength = (pairsAt - at + pairs.size() + 7) / 8 * 8;
    const std::uint32_t inUse = static_cast<std::uint32_t>(Get16(record, 24) | Get16(record, 26) << 16);
    // The sum is unsigned, so the new length is added before the old one is taken off. At least
    // the last 8 bytes of the record stay free.
    if (inUse + newLength - oldLength > 1024 - 8) return false;
    // What follows $DATA, up to the bytes in use, is saved first, since the longer attribute is
    // written over it; it then goes back right behind the new end.
    ByteVec rest(record.begin() + at + oldLength, record.begin() + inUse);
    std::fill(record.begin() + pairsAt, record.begin() + at + newLength, 0);
    std::copy(pairs.begin(), pairs.end(), record.begin() + pairsAt);
    std::copy(rest.begin(), rest.end(), record.begin() + at + newLength);
    Put32(record, at + 4, newLength);
    Put32(record, 24, inUse + newLength - oldLength);
    // The highest VCN is the last cluster's number, not a count: 64 clusters mapped twice give
    // 127.
    Put64(record, at + 24, clusters * times - 1);
    // The allocated, real and initialized sizes, 8 bytes each, all grow together so that they
    // agree with the runs.
    for (std::size_t size : {40, 48, 56}) Put64(record, at + size, clusters * times * clusterBytes);
    UndoNTFSRecordFixup(record);
    std::copy(record.begin(), record.end(), image.begin() + recordAt);
    return true;
}

// Counts the sectors read inside one range of the device.
class CountingDevice : public IStorageDevice {
public:
    CountingDevice(ByteVec image, std::int64_t first, std::int64_t end)
        : m_inner(std::move(image), 512), m_first(first), m_end(end) {}
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        // Length of the overlap of the read with the range: for a range of 100 to 200, a read from
        // 90 to 110 adds 10. Without overlap the difference is zero or negative and adds nothing.
        // Sectors read again are counted again, which is what exposes repeated reads.
        inRange += std::max<std::int64_t>(0, std::min(first + count, m_end) - std::max(first, m_first));
        return m_inner.ReadSectors(buffer, first, count);
    }
    std::int64_t GetSectorCount() override { return m_inner.GetSectorCount(); }
    std::uint32_t GetSectorSize() override { return 512; }
    int Open() override { return 1; }
    int Close() override { return 1; }
    std::int64_t inRange = 0;

private:
    CMemoryStorageDevice m_inner;
    std::int64_t m_first, m_end;
};

// A $MFT whose runs map its own clusters many times over: each record is one
// node, found once, and the clusters are read once.
TEST_F(QuickSearchVolume, MftMappingItsClustersAgainIsReadOnce) {
    Volume v(volume_->image);
    ASSERT_TRUE(v.ok);
    // The counted range spans from the lowest to the highest $MFT cluster, gaps between extents
    // included, while mftSectors adds up the extents alone.
    std::int64_t mftFirst = INT64_MAX, mftEnd = 0, mftSectors = 0;
    for (const NtfsExtent& e : v.mft.GetRuns().Extents()) {
        mftFirst = std::min(mftFirst, e.lcn * v.spc);
        mftEnd = std::max(mftEnd, (e.lcn + e.length) * v.spc);
        mftSectors += e.length * v.spc;
    }
    for (const int times : {2, 40}) {
        SCOPED_TRACE(times);
        ByteVec image = volume_->image;
        ASSERT_TRUE(MapMftClustersAgain(image, static_cast<std::size_t>(v.mftSector) * 512, times, v.spc * 512));
        // The changed image is parsed again to prove that the longer mapping took effect;
        // otherwise the checks below would pass on an ordinary $MFT. This must come before the
        // image is moved into the device.
        ASSERT_EQ(Volume(image).mft.GetRuns().GetTotalClusters() * v.spc, mftSectors * times);
        CountingDevice device(std::move(image), mftFirst, mftEnd);
        auto run = Search(device);
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(run->builder->nodes.size(), volume_->files.size() + volume_->folders.size());
        for (const auto& [path, nodes] : run->builder->ByPath()) EXPECT_EQ(nodes.size(), 1u) << path;
        // The walk reads the $MFT once; a few records are read again on their own.
        EXPECT_LT(device.inRange, mftSectors + 64);
        EXPECT_EQ(run->progress.reports.back().done, run->progress.reports.back().total);
    }
}

// Empties the unnamed $DATA of a record as a deletion does (sizes 0, no
// runs) and answers its offset in the record and its old 64 bytes from the
// sizes on (sizes and mapping pairs).
std::size_t EmptyData(ByteVec& image, std::size_t recordAt, ByteVec& oldTail) {
    ByteVec record(image.begin() + recordAt, image.begin() + recordAt + 1024);
    ApplyNTFSRecordFixup(record);
    const auto data = FindNTFSAttribute(record, 0x80, 0);
    // 0 can stand for failure because a record begins with its header, so no attribute has offset
    // 0.
    if (!data || !CNTFSFileRecordAttribute::IsNonResident(data->bytes)) return 0;
    // Saves 40 bytes: the three 8-byte sizes at 40 to 63 and 16 bytes from 64 on, where the
    // mapping pairs are taken to start.
    oldTail.assign(record.begin() + data->offset + 40, record.begin() + data->offset + 40 + 40);
    std::fill(record.begin() + data->offset + 40, record.begin() + data->offset + 64, 0);  // sizes
    // The pairs, up to the attribute's end (the end marker after it stays).
    const std::size_t pairsEnd = data->offset + std::min<std::size_t>(80, data->bytes.size());
    // If the attribute is only 72 bytes long, the saved bytes 72 to 79 belong to whatever follows
    // it. They are not cleared, so an undo entry that writes all 16 bytes puts the same values
    // there again.
    std::fill(record.begin() + data->offset + 64, record.begin() + pairsEnd, 0);
    // With no clusters left the last cluster number is 0 - 1, stored as all ones.
    Put64(record, data->offset + 24, static_cast<std::uint64_t>(-1));                        // highest VCN
    UndoNTFSRecordFixup(record);
    std::copy(record.begin(), record.end(), image.begin() + recordAt);
    return data->offset;
}

TEST_F(QuickSearchVolume, ZeroSizeDeletedFileGetsItsRunsBackFromTheLog) {
    Volume v(volume_->image);
    ASSERT_TRUE(v.ok);
    ByteVec image = volume_->image;
    // file1.bin (deleted) is repaired by two undo entries; file8.bin (deleted)
    // has its only entries inside a record over three pages, which is not used.
    const QuickFile& repaired = volume_->files[1];
    const QuickFile& unrepaired = volume_->files[8];
    ASSERT_TRUE(repaired.deleted && unrepaired.deleted);
    std::vector<LogRecord> log;
    std::int64_t lsn = 100;
    for (const QuickFile* f : {&repaired, &unrepaired}) {
        const std::string leaf = f->path.substr(f->path.rfind('/') + 1);
        // Widening char by char is right for plain ASCII names only. When a path has no slash,
        // rfind() + 1 wraps to 0 and the leaf is the whole path.
        const std::int64_t record = v.FindRecord(std::u16string(leaf.begin(), leaf.end()));
        ASSERT_GE(record, 0);
        ByteVec tail;
        const std::size_t data = EmptyData(image, static_cast<std::size_t>(v.SectorOf(record)) * 512, tail);
        ASSERT_NE(data, 0u) << f->path;
        // Where the record lies in the $MFT, as cluster and 512-byte block inside it. Record 45
        // starts at byte 46080, which is cluster 11 with 1024 bytes left over, so block 2. This
        // holds for 1 KiB records and 4 KiB clusters.
        const auto vcn = record * 1024 / 4096;
        const auto block = static_cast<std::uint16_t>(record * 1024 % 4096 / 512);
        const ByteVec sizes(tail.begin(), tail.begin() + 24), pairs(tail.begin() + 24, tail.end());
        // Two entries are needed for one file: 24 bytes of sizes at 40 in the attribute and 16
        // bytes of pairs at 64. Neither touches the highest VCN at 24, so that stays at -1 in the
        // record.
        LogRecord a = UndoRecord(lsn++, static_cast<std::uint16_t>(data), 40, vcn, block, sizes);
        LogRecord b = UndoRecord(lsn++, static_cast<std::uint16_t>(data), 64, vcn, block, pairs);
        if (f == &unrepaired) {
            // Both entries ride inside one record of 9000 bytes.
            LogRecord big = PatternRecord(lsn++, 9000);
            // The entries are copied whole into the big record, so a scan that looked for entries
            // at any byte would find them and wrongly repair file8.bin.
            std::copy(a.bytes.begin(), a.bytes.end(), big.bytes.begin() + 200);
            std::copy(b.bytes.begin(), b.bytes.end(), big.bytes.begin() + 4500);
            log.push_back(PatternRecord(lsn++, 3000));
            log.push_back(big);
        } else {
            log.push_back(a);
            log.push_back(b);
        }
    }
    // The log's first pages through record 2's runs.
    CNTFSRunList logRuns;
    // Record 2 of the $MFT is $LogFile.
    ASSERT_TRUE(DecodeNTFSRecordDataRuns(ntfs::Bytes(v.Record(2)), logRuns, false, nullptr));
    const ByteVec pages = LayOutLog(8, {4, 5, 6, 7}, log, false);
    const std::size_t logAt = static_cast<std::size_t>(logRuns.VcnToLcn(0)) * 4096;
    // Only the pages from 4 on are replaced; the volume's own first four stay. They are written in
    // one piece counted from VCN 0, so the log's first run has to cover them all.
    std::copy(pages.begin() + 4 * kPage, pages.end(), image.begin() + logAt + 4 * kPage);

    CMemoryStorageDevice device(std::move(image), 512);
    auto run = Search(device);
    ASSERT_EQ(run->result, 0);
    const auto byPath = run->builder->ByPath();
    ASSERT_EQ(byPath.count(repaired.path), 1u);
    const CFileNode* fixed = byPath.at(repaired.path).front();
    EXPECT_EQ(fixed->GetProperties()->GetFileSize(), static_cast<std::int64_t>(repaired.content.size()));
    // Emptying the record left the file's clusters alone, so restored runs must lead to the old
    // content.
    EXPECT_TRUE(Content(fixed, device, 8) == repaired.content);
    // The file that cannot be repaired is still listed, with size 0.
    ASSERT_EQ(byPath.count(unrepaired.path), 1u);
    EXPECT_EQ(byPath.at(unrepaired.path).front()->GetProperties()->GetFileSize(), 0);
}

// The quick search over a whole device: the builder with what it found, or
// null when the search failed or did not add exactly one root.
std::unique_ptr<CollectingBuilder> QuickSearchOf(IStorageDevice& device) {
    auto builder = std::make_unique<CollectingBuilder>();
    CountingProgress progress;
    CNTFSQuickSearch search;
    search.SetTreeBuilder(builder.get());
    if (search.Search(&device, &progress) != 0 || builder->roots.size() != 1) return nullptr;
    return builder;
}

TEST(NtfsQuickSearch, FourKibSectorVolumeWalksOneRecordPerSector) {
    QV_SKIP_WITHOUT_TOOLS("mkntfs", "ntfscp");
    // 300 bytes fit inside the file's record, which the resident read at the end relies on; 50000
    // bytes are larger than a whole 4 KiB record and need clusters.
    const ByteVec big = PatternBytes(50000, 7), small = PatternBytes(300, 8);
    qvtest::VolumeRecipe recipe{24u << 20, {"mkntfs", "-F", "-q", "-f", "-s", "4096", "-c", "4096", "-L", "FOURK"}};
    recipe.fillName = "fourk: big.bin and small.txt";
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        // The order matters: big.bin is copied first, so small.txt gets the next record number, as
        // checked below. An empty string from this function means success, any other text is the
        // reason it failed.
        for (const auto& [name, bytes] : {std::pair{"big.bin", &big}, std::pair{"small.txt", &small}})
            if (!WriteAt(work / name, *bytes, std::ios::trunc) ||
                !qvtest::RunTool({"ntfscp", image.string(), (work / name).string(), name}).Ok())
                return std::string("ntfscp failed for ") + name;
        return {};
    };
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    ASSERT_TRUE(made.Ok()) << made.skipReason;

    CMemoryStorageDevice device(qvtest::ReadFileBytes(made.path), 4096);
    const auto builder = QuickSearchOf(device);
    ASSERT_TRUE(builder);
    EXPECT_STREQ(static_cast<CFileSystemNode*>(builder->roots[0])->GetVolumeLabel(), "FOURK");
    const auto byPath = builder->ByPath();
    ASSERT_EQ(byPath.count("big.bin"), 1u);
    ASSERT_EQ(byPath.count("small.txt"), 1u);
    EXPECT_EQ(byPath.at("big.bin").front()->GetProperties()->GetFileSize(), 50000);
    EXPECT_EQ(byPath.at("small.txt").front()->GetProperties()->GetFileSize(), 300);
    // Record numbers are the nodes' IDs: one 4 KiB record per sector, so the
    // two files copied last hold the two highest, adjacent numbers.
    const std::int64_t bigId = byPath.at("big.bin").front()->GetID();
    const std::int64_t smallId = byPath.at("small.txt").front()->GetID();
    // The first 16 records are kept for NTFS's own files. Numbering by 1 KiB steps would set the
    // two files 4 apart instead of 1.
    EXPECT_GE(bigId, 16);
    EXPECT_EQ(smallId, bigId + 1);
    std::uint64_t length = 0;
    ByteVec buffer(4096);
    ASSERT_TRUE(ReadNTFSResidentData(byPath.at("small.txt").front(), &device, length, buffer));
    buffer.resize(length);
    EXPECT_TRUE(buffer == small);
}

// A record whose attributes run past its first KiB is fixed up in every
// stride and walked to its bytes in use.
TEST(NtfsQuickSearch, FourKibRecordsAreReadWholeOn4096ByteSectors) {
    const LargeRecordVolume v = MakeLargeRecordVolume();
    if (!v.skipReason.empty()) GTEST_SKIP() << v.skipReason;
    CMemoryStorageDevice device(v.image, 4096);
    const auto builder = QuickSearchOf(device);
    ASSERT_TRUE(builder);
    EXPECT_STREQ(static_cast<CFileSystemNode*>(builder->roots[0])->GetVolumeLabel(), "BIGREC");

    const auto byPath = builder->ByPath();
    const auto it = byPath.find("big.bin");
    ASSERT_NE(it, byPath.end());
    ASSERT_EQ(it->second.size(), 1u);
    const CFileNode* node = it->second.front();
    EXPECT_EQ(node->GetProperties()->GetFileSize(), static_cast<std::int64_t>(v.content.size()));

    // The resident value crosses four stride ends past the first KiB.
    ByteVec data(8192);
    std::uint64_t length = 0;
    ASSERT_TRUE(ReadNTFSResidentData(node, &device, length, data));
    data.resize(length);
    EXPECT_TRUE(data == v.content) << "resident data differs";

    // The named stream starts past the first KiB of the record.
    const auto record = LoadNTFSFileRecordOfNode(node, &device);
    ASSERT_TRUE(record);
    // Index 1 asks for the second $DATA attribute, the named stream; the offset check after it
    // proves that the walk really went beyond 1024 bytes.
    const auto stream = record->FindAttribute(0x80, 1);
    ASSERT_TRUE(stream);
    EXPECT_GT(stream->attribute.offset, 1024u);
    const auto value = CNTFSFileRecordAttribute::GetResidentValue(stream->attribute.bytes);
    ASSERT_TRUE(value);
    // With both ends given for both ranges, std::equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal(value->begin(), value->end(), v.stream.begin(), v.stream.end()));
}

TEST(NtfsQuickSearchRegistry, TypeThreeMakesTheNtfsSearch) {
    // Registration has to come before CreateQuickSearch is asked for the type.
    RegisterNtfsFileSystem();
    std::unique_ptr<IQuickFileSystemSearchController> search(CreateQuickSearch(FsType::kNtfs));
    EXPECT_NE(dynamic_cast<CNTFSQuickSearch*>(search.get()), nullptr);
    std::unique_ptr<IQuickFileSystemSearchController> none(CreateQuickSearch(FsType::kExt2));
    // The cast gives null both for a null pointer and for a search of another class, so either
    // answer for kExt2 passes.
    EXPECT_EQ(dynamic_cast<CNTFSQuickSearch*>(none.get()), nullptr);
}

}  // namespace
