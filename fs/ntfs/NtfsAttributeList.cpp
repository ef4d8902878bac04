/*
 * Collects the other MFT records that hold parts of a file, starting from the record's
 * $ATTRIBUTE_LIST. BuildNTFSExtensionRefs has ParseNTFSAttributeList check and copy the record;
 * ParseFixedUp then takes the list from the resident value or through ReadNonResidentList and
 * gathers the record numbers its entries name. Each number is last turned into a device sector
 * through the $MFT runs, so those runs must be filled in before the call.
 */
#include "fs/ntfs/NtfsAttributeList.h"

#include "fs/ntfs/NtfsMftRuns.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRunList.h"
#include "storage/IStorageDevice.h"

#include <algorithm>

using Attr = CNTFSFileRecordDataRunsAttribute;
using ntfs::AttributeListEntry;

// Several entries may name one record, so a repeated number is refused and the first reference
// stays in its place.
bool CNTFSRecordRefList::Add(const NtfsRecordRef& ref) {
    if (Contains(ref.recordNumber)) return false;
    m_items.push_back(ref);
    return true;
}

bool CNTFSRecordRefList::Contains(std::int64_t recordNumber) const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const NtfsRecordRef& r) { return r.recordNumber == recordNumber; });
}

namespace {

// Reads a non-resident list's clusters, run by run, into a buffer of its
// allocated size; stops before a run that would not fit. Empty when a run
// does not read.
std::vector<std::uint8_t> ReadNonResidentList(ntfs::Bytes attribute, std::int64_t start, std::uint32_t spc,
                                              IStorageDevice* device, std::uint32_t& total) {
    total = static_cast<std::uint32_t>(Attr::GetInitializedSize(attribute));
    const auto capacity = static_cast<std::uint32_t>(Attr::GetAllocatedSize(attribute));
    // With capacity at least total, the caller's walk, which ends at total, never leaves the
    // buffer.
    if (total == 0 || capacity < total || capacity > kMaxNtfsAttributeListBytes || !device || spc == 0) return {};
    const std::uint32_t sectorSize = device->GetSectorSize();
    if (sectorSize == 0) return {};
    std::vector<std::uint8_t> buffer(capacity, 0);
    CNTFSRunList runs;
    DecodeNTFSDataRuns(Attr::GetMappingPairs(attribute), runs);
    std::uint64_t sectorsRead = 0;
    for (const auto& e : runs.Extents()) {
        // A list is never sparse; a hole or a nonsense run ends the read.
        if (e.lcn < 0 || e.length <= 0 || e.length > capacity) break;
        // The length is at most 4 Mi here, so the product with a 32-bit spc stays below 2^54.
        const std::uint64_t count = static_cast<std::uint64_t>(e.length) * spc;
        // With 512-byte sectors, 8 per cluster and a capacity of 8192, a run of 2 clusters fills
        // the buffer and a further run ends the loop. What was read before a break is kept, and
        // the rest stays zero, which the entry walk takes as the end.
        if ((sectorsRead + count) * sectorSize > capacity) break;
        // Runs count clusters from the start of the volume: start 2048, LCN 100 and 8 sectors per
        // cluster give sector 2848.
        const auto first = static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(e.lcn) * spc;
        if (first > static_cast<std::uint64_t>(INT64_MAX)) break;
        // A list with sectors that did not read is no list: zeros would end
        // it early and hide the records that hold the rest of the file.
        if (!device->ReadSectorsStrict(buffer.data() + sectorsRead * sectorSize, static_cast<std::int64_t>(first),
                                       static_cast<std::int64_t>(count)))
            return {};
        sectorsRead += count;
    }
    return buffer;
}

// The image must have its fixup applied already, since the list's bytes may cover the last two
// bytes of a sector.
std::unique_ptr<CNTFSRecordRefList> ParseFixedUp(ntfs::Bytes image, std::int64_t start, std::uint32_t spc,
                                                 IStorageDevice* device) {
    const auto list = FindNTFSAttribute(image, ntfs::kAttrAttributeList, 0);
    if (!list) return nullptr;
    // Owns the bytes of a non-resident list. The entries view points into it, so it has to live
    // until the walk is done.
    std::vector<std::uint8_t> read;
    ntfs::Bytes entries;
    std::uint32_t total = 0;
    if (!Attr::IsNonResident(list->bytes)) {
        const auto value = Attr::GetResidentValue(list->bytes);
        if (!value) return nullptr;
        entries = *value;
        total = static_cast<std::uint32_t>(entries.size());
    } else {
        if (Attr::GetMappingPairs(list->bytes).empty()) return nullptr;
        // Here total becomes the initialized size, while the buffer has the allocated size; the
        // walk must not go by the buffer's length.
        read = ReadNonResidentList(list->bytes, start, spc, device, total);
        if (read.empty()) return nullptr;
        entries = read;
    }
    auto refs = std::make_unique<CNTFSRecordRefList>();
    platform::ByteReader r(entries);
    for (std::size_t pos = 0; pos < total;) {
        const auto type = r.U32(pos + offsetof(AttributeListEntry, type));
        const auto length = r.U16(pos + offsetof(AttributeListEntry, length));
        const auto reference = r.U64(pos + offsetof(AttributeListEntry, fileReference));
        // An entry cut by the end of the list ends the walk.
        if (!type || !length || !reference || *type == 0 || *length == 0) break;
        // The mask drops the sequence number in the top 16 bits: 0x0005000000000027 gives record
        // 39. The base record's own number may be added too; BuildNTFSExtensionRefs removes it
        // once sectors are known.
        refs->Add({-1, static_cast<std::int64_t>(*reference & ntfs::kRecordNumberMask)});
        pos += *length;
    }
    if (refs->IsEmpty()) return nullptr;
    return refs;
}

}  // namespace

