// TIFF (and the camera raws built on it): the chain of image directories,
// their sub-image and Exif directories, every entry's values and every strip
// or tile the directories place inside the file. BigTIFF is not checked.
#pragma once

#include "carving/check/CheckedBytes.h"

bool OpensAsTiff(platform::Bytes head);
ContentCheckResult CheckTiff(CheckedBytes& bytes);
