// JPEG: the application segments of its header walked by their own
// structure (JpegSegments.h), then the scan data decoded to the end-of-image marker by libjpeg, whose
// warnings of corrupt data or an early end count as broken. The one scan of
// a sequential frame of 32 KiB or more is walked first, code by code
// (JpegEntropyScan.h): its "whole" saves the decode; anything else is the
// decode's to say. Decoded at an
// eighth of the size (every Huffman code still read, the inverse transform
// cheap) a row at a time; progressive images are decoded to their
// coefficients only (libjpeg keeps them all for the later scans), when they
// fit the check's memory, each scan's blocks counted as the check's work. A
// frame whose height a DNL marker gives is not checked (libjpeg cannot).
#pragma once

#include "carving/check/CheckedBytes.h"

ContentCheckResult CheckJpeg(CheckedBytes& bytes);
// The same of a JPEG that starts at `start` inside the bytes (a PDF's image
// stream); where it ends, or breaks, as offsets in the bytes.
ContentCheckResult CheckJpegAt(CheckedBytes& bytes, std::int64_t start);
// The same of an Exif thumbnail: its own segments walked, no thumbnail of
// its own decoded.
ContentCheckResult CheckJpegThumbnail(CheckedBytes& bytes);

// The check with libjpeg's decode alone (no walk first), and the walk alone
// (whole where it finds the scan so, not checked otherwise): what the tests
// hold the check's verdicts against.
ContentCheckResult CheckJpegByDecode(CheckedBytes& bytes);
ContentCheckResult CheckJpegByWalk(CheckedBytes& bytes);
