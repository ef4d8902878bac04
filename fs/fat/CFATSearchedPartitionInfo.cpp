/*
 * Writes and reads back a FAT candidate's geometry and evidence flags behind the common partition
 * record, so Save and Load must keep the same fields, widths and order.
 */
#include "fs/fat/CFATSearchedPartitionInfo.h"

#include "engine/IRSData.h"

namespace {

template <typename T>
int Put(IRSData* s, T value) {
    std::uint8_t b[sizeof(T)];
    // Shifting out one byte at a time, lowest first, fixes the stored byte order whatever the
    // host's.
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return s->Write(b, sizeof(T));
}

template <typename T>
int Get(IRSData* s, T* value) {
    // Zeroed first, so bytes the stream leaves unfilled count as zero.
    std::uint8_t b[sizeof(T)] = {};
    const int result = s->Read(b, sizeof(T));
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | (static_cast<T>(b[i]) << (8 * i)));
    *value = v;
    return result;
}

}  // namespace

std::unique_ptr<CFATSearchedPartitionInfo> CreateFATSearchedPartitionInfo(std::int32_t bytesPerSector) {
    return std::make_unique<CFATSearchedPartitionInfo>(bytesPerSector);
}

// The field types set the length: 2 + 4 + 4 + 4 + 4 = 18 bytes, which must stay equal to
// kOwnRecordSize.
int CFATSearchedPartitionInfo::Save(IRSData* s) const {
    if (!s) return 0;
    CSearchedPartitionInfo::Save(s);
    Put(s, m_reservedSectors);
    Put(s, m_sectorsPerFat);
    Put(s, m_clusterCount);
    Put(s, m_rootLocation);
    return Put(s, m_flags);
}

int CFATSearchedPartitionInfo::Load(IRSData* s) {
    if (!s) return 0;
    CSearchedPartitionInfo::Load(s);
    Get(s, &m_reservedSectors);
    Get(s, &m_sectorsPerFat);
    Get(s, &m_clusterCount);
    Get(s, &m_rootLocation);
    return Get(s, &m_flags);
}
