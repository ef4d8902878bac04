/*
 * Recognises a FAT volume from its first sectors and looks up its label. The analyser's
 * constructor does all the work: it reads four sectors, parses them as a boot record, stores type
 * and size, then has the label reader search the root directory. That search takes a fixed area or
 * a cluster chain, depending on the FAT type, and both paths scan one cluster at a time through
 * the same entry scan. When the boot record fails, the getters report an unknown type, zero
 * sectors and an empty label.
 */
#include "fs/fat/FatVolumeAnalyzer.h"

#include "fs/fat/CFATDirEntry.h"
#include "storage/IStorageDevice.h"
#include "storage/volumes/VolumeAnalyzerList.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

namespace {

// A directory holds at most 65536 entries, so a root chain longer than that
// many bytes of clusters is damage, whatever the chain says.
constexpr std::uint64_t kMaxDirectoryBytes = 65536 * 32;

std::optional<std::vector<std::uint8_t>> ReadSectors(IStorageDevice* device, std::int64_t first, std::int64_t count,
                                                     std::uint32_t sectorSize) {
    if (count <= 0 || sectorSize == 0) return std::nullopt;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count) * sectorSize);
    // The volume's own records, through the disk's map: what did not read
    // is no record, never zeros taken for one.
    SectorSpans unread;
    if (!device->ReadSectorsMarked(buffer.data(), first, count, &unread, StepOverUse::kRecords) || !unread.empty())
        return std::nullopt;
    return buffer;
}

// Short names are in the medium's OEM code page, which the program does not
// know: anything outside ASCII becomes '_' so the label stays valid UTF-8.
std::string AsciiOnly(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) >= 0x80) c = '_';
    return text;
}

}  // namespace

FatVolumeLabelReader::FatVolumeLabelReader(IStorageDevice* device)
    : m_device(device), m_sectorSize(device ? device->GetSectorSize() : 512) {}

// False covers an unreadable cluster, an invalid entry and a cluster without a label alike, so the
// callers simply go on to the next cluster.
bool FatVolumeLabelReader::FindLabelEntry(std::int64_t sector, std::uint32_t sectorsPerCluster, std::string& label) {
    const auto cluster = ReadSectors(m_device, sector, sectorsPerCluster, m_sectorSize);
    if (!cluster) return false;
    const platform::ByteReader r(*cluster);
    for (std::size_t off = 0; off + 32 <= cluster->size(); off += 32) {
        // The loop bound guarantees 32 bytes at this offset, so the span can be dereferenced
        // unchecked.
        const CFATDirEntry entry(*r.Span(off, 32));
        if (!entry.IsValid(false)) return false;
        if (entry.IsDeleted()) continue;
        // The whole byte is compared, not one bit: long-name entries carry 0x0F, which includes
        // the label bit, and must not match.
        if (entry.GetAttributeByte() == 0x08) {
            if (entry.GetBytes()[0] == 0) return false;
            label = AsciiOnly(entry.GetShortName(true));
            return true;
        }
    }
    return false;
}

bool FatVolumeLabelReader::ReadFixedRootArea(std::int64_t firstSector, const CFATDBR& dbr, std::string& label) {
    const std::uint32_t spc = dbr.GetSectorsPerCluster();
    const std::uint64_t rootSectors = std::uint64_t{dbr.GetRootEntryCount()} * 32 / m_sectorSize;
    if (rootSectors == 0 || spc == 0) return false;
    const std::int64_t rootStart = firstSector + dbr.GetReservedSectorCount() +
                                   std::int64_t{dbr.GetNumberOfFATs()} * dbr.GetSectorsPerFAT();
    // The count is rounded up: 512 entries of 32 bytes fill 32 sectors of 512 bytes, and with 4
    // sectors per cluster i runs from 0 to 7.
    for (std::uint64_t i = 0; i <= (rootSectors - 1) / spc; ++i)
        if (FindLabelEntry(rootStart + static_cast<std::int64_t>(i * spc), spc, label)) return true;
    return false;
}

