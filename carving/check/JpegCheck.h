// JPEG: the application segments of its header walked by their own
// structure (JpegSegments.h), then the scan data. The one scan of a
// sequential Huffman frame holding every component is walked code by code
// (JpegEntropyScan.h), and the walk's verdict stands, whole or damaged:
// libjpeg's decoder passes over some of what the walk finds. Other frames
// are decoded by libjpeg to the end-of-image marker, its warnings of
// corrupt data or an early end counting as broken, each code read by its
// careful path (it is given fewer bytes at once than its fast path asks
// for). Sequential frames are decoded at an eighth of the size a row at a
// time; progressive ones to their coefficients only (libjpeg keeps them all
// for the later scans), when they fit the check's memory, each scan's
// blocks counted as the check's work. Not checked, with why: an
// arithmetic-coded frame (libjpeg's decoder reads zeros at a marker without
// a word, so a scan cut short decodes as whole; where it warns, the frame
// is broken) and a frame whose height a DNL marker gives (libjpeg cannot
// read it).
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
// (its verdict where it takes the frame and reads to the end-of-image
// marker, not checked otherwise): what the tests hold the check's verdicts
// against.
ContentCheckResult CheckJpegByDecode(CheckedBytes& bytes);
ContentCheckResult CheckJpegByWalk(CheckedBytes& bytes);
