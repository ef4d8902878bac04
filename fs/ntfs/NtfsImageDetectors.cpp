/*
 * Recognises sectors that match a 512-byte row of the built-in attribute-definition or upper-case
 * table images and records their positions as hits.
 */
#include "fs/ntfs/NtfsImageDetectors.h"

#include "fs/ntfs/NtfsAttrDefImage.h"
#include "fs/ntfs/NtfsUpCaseImage.h"

#include <algorithm>

bool CompareSector512(ntfs::Bytes sector, ntfs::Bytes row) {
    if (sector.size() < ntfs::kStride || row.size() < ntfs::kStride) return false;
    // Nearly every sector differs in its first bytes: they are compared
    // here, before a call compares the whole row.
    constexpr std::size_t kHead = 8;
    for (std::size_t i = 0; i < kHead; ++i)
        if (sector[i] != row[i]) return false;
    return std::equal(row.begin() + kHead, row.begin() + ntfs::kStride, sector.begin() + kHead);
}

int CNTFSAttrDefDetector::TestSector(std::int64_t sector, ntfs::Bytes bytes) {
    const ntfs::Bytes image = GetNTFSAttrDefImage();
    for (std::size_t row = 0; row < kNtfsAttrDefImageSize / ntfs::kStride; ++row)
        if (CompareSector512(bytes, image.subspan(row * ntfs::kStride, ntfs::kStride))) {
            // Returning at the first match records a sector once even if several rows are equal.
            hits_.AddHitSector(sector);
            return 1;
        }
    return 0;
}

int CNTFSUpCaseDetector::TestSector(std::int64_t sector, ntfs::Bytes bytes) {
    if (bytes.size() < ntfs::kStride) return 0;
    // Byte 1 picks the single row to compare, so the size test above must come first.
    if (!CompareSector512(bytes, GetNTFSUpCaseRow(bytes[1]))) return 0;
    hits_.AddHitSector(sector);
    return 1;
}
