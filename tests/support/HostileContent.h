// Files made to cost a content check memory or time, byte by byte: the
// tests' fixtures and the benchmark's hostile rows. Each is a valid file of
// its format (or says where it is not), so only the check's bounds decide.
#pragma once

#include <cstdint>

#include "tests/support/ContentSamples.h"

namespace qvtest {

// `value`'s low `bytes` bytes (at most 8), least significant first.
void AppendLe(FileBytes& out, std::uint64_t value, int bytes);
// The same written over the bytes from `at` (which must be there).
void PutLe(FileBytes& out, std::size_t at, std::uint64_t value, int bytes);

// A grey progressive JPEG whose coefficients are all zero: a DC scan (a bit
// a block), then for each of `bands` spectral bands (1..63 split evenly) a
// first AC scan at `refinements` bits of precision and `refinements`
// refinement scans, each a few end-of-band runs. Its size grows with the
// picture's blocks / 8 (the DC scan), its decode's work with blocks x scans.
FileBytes MakeZeroProgressiveJpeg(int width, int height, int bands, int refinements);

// A grey progressive arithmetic-coded JPEG of one flat shade: its DC scan
// and a first scan of each of the next `scans` - 1 AC coefficients alone
// (at most 64 scans). Every coefficient is zero, which the adaptive coder
// codes in a few bytes however many blocks there are: a file of a few
// hundred bytes whose decode costs the picture's blocks times its scans.
FileBytes MakeFlatArithmeticJpeg(int width, int height, int scans);

// A photo (MakeJpegSample) with `count` Exif segments after its JFIF one,
// each naming `thumbnail` as its thumbnail.
FileBytes MakeJpegWithThumbnails(int count, const FileBytes& thumbnail);

// A baseline JPEG (MakeJpegSample) whose frame gives its height as zero, a
// DNL marker after its scan giving it: libjpeg cannot read such a frame.
FileBytes MakeJpegHeightInDnl(int width, int height);

// A ZIP of one member: `zeros` zero bytes deflated (about 1,000 to 1), with
// ZIP64 sizes when they do not fit 32 bits. `zeros` is a multiple of 16 MiB.
FileBytes MakeZipOfZeros(std::uint64_t zeros);

// TIFFs whose directories name many others. `directories` directories of one
// sub-directory entry of `offsetsEach` offsets, all taken from one shared
// list: with `loop`, the list names every directory over and over (the first
// names itself); without, directory i names those after it and then zeros.
FileBytes MakeFanOutTiff(std::uint32_t directories, std::uint32_t offsetsEach, bool loop);
// One directory of `tags` sub-directory entries, each listing `offsetsEach`
// offsets into one run of zeros.
FileBytes MakeSubIfdZerosTiff(std::uint32_t tags, std::uint32_t offsetsEach);

}  // namespace qvtest
