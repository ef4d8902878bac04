/*
 * Checks and repairs log record pages and reads page headers and record headers within the bounds
 * of the given bytes. ApplyLogPageFixup should run before records are read, because until then the
 * last word of each 512-byte stride holds the sequence number instead of its data. Records are
 * then found by LSN.
 */
#include "fs/ntfs/NtfsLogPage.h"

#include "fs/ntfs/NtfsFixup.h"
#include "platform/os/ByteReader.h"

#include <cstring>

using ntfs::LogPageHeader;
using ntfs::LogRecordHeader;

bool IsLogRecordPage(ntfs::Bytes page) { return page.size() >= 4 && std::memcmp(page.data(), "RCRD", 4) == 0; }

bool CheckLogPageFixup(ntfs::Bytes page) {
    platform::ByteReader r(page);
    if (page.size() < ntfs::kLogPageSize) return false;
    // The count of 9 covers the sequence number itself and eight saved words, hence the minus one
    // below.
    if (r.U16(offsetof(LogPageHeader, usaCount)) != ntfs::kLogPageUsaCount) return false;
    if (r.U16(offsetof(LogPageHeader, usaOffset)) != ntfs::kLogPageUsaOffset) return false;
    return ntfs::CheckFixupStrides(page, ntfs::kLogPageUsaOffset, ntfs::kLogPageUsaCount - 1);
}

bool ApplyLogPageFixup(ntfs::MutableBytes page) {
    if (!IsLogRecordPage(page) || !CheckLogPageFixup(page)) return false;
    return ntfs::ApplyFixupStrides(page, ntfs::kLogPageUsaOffset, ntfs::kLogPageUsaCount - 1);
}

std::optional<ntfs::LogPageFields> GetLogPageHeader(ntfs::Bytes page) {
    platform::ByteReader r(page);
    const auto last = r.I64(offsetof(LogPageHeader, lastLsn));
    const auto lastEnd = r.I64(offsetof(LogPageHeader, lastEndLsn));
    if (!last || !lastEnd) return std::nullopt;
    return ntfs::LogPageFields{*last, *lastEnd};
}

std::optional<ntfs::LogRecordFields> GetLogRecordHeader(ntfs::Bytes bytes) {
    if (bytes.size() < ntfs::kLogRecordHeaderSize) return std::nullopt;
    platform::ByteReader r(bytes);
    return ntfs::LogRecordFields{*r.I64(offsetof(LogRecordHeader, thisLsn)),
                                 *r.U32(offsetof(LogRecordHeader, clientDataLength))};
}

std::optional<std::size_t> FindLogRecordByLsn(ntfs::Bytes page, std::int64_t lsn) {
    platform::ByteReader r(page);
    // In a 4096-byte page the last offset tried is 4088, so a record found there has only its LSN
    // on this page.
    for (std::size_t off = ntfs::kLogPageDataOffset; r.Has(off, 8); off += 8)
        if (r.I64(off) == lsn) return off;
    return std::nullopt;
}
