/*
 * Reads a file's NTFS record from disk again and copies one attribute's bytes into the caller's
 * buffer. LoadNTFSFileRecordOfNode starts both node-based readers; the attribute they pick then
 * goes to CopyNTFSResidentValue when its value lies in the record, or through
 * ReadNTFSAttributeData to the device when it lies in runs. Nothing is kept between calls. The
 * output length is written only on success, but a failed call may already have changed the buffer.
 */
#include "fs/ntfs/NtfsRecordFetch.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/MappingPairs.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Data = CNTFSFileRecordDataRunsAttribute;

// Read whatever size the record has: 8,192 bytes with 512-byte sectors, 65,536 with 4,096-byte
// ones.
constexpr std::int64_t kRecordReadSectors = 16;

}  // namespace

std::unique_ptr<CNTFSFileRecord> LoadNTFSFileRecordOfNode(const CFileNode* node, IStorageDevice* device) {
    if (!node || !device || node->IsFileSystemNode()) return nullptr;
    // The cast gives null for properties of another kind, so such nodes are refused before the
    // device is touched.
    const auto* properties = dynamic_cast<const CNTFSFileProperties*>(node->GetProperties());
    if (!properties || (properties->GetAttributes() & kAttrFolder)) return nullptr;
    const std::uint32_t sectorSize = device->GetSectorSize();
    if (sectorSize == 0) return nullptr;
    std::vector<std::uint8_t> buffer(kRecordReadSectors * sectorSize, 0);
    if (!device->ReadSectors(buffer.data(), properties->GetRecordSector(), kRecordReadSectors)) return nullptr;
    auto record = std::make_unique<CNTFSFileRecord>(buffer, properties->GetRecordSector(), device,
                                                    properties->GetRecordRefList());
    // The sectors can read well and still yield no usable record; refusing it here lets callers
    // search for attributes straight after their null test.
    if (!record->HasImage()) return nullptr;
    return record;
}

// Copies all or nothing: a value one byte longer than the buffer leaves both the buffer and
// outLength as they were.
bool CopyNTFSResidentValue(ntfs::Bytes attribute, ntfs::MutableBytes buffer, std::uint64_t& outLength) {
    const auto value = CNTFSFileRecordAttribute::GetResidentValue(attribute);
    if (!value || value->size() > buffer.size()) return false;
    std::copy(value->begin(), value->end(), buffer.begin());
    outLength = value->size();
    return true;
}

bool ReadNTFSResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& outLength,
                          ntfs::MutableBytes buffer) {
    auto record = LoadNTFSFileRecordOfNode(node, device);
    if (!record) return false;
    // The index counts $DATA attributes, named ones included. With a named stream at 0 and the
    // file's own data at 1, the first pass skips and the second copies; running out of attributes
    // ends the loop.
    for (int i = 0;; ++i) {
        const auto found = record->FindAttribute(ntfs::kAttrData, i);
        if (!found) return false;
        if (Data::IsNamed(found->attribute.bytes)) continue;
        // The first unnamed attribute decides, so a non-resident one fails here and the search
        // goes no further.
        if (Data::IsNonResident(found->attribute.bytes)) return false;
        return CopyNTFSResidentValue(found->attribute.bytes, buffer, outLength);
    }
}

bool ReadNTFSAttributeData(ntfs::Bytes attribute, std::uint64_t& outLength, ntfs::MutableBytes buffer,
                           std::int64_t partitionStartSector, std::uint32_t sectorsPerCluster,
                           IStorageDevice* device) {
    if (!Data::IsNonResident(attribute)) return CopyNTFSResidentValue(attribute, buffer, outLength);
    if (!device || sectorsPerCluster == 0) return false;
    const std::uint64_t sectorSize = device->GetSectorSize();
    if (sectorSize == 0) return false;
    CNoneResidentNTFSDataRunList runs;
    const auto pairs = Data::GetMappingPairs(attribute);
    runs.DecodeMappingPairs(pairs.data(), pairs.size());
    // Serves both as the next write position in the buffer and, after the loop, as the cap on the
    // length reported.
    std::uint64_t sectorsRead = 0;
    for (const DataRun& run : runs.Runs()) {
        // A run without a positive length ends the walk but is not a failure: what was read before
        // it still counts.
        if (run.length <= 0) break;
        std::uint64_t count = 0;
        if (__builtin_mul_overflow(static_cast<std::uint64_t>(run.length), sectorsPerCluster, &count)) break;
        // Stop before a run that would not fit whole in the buffer.
        if (count > buffer.size() / sectorSize || (sectorsRead + count) * sectorSize > buffer.size()) break;
        // Runs are packed end to end. With 512-byte sectors, a 10,000-byte buffer and runs of 8
        // sectors, two runs fill 8,192 bytes and the third is left out, since 24 sectors need
        // 12,288.
        std::uint8_t* at = buffer.data() + sectorsRead * sectorSize;
        if (run.IsSparse()) {
            std::memset(at, 0, count * sectorSize);
        } else {
            // Run starts count clusters from the partition's start: partition sector 2048, run
            // start 100 and 8 sectors per cluster give sector 2848. The sum is unsigned so that it
            // cannot overflow as a signed value before the range test.
            const std::uint64_t first = static_cast<std::uint64_t>(partitionStartSector) +
                                        static_cast<std::uint64_t>(run.start) * sectorsPerCluster;
            if (run.start < 0 || first > static_cast<std::uint64_t>(INT64_MAX)) return false;
            if (!device->ReadSectors(at, static_cast<std::int64_t>(first), static_cast<std::int64_t>(count)))
                return false;
        }
        sectorsRead += count;
    }
    const std::int64_t initialized = Data::GetInitializedSize(attribute);
    // With 16 sectors of 512 bytes read and an initialized size of 5,000, the result is 5,000;
    // with only 8 sectors read it is 4,096. A short buffer therefore shows as a smaller length,
    // not as false.
    outLength = std::min<std::uint64_t>(initialized > 0 ? static_cast<std::uint64_t>(initialized) : 0,
                                        sectorsRead * sectorSize);
    return true;
}

bool ReadNTFSEfsStream(const CFileNode* node, IStorageDevice* device, std::uint64_t& outLength,
                       ntfs::MutableBytes buffer) {
    auto record = LoadNTFSFileRecordOfNode(node, device);
    if (!record) return false;
    const auto found = record->FindAttribute(ntfs::kAttrLoggedUtilityStream, 0);
    if (!found) return false;
    std::int64_t start = 0;
    std::int32_t spc = 0;
    if (!node->GetPartitionInfo(&start, &spc) || spc <= 0) return false;
    std::uint64_t length = 0;
    const ntfs::Bytes a = found->attribute.bytes;
    if (!ReadNTFSAttributeData(a, length, buffer, start, static_cast<std::uint32_t>(spc), device)) return false;
    // The full size comes from a different header field for each form of attribute. It is not the
    // length just read, so a non-resident stream cut short by a small buffer can still pass the
    // test below.
    const std::uint64_t expected = Data::IsNonResident(a) ? static_cast<std::uint64_t>(Data::GetDataSize(a))
                                                          : Data::GetValueLength(a);
    // Only bytes counted as read are searched for the word, so old buffer contents cannot make it
    // match.
    const auto word = platform::le64(ntfs::Bytes(buffer.data(), std::min<std::uint64_t>(length, buffer.size())), 0);
    if (!word || *word != expected) return false;
    outLength = length;
    return true;
}
