// A cheaper proof than libjpeg's decode that the one scan of a sequential
// Huffman-coded JPEG is whole: its entropy-coded data walked code by code
// with libjpeg's own tables, no coefficient kept. Every block's codes must
// fit its 64 coefficients, the restart markers come in their order, and the
// end-of-image marker follows the last block with no byte between. It only
// ever says "whole"; anything it does not take, or finds otherwise, is left
// to the decode, which says where and why. It is stricter than the decode,
// never more lenient: it takes only frames libjpeg decodes without a
// warning when their data is as the walk found it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include <jpeglib.h>

#include "carving/check/CheckedBytes.h"

// Where the JPEG ends (after its end-of-image marker) when the walk finds
// its scan whole: `info` holds the header libjpeg read up to the scan, whose
// entropy-coded data starts at `scanStart`. Nothing for a frame the walk
// does not take, for data it does not find whole, a failed read or a stop.
std::optional<std::int64_t> WalkJpegScan(CheckedBytes& bytes, const jpeg_decompress_struct& info,
                                         std::int64_t scanStart);
