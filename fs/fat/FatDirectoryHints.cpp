/*
 * Saves the directory sector records to a stream and loads them back as a 32-bit count followed by
 * the records. Each record holds its sector in 8 bytes, then its two clusters in 4 bytes each,
 * lowest byte first. Both directions share these offsets, so a change to one needs the same change
 * in the other.
 */
#include "fs/fat/FatDirectoryHints.h"

#include "engine/IRSData.h"

#include <array>

namespace {

template <typename T>
void Put(std::uint8_t* at, T value) {
    // Four-byte 0x1234 becomes 34 12 00 00, whatever the host's byte order.
    for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

template <typename T>
T Get(const std::uint8_t* at) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{at[i]} << (8 * i);
    return static_cast<T>(v);
}

}  // namespace

void SaveDirectoryHints(const FatDirectoryClusterMap& records, IRSData& stream) {
    std::array<std::uint8_t, 4> count{};
    Put(count.data(), static_cast<std::uint32_t>(records.size()));
    stream.Write(count.data(), count.size());
    for (const FatDirectorySectorRecord& r : records) {
        std::array<std::uint8_t, FatDirectorySectorRecord::kSavedSize> bytes{};
        Put(bytes.data(), r.sector);
        Put(bytes.data() + 8, r.dotCluster);
        Put(bytes.data() + 12, r.dotDotCluster);
        stream.Write(bytes.data(), bytes.size());
    }
}

void LoadDirectoryHints(FatDirectoryClusterMap& records, IRSData& stream) {
    records.clear();
    std::array<std::uint8_t, 4> count{};
    stream.Read(count.data(), count.size());
    const std::uint32_t n = Get<std::uint32_t>(count.data());
    for (std::uint32_t i = 0; i < n; ++i) {
        std::array<std::uint8_t, FatDirectorySectorRecord::kSavedSize> bytes{};
        stream.Read(bytes.data(), bytes.size());
        // The set is keyed by sector, so a repeated sector keeps its first record.
        records.insert({Get<std::int64_t>(bytes.data()), Get<std::uint32_t>(bytes.data() + 8),
                        Get<std::uint32_t>(bytes.data() + 12)});
    }
}
