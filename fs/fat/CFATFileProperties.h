// The file properties of the FAT kind (1): filled from a 32-byte directory
// entry and the long name before it; carries the start cluster and the parent
// folder's cluster the FAT searches link nodes by.
#pragma once

#include "fs/fat/CFatFamilyProperties.h"
#include "platform/os/ByteReader.h"

#include <cstddef>

class CFATFileProperties final : public CFatFamilyProperties {
public:
    std::uint8_t GetMark() const override { return 0; }
    int SetMark(std::uint8_t) override { return 1; }
    int GetFileSystemKind() const override { return 1; }

    void SetStartCluster(std::uint32_t cluster) { m_startCluster = cluster; }
    std::uint32_t GetStartCluster() const { return m_startCluster; }

    void SetCreationTime(std::uint16_t dosDate, std::uint16_t dosTime, std::uint8_t hundredths = 0) {
        m_creationTime = WithHundredths(DosDateTimeOrZero(dosDate, dosTime), hundredths);
    }
    void SetLastWriteTime(std::uint16_t dosDate, std::uint16_t dosTime) { m_lastWriteTime = DosDateTimeOrZero(dosDate, dosTime); }
    void SetLastAccessDate(std::uint16_t dosDate) { m_lastAccessTime = DosDateTimeOrZero(dosDate, 0); }
    void ClearCreationTime() { m_creationTime = 0; }
    void ClearLastWriteTime() { m_lastWriteTime = 0; }
    void ClearLastAccessTime() { m_lastAccessTime = 0; }
};

// A new empty object.
platform::RefPtr<CFATFileProperties> CreateFATFileProperties();

// A new object named `name` and filled from the 32-byte entry; null when
// either is missing. Start and parent cluster stay 0.
platform::RefPtr<CFATFileProperties> MakeFATProperties(const char* name, platform::Bytes entry);

// Longest long name assembled from the entries before one short entry, in
// bytes of UTF-8: twenty long-name entries of 13 units, 3 bytes each.
constexpr std::size_t kMaxAssembledLongName = 20 * 13 * 3;

// The properties of the first short entry in `length` bytes of directory
// entries, named by the long-name entries before it (when their name is
// valid) or by its 8.3 name; null when no short entry lies within the bytes.
platform::RefPtr<CFATFileProperties> BuildFATPropertiesFromEntries(platform::Bytes entries, std::size_t length);
