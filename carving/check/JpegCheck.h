// JPEG: the scan data decoded to the end-of-image marker by libjpeg, whose
// warnings of corrupt data or an early end count as broken. Decoded at an
// eighth of the size (every Huffman code still read, the inverse transform
// cheap) a row at a time; progressive images are decoded to their
// coefficients only (libjpeg keeps them all for the later scans).
#pragma once

#include "carving/check/CheckedBytes.h"

ContentCheckResult CheckJpeg(CheckedBytes& bytes);
