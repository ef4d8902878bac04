// TIFF (and the camera raws built on it): the chain of image directories,
// their sub-image and Exif directories, every entry's values and every strip
// or tile the directories place inside the file. BigTIFF is not checked.
#pragma once

#include "carving/check/CheckedBytes.h"

bool OpensAsTiff(platform::Bytes head);
ContentCheckResult CheckTiff(CheckedBytes& bytes);

// The TIFF block of a JPEG's Exif segment, the bytes its own: the same walk
// with the rules of Exif (every entry of a type Exif knows; the GPS and
// interoperability directories walked), and where the thumbnail its
// directories name lies (both 0 when none is named).
struct ExifThumbnail {
    std::int64_t at = 0;
    std::int64_t length = 0;
};
ContentCheckResult CheckExifTiff(CheckedBytes& bytes, ExifThumbnail& thumbnail);
