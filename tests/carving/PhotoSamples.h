// Small builders of photo bytes for the photo analysers' tests: TIFF
// directories in either byte order (an Exif block is "Exif" 00 00 and one of
// them), and a minimal baseline JPEG around such a block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

using Bytes = std::vector<std::uint8_t>;

// One directory entry; `data` longer than four bytes is placed after the
// directories and the entry points at it.
struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t format = 2;  // ASCII
    std::uint32_t count = 0;   // 0: the data's length (in values of the format)
    Bytes data;
    std::uint32_t value = 0;   // used when data is empty
    int linkTo = -1;           // >= 0: the value is the offset of that directory
};

struct TiffDirectory {
    std::vector<TiffEntry> entries;
    int next = -1;  // >= 0: the index of the next directory
};

// "II" or "MM", 42, the first-directory offset (8 unless `firstOffset` is
// given), the directories in order, then the data of long entries.
Bytes BuildTiff(bool bigEndian, const std::vector<TiffDirectory>& dirs, std::uint32_t firstOffset = 8);

TiffEntry TextEntry(std::uint16_t tag, const std::string& text);
TiffEntry LinkEntry(std::uint16_t tag, int directory);

// Make, Model and an Exif sub-directory holding DateTimeOriginal.
Bytes CameraTiff(bool bigEndian, const std::string& make, const std::string& model, const std::string& date);
Bytes ExifBlock(const Bytes& tiff);  // "Exif" 00 00 and the TIFF bytes

// SOI, an optional APP0 JFIF (`jfifTag` at byte 6, "JFIF" normally) or
// nothing, an optional APP1 with the Exif block, DQT, SOF0 of `width` x
// `height` with three components, DHT, SOS, `scanBytes` of entropy-coded
// data (no FF in it) and the EOI marker unless `withEnd` is false.
struct JpegShape {
    std::string jfifTag = "JFIF";
    bool jfif = true;
    Bytes exif;  // empty: no APP1
    std::uint16_t width = 64, height = 64;
    std::size_t scanBytes = 1000;
    bool withEnd = true;
};
Bytes BuildJpeg(const JpegShape& shape);

// A photo as a camera writes it: a picture libjpeg coded, `width` x
// `height` (its JFIF segment first), then an Exif segment in either byte
// order: Make, Model, the date in its Exif directory, and a second
// directory naming a thumbnail (a JPEG of its own, last in the block:
// `thumbnail` where given, else one libjpeg codes at an eighth of the size).
struct CameraJpeg {
    Bytes jpeg;
    std::size_t segment = 0;        // the Exif segment's marker
    std::size_t thumbnail = 0;      // where the thumbnail starts
    std::size_t thumbnailSize = 0;
    std::size_t lengthField = 0;    // where the thumbnail's length is written
};
CameraJpeg MakeCameraJpeg(int width, int height, bool bigEndian, const Bytes& thumbnail = {});

}  // namespace qvtest
