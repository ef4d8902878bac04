#include "fs/ntfs/NtfsImageDetectors.h"

#include "fs/ntfs/NtfsAttrDefImage.h"
#include "fs/ntfs/NtfsUpCaseImage.h"

#include <algorithm>

bool CompareSector512(ntfs::Bytes sector, ntfs::Bytes row) {
    return sector.size() >= ntfs::kStride && row.size() >= ntfs::kStride &&
           std::equal(row.begin(), row.begin() + ntfs::kStride, sector.begin());
}

int CNTFSAttrDefDetector::TestSector(std::int64_t sector, ntfs::Bytes bytes) {
    const ntfs::Bytes image = GetNTFSAttrDefImage();
    for (std::size_t row = 0; row < kNtfsAttrDefImageSize / ntfs::kStride; ++row)
        if (CompareSector512(bytes, image.subspan(row * ntfs::kStride, ntfs::kStride))) {
            hits_.AddHitSector(sector);
            return 1;
        }
    return 0;
}

int CNTFSUpCaseDetector::TestSector(std::int64_t sector, ntfs::Bytes bytes) {
    if (bytes.size() < ntfs::kStride) return 0;
    if (!CompareSector512(bytes, GetNTFSUpCaseRow(bytes[1]))) return 0;
    hits_.AddHitSector(sector);
    return 1;
}