std::unique_ptr<CNTFSRecordRefList> ParseNTFSAttributeList(ntfs::Bytes image, std::int64_t partitionStartSector,
                                                           std::uint32_t sectorsPerCluster, IStorageDevice* device) {
    if (image.empty() || !IsValidNTFSFileRecord(image)) return nullptr;
    // The list is read from a fixed-up private copy; the caller's bytes stay.
    std::vector<std::uint8_t> copy(image.begin(), image.begin() + std::min(image.size(), ntfs::kMaxRecordSize));
    // A copy that does not pass the fixup check is parsed as it stands rather than refused.
    if (CheckNTFSRecordFixup(copy)) ApplyNTFSRecordFixup(copy);
    return ParseFixedUp(copy, partitionStartSector, sectorsPerCluster, device);
}

// Maps only the record's first sector. With 8 sectors per cluster and 2 per record, record 39
// starts at sector 78 of the $MFT, which is VCN 9, remainder 6; if that VCN lies at LCN 1000 and
// the partition at 2048, the answer is 2048 + 8000 + 6 = 10054.
std::int64_t NTFSRecordNumberToSector(std::int64_t recordNumber, std::uint32_t sectorsPerCluster,
                                      std::int64_t partitionStartSector, const CNTFSMftRuns& mftRuns,
                                      std::uint32_t sectorsPerRecord) {
    if (sectorsPerCluster == 0 || recordNumber < 0) return -1;
    // Multiplied unsigned because signed overflow is undefined; a product with the top bit set
    // turns negative and is refused below.
    const auto s = static_cast<std::int64_t>(static_cast<std::uint64_t>(recordNumber) * sectorsPerRecord);
    if (s < 0) return -1;
    const std::int64_t lcn = mftRuns.GetRuns().VcnToLcn(s / sectorsPerCluster);
    if (lcn < 0) return -1;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(partitionStartSector) +
                                     static_cast<std::uint64_t>(lcn) * sectorsPerCluster + s % sectorsPerCluster);
}

std::unique_ptr<CNTFSRecordRefList> BuildNTFSExtensionRefs(ntfs::Bytes image, std::int64_t recordSector,
                                                           std::uint32_t sectorsPerCluster,
                                                           std::int64_t partitionStartSector, IStorageDevice* device,
                                                           const CNTFSMftRuns& mftRuns, std::uint32_t sectorsPerRecord) {
    auto refs = ParseNTFSAttributeList(image, partitionStartSector, sectorsPerCluster, device);
    if (!refs) return nullptr;
    auto& items = refs->Items();
    for (auto& item : items)
        item.sector = NTFSRecordNumberToSector(item.recordNumber, sectorsPerCluster, partitionStartSector, mftRuns,
                                               sectorsPerRecord);
    // Runs after every item is resolved, as both tests look at the sector. recordSector must be an
    // absolute device sector like the resolved ones, or the record would be listed as its own
    // extension.
    std::erase_if(items, [&](const NtfsRecordRef& r) { return r.sector == -1 || r.sector == recordSector; });
    if (items.empty()) return nullptr;
    return refs;
}