bool FatVolumeLabelReader::ReadRootChain(std::int64_t firstSector, const CFATDBR& dbr, std::string& label) {
    const std::uint32_t spc = dbr.GetSectorsPerCluster();
    if (spc == 0) return false;
    const std::int64_t dataStart = firstSector + dbr.GetReservedSectorCount() +
                                   std::int64_t{dbr.GetNumberOfFATs()} * dbr.GetSectorsPerFAT();
    // The FAT is read in steps of one cluster's size.
    const std::uint64_t entriesPerStep = std::uint64_t{spc} * m_sectorSize / 4;
    // With 4096-byte clusters this allows 512 of them; the minimum of 1 lets the first root
    // cluster be searched even when a cluster exceeds the byte limit.
    const std::uint64_t maxClusters = std::max<std::uint64_t>(1, kMaxDirectoryBytes / (std::uint64_t{spc} * m_sectorSize));
    std::optional<std::vector<std::uint8_t>> step;
    std::uint64_t stepIndex = 0;
    std::set<std::uint32_t> visited;
    std::uint32_t cluster = dbr.GetRootCluster();
    // The walk ends at a number that is no data cluster, at the length limit, or when the insert
    // finds a cluster already visited, which breaks loops.
    while (IsValidFAT32ClusterNumber(cluster) && visited.size() < maxClusters && visited.insert(cluster).second) {
        if (FindLabelEntry(dataStart + std::int64_t{cluster - 2} * spc, spc, label)) return true;
        const std::uint64_t wanted = cluster / entriesPerStep;
        // The step just read is kept, so neighbouring clusters need no second read. With 8 sectors
        // of 512 bytes a step holds 1024 entries: cluster 5000 is entry 904 of step 4.
        if (!step || wanted != stepIndex) {
            step = ReadSectors(m_device, firstSector + dbr.GetRawReservedSectors() + static_cast<std::int64_t>(wanted * spc),
                               spc, m_sectorSize);
            if (!step) return false;
            stepIndex = wanted;
        }
        cluster = platform::ByteReader(*step).U32Or((cluster % entriesPerStep) * 4);
    }
    return false;
}

bool FatVolumeLabelReader::ReadLabel(std::int64_t firstSector, const CFATDBR& dbr, std::string& label) {
    // Both search paths divide by the sector size and use the device unchecked, so they rely on
    // this test.
    if (!m_device || m_sectorSize == 0) return false;
    switch (dbr.GetFATType()) {
        case kFat12:
        case kFat16: return ReadFixedRootArea(firstSector, dbr, label);
        case kFat32: return ReadRootChain(firstSector, dbr, label);
        default: return false;
    }
}

CFatVolumeAnalyze::CFatVolumeAnalyze(IStorageDevice* device, std::int64_t firstSector) {
    if (!device) return;
    const std::uint32_t sectorSize = device->GetSectorSize();
    if (sectorSize == 0) return;
    // Four sectors of up to 4096 bytes fit the 16 KiB minimum; larger sectors enlarge the buffer.
    std::vector<std::uint8_t> sectors(std::max<std::size_t>(16384, std::size_t{4} * sectorSize));
    if (!device->ReadSectors(sectors.data(), firstSector, 4)) return;
    const CFATDBR dbr(sectors, sectorSize);
    if (!dbr.IsFAT()) return;
    // Type and size are set before the label search, so a volume whose label is not found still
    // counts as recognised.
    m_type = TypeCodeOfFat(dbr.GetFATType());
    m_totalSectors = dbr.GetTotalSectors();
    std::string label;
    // At most 99 bytes are copied into the zero-filled field, so its last byte stays zero and ends
    // the text.
    if (FatVolumeLabelReader(device).ReadLabel(firstSector, dbr, label))
        std::memcpy(m_label.data(), label.data(), std::min(label.size(), kLabelField - 1));
}

void CFatVolumeAnalyze::GetVolumeLabel(char* destination, std::size_t size) {
    if (!destination) return;
    std::memcpy(destination, m_label.data(), std::min(size, kLabelField));
}

std::unique_ptr<IVolume> MakeFatVolumeAnalyzer(IStorageDevice* device, std::int64_t firstSector) {
    return std::make_unique<CFatVolumeAnalyze>(device, firstSector);
}
