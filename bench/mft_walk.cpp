// The NTFS quick search's $MFT walk over a synthetic volume of 1,000,000 MFT
// records (files of 1024 kinds, a third deleted, a quarter resident), served
// by a device that makes each sector on request; nodes are counted and freed.
#include "bench/GoOnProgress.h"
#include "engine/CFileNode.h"
#include "engine/builder/NullTreeBuilder.h"
#include "fs/ntfs/NtfsQuickSearch.h"
#include "storage/IStorageDevice.h"
#include "tests/fs/ntfs/NtfsTestRecords.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ntfstest::ByteVec;

constexpr std::int64_t kRecords = 1'000'000;
constexpr std::int64_t kSpc = 8;
constexpr std::int64_t kMftLcn = 4;
constexpr std::int64_t kMftSector = kMftLcn * kSpc;
// 1,000,000 * 1024 / 4096 = 250,000 with no remainder; a record count not divisible by 4 would
// lose its last partial cluster here.
constexpr std::int64_t kMftClusters = kRecords * 1024 / (kSpc * 512);
constexpr int kTemplates = 1024;

// The sector count written is one less than the device's, as NTFS leaves the last sector to the
// backup boot sector. The $MFT's mirror is placed at cluster 2, sector 16, where the device
// returns zeros.
ByteVec BootSector(std::int64_t totalSectors) {
    ByteVec b(512, 0);
    std::memcpy(b.data() + 3, "NTFS    ", 8);
    ntfstest::Put16(b, 11, 512);
    b[13] = kSpc;
    b[21] = 0xF8;
    ntfstest::Put64(b, 40, totalSectors - 1);
    ntfstest::Put64(b, 48, kMftLcn);
    ntfstest::Put64(b, 56, 2);
    // A negative value stands for a power of two: 0xF6 is -10, so 2^10 bytes.
    b[64] = 0xF6;  // 1024-byte records
    b[68] = 1;
    b[510] = 0x55;
    b[511] = 0xAA;
    return b;
}

// The run's header 0x13 announces three length bytes and one offset byte: 250,000 is 0x03D090,
// stored as 90 D0 03, then 04. The offset is signed, so kMftLcn must stay below 128.
ByteVec MftRecord() {
    ntfstest::NonResident data;
    // One run of kMftClusters (3 bytes) at kMftLcn (1 byte).
    data.pairs = {0x13, static_cast<std::uint8_t>(kMftClusters), static_cast<std::uint8_t>(kMftClusters >> 8),
                  static_cast<std::uint8_t>(kMftClusters >> 16), static_cast<std::uint8_t>(kMftLcn), 0x00};
    data.highestVcn = kMftClusters - 1;
    data.allocated = data.dataSize = data.initialized = kRecords * 1024;
    return ntfstest::RecordBuilder(1, 0)
        .StandardInformation(1, 1, 1, 0x6)
        .FileName({u"$MFT", 5, 3})
        .Data(data)
        .Disk();
}

ByteVec FileRecord(int kind) {
    const std::u16string name = u"file" + std::u16string(1, u'a' + kind % 26) + u"_" +
                                std::u16string(1, u'a' + kind / 26 % 26) + u".bin";
    const bool resident = kind % 4 == 0;
    // Resident content is at most 399 bytes, since it has to fit in the 1024-byte record beside
    // the other attributes. The other sizes run up to 42,851 bytes, or 11 clusters, so one length
    // byte is enough for the run.
    const std::int64_t size = resident ? 100 + kind % 300 : 5000 + kind * 37;
    ntfstest::RecordBuilder b(kind % 3 == 0 ? 0 : 1, 0);
    b.StandardInformation(0x01D0000000000000 + kind, 0x01D0000000000000 + kind, 0x01D0000000000000, 0x20)
        .FileName({name, static_cast<std::uint64_t>(5 + kind % 7), 3, 0, size});
    if (resident) {
        b.Resident(0x80, ByteVec(static_cast<std::size_t>(size), static_cast<std::uint8_t>(kind)));
    } else {
        ntfstest::NonResident data;
        const std::int64_t clusters = (size + 4095) / 4096;
        // The two offset bytes, low byte first, make cluster 0x4000 + kind: kind 1023 gives FF 43,
        // or 0x43FF. The high byte stays below 0x80, from where the offset would read as negative.
        data.pairs = {0x21, static_cast<std::uint8_t>(clusters), static_cast<std::uint8_t>(kind),
                      static_cast<std::uint8_t>(0x40 + kind / 256), 0x00};
        data.highestVcn = clusters - 1;
        data.allocated = clusters * 4096;
        data.dataSize = data.initialized = size;
        b.Data(data);
    }
    return b.Disk();
}

