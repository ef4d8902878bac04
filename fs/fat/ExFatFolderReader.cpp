#include "fs/fat/ExFatFolderReader.h"

#include "fs/fat/ExFatDirEntries.h"
#include "fs/fat/ExFatDirEntryLayout.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr std::uint8_t kInUseBit = 0x80;
constexpr std::uint8_t kNoFatChainFlag = 0x02;

bool InUse(platform::Bytes entry) { return (entry[0] & kInUseBit) != 0; }

}  // namespace

void ExFatFolderReader::Configure(std::uint32_t sectorShift, std::uint32_t clusterShift, std::uint64_t deviceSectors) {
    m_sectorShift = sectorShift;
    m_clusterShift = clusterShift;
    m_deviceSectors = deviceSectors;
}

void ExFatFolderReader::Reset() {
    m_set = ExFatEntrySet{};
    m_setBytes.Clear();
    m_name.Clear();
}

bool ExFatFolderReader::ParseCluster(platform::Bytes entries, std::uint64_t position) {
    bool ok = true;
    for (std::size_t off = 0; ok && off + kExFatEntrySize <= entries.size(); off += kExFatEntrySize) {
        const platform::Bytes entry = entries.subspan(off, kExFatEntrySize);
        if (IsSpareOfSet(entry)) {
            OnSpareEntry(entry);
            ++m_set.entriesSeen;
            continue;
        }
        switch (entry[0]) {
        case kExFatLabel:
        case kExFatLabel & ~kExFatInUse: ok = OnLabelEntry(entry); break;
        case kExFatFile:
        case kExFatFile & ~kExFatInUse: ok = OnFileEntry(entry, position); break;
        case kExFatStream:
        case kExFatStream & ~kExFatInUse: ok = OnStreamEntry(entry); break;
        case kExFatName:
        case kExFatName & ~kExFatInUse: ok = OnNameEntry(entry); break;
        case kExFatBitmap:
        case kExFatUpcase: break;
        default: ok = false; break;
        }
        ++m_set.entriesSeen;
    }
    return ok;
}

bool ExFatFolderReader::OnFileEntry(platform::Bytes entry, std::uint64_t position) {
    Reset();
    if (!IsValidFileEntry(entry)) return false;
    const platform::ByteReader r(entry);
    using L = ExFatFileEntryLayout;
    m_setBytes.Start(entry);
    m_set.entriesTaken = 1;
    m_set.inUse = InUse(entry) ? 1 : 0;
    m_set.secondariesExpected = r.U8Or(offsetof(L, secondaryCount));
    m_set.attributes = r.U16Or(offsetof(L, fileAttributes));
    m_set.createTimestamp = r.U32Or(offsetof(L, createTimestamp));
    m_set.create10ms = r.U8Or(offsetof(L, create10ms));
    m_set.lastModifiedTimestamp = r.U32Or(offsetof(L, lastModifiedTimestamp));
    m_set.lastAccessedTimestamp = r.U32Or(offsetof(L, lastAccessedTimestamp));
    m_set.position = position;
    return true;
}

std::uint64_t ExFatFolderReader::BytesToDeviceEnd(std::uint32_t firstCluster) const {
    if (firstCluster < 2 || m_clusterShift < m_sectorShift || m_clusterShift - m_sectorShift >= 32) return 0;
    const std::uint64_t sector = m_clusterHeap + (std::uint64_t{firstCluster - 2} << (m_clusterShift - m_sectorShift));
    if (sector >= m_deviceSectors) return 0;
    return (m_deviceSectors - sector) << m_sectorShift;
}

bool ExFatFolderReader::OnStreamEntry(platform::Bytes entry) {
    const ExFatStreamCheck check = CheckStreamEntry(entry, m_sectorShift, m_clusterShift, m_deviceSectors);
    if (check == ExFatStreamCheck::kInvalid) return false;
    // Only right after its own file entry, and in the same state.
    if (m_set.entriesTaken != 1 || m_set.entriesSeen != m_set.entriesTaken || m_set.inUse != (InUse(entry) ? 1 : 0) ||
        m_set.secondariesExpected == 0) {
        Reset();
        return true;
    }
    const platform::ByteReader r(entry);
    using L = ExFatStreamEntryLayout;
    m_setBytes.Add(entry);
    m_set.entriesTaken = 2;
    --m_set.secondariesExpected;
    m_set.dataLength = r.U64Or(offsetof(L, dataLength));
    m_set.validDataLength = r.U64Or(offsetof(L, validDataLength), UINT64_MAX);
    m_set.firstCluster = r.U32Or(offsetof(L, firstCluster));
    if (check == ExFatStreamCheck::kLongerThanDevice) {
        // A length longer than the device is damage: what the device holds
        // from the first cluster on is kept, and the rest of the folder is
        // still read.
        m_set.dataLength = std::min(m_set.dataLength, BytesToDeviceEnd(m_set.firstCluster));
        m_set.clipped = 1;
    }
    m_set.noFatChain = (r.U8Or(offsetof(L, flags)) & kNoFatChainFlag) ? 1 : 0;
    m_set.nameLength = r.U8Or(offsetof(L, nameLength));
    m_name.Start(m_set.nameLength);
    return true;
}

bool ExFatFolderReader::OnNameEntry(platform::Bytes entry) {
    // A name entry of the right shape is read whatever characters it holds:
    // a name no file can have here (a '/', "../x") is made safe where it is
    // shown and written, and the set's checksum must then match. Anything
    // else ends the cluster.
    if (!IsNameShapedEntry(entry)) return false;
    if (m_set.inUse != (InUse(entry) ? 1 : 0) || m_set.entriesTaken < 2 || m_set.entriesSeen != m_set.entriesTaken ||
        m_set.secondariesExpected == 0) {
        Reset();
        return true;
    }
    m_setBytes.Add(entry);
    ++m_set.entriesTaken;
    --m_set.secondariesExpected;
    m_name.Add(entry);
    if (m_set.secondariesExpected == 0) FinishSet();
    return true;
}

bool ExFatFolderReader::IsSpareOfSet(platform::Bytes entry) const {
    return m_set.entriesTaken >= 2 && m_set.entriesSeen == m_set.entriesTaken && m_set.secondariesExpected > 0 &&
           m_name.Complete() && IsSpareSecondaryEntry(entry);
}

void ExFatFolderReader::OnSpareEntry(platform::Bytes entry) {
    m_setBytes.AddSpare(entry);
    ++m_set.entriesTaken;
    --m_set.secondariesExpected;
    if (m_set.secondariesExpected == 0) FinishSet();
}

void ExFatFolderReader::FinishSet() {
    // Converted once the set is whole, so that a character cut between two
    // name entries is not lost. A set its checksum refuses is left out; the
    // folder's other sets are still read.
    WideToAnsiUnderscore(m_name.Units().data(), m_name.Units().size(), m_set.name, ExFatEntrySet::kMaxNameBytes + 1);
    if (m_setBytes.Accepts()) m_finished.push_back(m_set);
    Reset();
}

bool ExFatFolderReader::OnLabelEntry(platform::Bytes) {
    // Nothing of the label is used here, so a label the format would not
    // allow (a real volume written with a 15-character one exists) must not
    // end the root folder's listing.
    return true;
}
