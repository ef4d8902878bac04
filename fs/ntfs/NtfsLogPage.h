// Pages and record headers of the NTFS journal ($LogFile): the "RCRD" page
// test, its fix-up over all eight strides, and bounded views of the page
// header and of the log records inside a page.
#pragma once

#include "fs/ntfs/NtfsLayout.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ntfs {

inline constexpr std::size_t kLogPageSize = 4096;
// Page 0 and 1 are restart pages, 2 and 3 are not read; log records start here.
inline constexpr std::size_t kFirstLogRecordPage = 4;
// Log records of a page start after its header.
inline constexpr std::size_t kLogPageDataOffset = 64;
inline constexpr std::size_t kLogPageDataSize = kLogPageSize - kLogPageDataOffset;
inline constexpr std::size_t kLogRecordHeaderSize = 48;
inline constexpr std::uint16_t kLogPageUsaOffset = 40;
inline constexpr std::uint16_t kLogPageUsaCount = 9;

#pragma pack(push, 1)

struct LogPageHeader {
    char magic[4];                    // "RCRD"
    std::uint16_t usaOffset;          // 4: 40
    std::uint16_t usaCount;           // 6: 9
    std::int64_t lastLsn;             // 8: last record that starts on the page
    std::uint8_t unused[16];          // 16
    std::int64_t lastEndLsn;          // 32: last record that ends on the page
    std::uint8_t usa[18];             // 40
    std::uint8_t padding[6];          // 58
};
static_assert(sizeof(LogPageHeader) == 64);

struct LogRecordHeader {
    std::int64_t thisLsn;             // 0
    std::uint8_t unused1[16];         // 8
    std::uint32_t clientDataLength;   // 24
    std::uint8_t unused2[20];         // 28
    // 48: client data
    std::uint16_t redoOperation;      // 48
    std::uint16_t undoOperation;      // 50
    std::uint16_t redoOffset;         // 52
    std::uint16_t redoLength;         // 54
    std::uint16_t undoOffset;         // 56, from 48
    std::uint16_t undoLength;         // 58
    std::uint16_t targetAttribute;    // 60
    std::uint16_t lcnsToFollow;       // 62
    std::uint16_t recordOffset;       // 64: the attribute's offset in the MFT record
    std::uint16_t attributeOffset;    // 66: offset inside the attribute
    std::uint16_t clusterBlockOffset; // 68: 512-byte units inside the cluster
    std::uint16_t unused3;            // 70
    std::int64_t targetVcn;           // 72: of the $MFT data
    std::uint8_t unused4[8];          // 80
    // 88: redo data of record-image operations
};
static_assert(sizeof(LogRecordHeader) == 88);

#pragma pack(pop)

inline constexpr std::size_t kLogRecordFixedPart = sizeof(LogRecordHeader);

struct LogPageFields {
    std::int64_t lastLsn = 0;
    std::int64_t lastEndLsn = 0;
    // A record begun on this page goes on on the next one.
    bool Continues() const { return lastLsn != lastEndLsn; }
};

struct LogRecordFields {
    std::int64_t lsn = 0;
    std::uint32_t clientDataLength = 0;
    // 48 + client data length, in 64 bits so that no length from disk wraps.
    std::uint64_t TotalSize() const { return kLogRecordHeaderSize + std::uint64_t{clientDataLength}; }
};

}  // namespace ntfs

bool IsLogRecordPage(ntfs::Bytes page);
// Count 9, offset 40, and the update-sequence number at the end of each of the
// eight 512-byte strides.
bool CheckLogPageFixup(ntfs::Bytes page);
// Writes the saved words back when the page is a record page and the check
// passes; false (page unchanged) otherwise.
bool ApplyLogPageFixup(ntfs::MutableBytes page);
std::optional<ntfs::LogPageFields> GetLogPageHeader(ntfs::Bytes page);
// The record header at the start of `bytes` when its 48 bytes are all there.
std::optional<ntfs::LogRecordFields> GetLogRecordHeader(ntfs::Bytes bytes);
// Offset of the record whose LSN is `lsn`, searched at 64, 72, ... while a
// whole LSN fits in the page; none when absent.
std::optional<std::size_t> FindLogRecordByLsn(ntfs::Bytes page, std::int64_t lsn);
