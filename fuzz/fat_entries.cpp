// Runs arbitrary bytes through the FAT and exFAT boot-sector and
// directory-entry parsers, the directory-cluster analysis with long-name
// assembly, the FAT copy checks and the exFAT run-list builder. Checks the
// answers that must hold whatever the bytes: names stay in their room,
// counts stay within the bytes examined, chains stay within the volume.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/CFileNode.h"
#include "fs/fat/CDoubleFATTable.h"
#include "fs/fat/CExFatDBR.h"
#include "fs/fat/CExFatPartition.h"
#include "fs/fat/CFATDBR.h"
#include "fs/fat/CFATDirEntry.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/CFATTables.h"
#include "fs/fat/ExFatDirEntries.h"
#include "fs/fat/FatDirSectorAnalysis.h"
#include "storage/CMemoryStorageDevice.h"

namespace {

class BuildNames : public CFatFolderAnalyzeCB {
public:
    void OnDirEntry(FatDirSectorAnalysis&, const CFATDirEntry&, std::int32_t longNameStart, std::int32_t index,
                    std::int32_t, void* user) override {
        auto* bytes = static_cast<const platform::Bytes*>(user);
        if (index < 0 || (longNameStart >= 0 && longNameStart > index)) std::abort();
        const std::size_t from = 32u * static_cast<std::size_t>(longNameStart >= 0 ? longNameStart : index);
        const std::size_t to = 32u * (static_cast<std::size_t>(index) + 1);
        if (to > bytes->size()) std::abort();
        if (auto p = BuildFATPropertiesFromEntries(bytes->subspan(from, to - from), to - from))
            if (static_cast<std::size_t>(p->GetNameLength()) > kMaxAssembledLongName) std::abort();
    }
};

void FatBootAndEntries(platform::Bytes b) {
    for (std::uint32_t sectorSize : {512u, 4096u, 0u}) {
        CFATDBR dbr(b, sectorSize);
        if (dbr.IsFAT() && (dbr.GetSectorsPerCluster() == 0 || dbr.GetSectorsPerCluster() > 128)) std::abort();
        (void)dbr.GetTotalSectors();
        (void)dbr.GetSectorsPerFAT();
        (void)dbr.GetRootCluster();
    }
    (void)HasBootSignature(b);

    for (std::size_t off = 0; off + 32 <= b.size(); off += 32) {
        CFATDirEntry e(b.subspan(off, 32));
        (void)e.IsValid(true);
        // 8.3 names are at most 12 characters of code page 437, each at most 3 bytes of UTF-8.
        if (e.GetShortName(false).size() > 12 * 3) std::abort();
        std::string chunk;
        if (e.GetLongNameChunk(chunk) && chunk.size() > 100) std::abort();
    }

    FatDirSectorAnalysis analysis;
    analysis.SetByteLength(static_cast<std::uint32_t>(b.size()));
    BuildNames names;
    analysis.Analyze(b, &names, &b);
    if (analysis.GetEntryCount() > b.size() / 32) std::abort();
    (void)BuildFATPropertiesFromEntries(b, b.size());
}

void FatTables(platform::Bytes b) {
    // The bytes as a FAT16 copy of 12 sectors and a FAT32 copy of 256 sectors.
    for (auto [type, sectors] : {std::pair{0, 1u}, std::pair{1, 12u}, std::pair{2, 256u}}) {
        // A copy without its media bytes is refused before its entries are
        // looked at: only build the ones that get that far.
        const bool media = IsFatEntryZero(b, type, kAnyFatMedia);
        if (!media) continue;
        std::vector<std::uint8_t> disk(std::size_t{sectors} * 512, 0);
        std::memcpy(disk.data(), b.data(), std::min(disk.size(), b.size()));
        CMemoryStorageDevice dev(disk);
        auto table = CreateFATTable(&dev, 0, type, sectors, true, true);
        for (std::uint32_t c = 0; c < 64; ++c) (void)table->GetEntry(c);
    }
}

void ExFatBootAndEntries(platform::Bytes b) {
    CExFatDBR dbr(b);
    const bool valid = dbr.IsValid(512);
    if (valid && (dbr.GetSectorsPerCluster() == 0 || dbr.GetClusterCount() == 0)) std::abort();
    const std::uint32_t s = b.empty() ? 9 : b[0] & 0x3F, c = b.size() < 2 ? 3 : b[1] & 0x3F;
    const std::uint64_t n = b.size() < 10 ? 1000 : platform::le64(b, 2).value_or(1000);
    for (std::size_t off = 0; off + 32 <= b.size(); off += 32) {
        auto e = b.subspan(off, 32);
        (void)IsValidFileEntry(e);
        (void)IsValidNameEntry(e);
        (void)IsValidLabelEntry(e);
        (void)IsValidStreamEntry(e, s, c, n);
        (void)IsValidBitmapEntry(e, s, c, n);
        (void)IsValidUpcaseEntry(e, s, c, n);
        (void)ExFatTimestampToFileTime(platform::le32(e, 8).value_or(0));
        const std::size_t len = 32u * (1u + e[1]);
        (void)ExFatEntrySetChecksumMatches(b.subspan(off), len, platform::le16(e, 2).value_or(0));
    }
    std::array<char16_t, 12> label{};
    ScanExFatRootEntriesForLabel(b, b.size(), label, s, c, n);
    std::string text;
    WideToAnsiUnderscore(label.data(), 11, text, 40);
    if (text.size() > 39) std::abort();

    // The bytes as a FAT behind a small volume; a set from the first bytes.
    if (b.size() < 24) return;
    std::vector<std::uint8_t> disk(64 * 512, 0);
    std::memcpy(disk.data() + 8 * 512, b.data(), std::min<std::size_t>(b.size(), 16 * 512));
    CMemoryStorageDevice dev(disk);
    CExFatPartition part;
    const std::uint32_t clusters = platform::le32(b, 4).value_or(0) % 5000;
    if (!part.SetGeometry(512, 1u << (b[2] % 8), clusters, 4, 24, 0, 64)) return;
    part.OpenFat(&dev, 8, 16);
    part.PrepareClusterUseMap();
    ExFatEntrySet set;
    set.firstCluster = platform::le32(b, 8).value_or(0);
    set.dataLength = platform::le64(b, 12).value_or(0);
    set.noFatChain = b[20] & 1;
    set.inUse = b[21] & 1;
    set.attributes = b[22];
    auto runs = part.BuildRunList(set);
    std::int64_t total = 0;
    for (const auto& r : runs->Runs()) total += r.length;
    if (!set.noFatChain && total > std::int64_t{clusters} + 2) std::abort();
    FileNodePtr node = part.MakeNode(set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Bytes b(data, size);
    FatBootAndEntries(b);
    ExFatBootAndEntries(b);
    FatTables(b);
    return 0;
}
