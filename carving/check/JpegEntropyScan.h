// The one scan of a sequential Huffman-coded JPEG walked code by code with
// libjpeg's own tables (or the standard ones libjpeg puts in for a table the
// file leaves out), no coefficient kept: every block's codes must be codes
// and fit its 64 coefficients, the restart markers come in their order, and
// a marker follows the last block with no byte between. Where it takes a
// frame, its verdict stands both ways: libjpeg's decoder passes over what it
// finds here (a code longer than 16 bits read as a zero on its fast path, a
// run past a block's end, bytes after the last block held in its bit
// buffer and dropped), so its decode would prove nothing more.
#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "carving/check/CheckedBytes.h"

struct JpegScanWalk {
    enum class Verdict : std::uint8_t {
        // A frame the walk does not take (progressive, arithmetic-coded, a
        // component in a scan of its own, a table or sampling libjpeg
        // refuses): the decode is to say.
        kNotTaken,
        // Every block read and the end-of-image marker right after them.
        kWhole,
        // Every block read, and a marker other than the end-of-image right
        // after them (a comment, a second scan): what follows is the decode's.
        kScanWhole,
        // Bits that are no code, a run past a block's end, a restart marker
        // out of turn, the data cut by a marker, or bytes between the last
        // block and a marker: damaged from the MCU that holds it.
        kBroken,
        // A failed read or a stop.
        kNotChecked,
    };
    Verdict verdict = Verdict::kNotTaken;
    // kWhole: after the end-of-image marker; kBroken: where the MCU that
    // breaks starts (its first byte, or a byte before it).
    std::int64_t at = -1;
};

// The walk of the scan whose entropy-coded data starts at `scanStart`:
// `info` holds the header libjpeg read up to it.
JpegScanWalk WalkJpegScan(CheckedBytes& bytes, const jpeg_decompress_struct& info, std::int64_t scanStart);