// Sector 0 the boot sector, then the $MFT: record 0 itself, record n a copy
// of template n % 1024 with its own number; zeros elsewhere.
class SyntheticMftDevice : public IStorageDevice {
public:
    // m_sectors is 32 + 2,000,000 + 64 and must stay declared before m_boot, whose initializer
    // reads it.
    SyntheticMftDevice() : m_sectors(kMftSector + kRecords * 2 + 64), m_boot(BootSector(m_sectors)), m_mft(MftRecord()) {
        for (int k = 0; k < kTemplates; ++k) m_templates.push_back(FileRecord(k));
    }
    // Each sector is worked out alone, so a request may start or end inside a record. Sector 35 is
    // sector 3 of the $MFT, hence the second half of record 1.
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (first < 0 || count < 0 || first + count > m_sectors) return 0;
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::int64_t s = first; s < first + count; ++s, out += 512) {
            const std::int64_t inMft = s - kMftSector;
            if (s == 0) {
                std::memcpy(out, m_boot.data(), 512);
            } else if (inMft >= 0 && inMft < kRecords * 2) {
                const std::int64_t record = inMft / 2;
                const ByteVec& image = record == 0 ? m_mft : m_templates[record % kTemplates];
                std::memcpy(out, image.data() + (inMft % 2) * 512, 512);
                // Bytes 44 to 47 of the first half hold the record's number, low byte first:
                // record 1025 is template 1 with 01 04 00 00. They lie clear of the sector's last
                // two bytes, which NTFS uses for its update sequence, so the template's fixups
                // still hold.
                if (inMft % 2 == 0 && record != 0)
                    for (int i = 0; i < 4; ++i) out[44 + i] = static_cast<std::uint8_t>(record >> (8 * i));
            } else {
                std::memset(out, 0, 512);
            }
        }
        return 1;
    }
    std::int64_t GetSectorCount() override { return m_sectors; }
    std::uint32_t GetSectorSize() override { return 512; }
    int Open() override { return 1; }
    int Close() override { return 1; }

private:
    std::int64_t m_sectors;
    ByteVec m_boot, m_mft;
    std::vector<ByteVec> m_templates;
};

class CountingBuilder : public NullTreeBuilder {
public:
    // Takes each node and lets it go at once.
    AddNodeResult AddRootNode(FileNodePtr) override { return AddNodeResult::Taken(); }
    AddNodeResult AddNode(FileNodePtr, TreeKind, int* error) override {
        if (error) *error = 0;
        ++nodes;
        return AddNodeResult::Taken();
    }
    std::int64_t GetFileCount() override { return nodes; }

    std::int64_t nodes = 0;
};

using bench_support::GoOn;

void BM_NtfsMftWalk(benchmark::State& state) {
    // Built before the loop, so making the 1024 templates is not timed.
    SyntheticMftDevice device;
    GoOn progress;
    std::int64_t nodes = 0;
    for (auto _ : state) {
        CountingBuilder builder;
        CNTFSQuickSearch search;
        search.SetTreeBuilder(&builder);
        if (const int rc = search.Search(&device, &progress); rc != 0) state.SkipWithError(("search failed: " + std::to_string(rc)).c_str());
        nodes = builder.nodes;
    }
    // Looks at the last round only: 999,984 nodes pass, fewer are reported as an error. The rate
    // below counts records, not nodes.
    if (nodes < kRecords - 16) state.SkipWithError("records were not all turned into nodes");
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_NtfsMftWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
