// Intact files of the formats the content check knows, made byte by byte
// (zlib for the deflated parts, libjpeg for JPEG): the tests' and the
// benchmarks' inputs. Sizes are chosen by the caller so the same makers serve
// small tables and large timing runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

using FileBytes = std::vector<std::uint8_t>;

struct ZipSampleMember {
    std::string name;
    std::string data;
    bool deflate = true;
    bool descriptor = false;  // sizes and CRC in a data descriptor after the data
};
// A ZIP archive with correct CRCs, a central directory and an end record.
FileBytes MakeZipSample(const std::vector<ZipSampleMember>& members, const std::string& comment = {});
// The offset of the n-th member's data in MakeZipSample's output.
std::size_t ZipSampleDataOffset(const FileBytes& zip, std::size_t n);

// Text that deflates to about a third: words from a small list, seeded.
std::string SampleText(std::size_t bytes, std::uint32_t seed);

// A truecolour PNG of the given size (a smooth pattern with noise), its
// image data split in IDAT chunks of `idatBytes`.
FileBytes MakePngSample(int width, int height, std::size_t idatBytes = 8192);

// A JPEG (4:2:0, quality 85) of a generated picture; progressive when asked,
// with a restart interval of `restartRows` MCU rows (0: none).
FileBytes MakeJpegSample(int width, int height, bool progressive, int restartRows = 0);
// The same in other shapes: grey, other sampling of the luma (the chroma's
// factors are 1), a restart interval in MCUs, tables optimised for the
// picture, another quality.
struct JpegSampleShape {
    int width = 64;
    int height = 48;
    bool progressive = false;
    int restartRows = 0;
    unsigned restartMcus = 0;
    bool grey = false;
    int lumaH = 2;
    int lumaV = 2;
    bool optimized = false;
    int quality = 85;
    bool arithmetic = false;
};
FileBytes MakeJpegSample(const JpegSampleShape& shape);

// A PDF of `pages` pages of text with a classic cross-reference table, each
// object's offset exact; `updates` incremental updates appended after it
// (a changed page each, a table chained by /Prev). With `xrefStream` the
// newest section is a cross-reference stream instead of a table. The page
// contents are deflated (FlateDecode) when asked, raw text otherwise.
FileBytes MakePdfSample(int pages, int updates = 0, bool xrefStream = false, bool deflated = false);
// `text` deflated with a zlib wrapper, as a PDF's FlateDecode stream holds it.
std::string Deflated(const std::string& text);
// A PDF of these object bodies, numbered from 1, the first the catalogue,
// with one table and its trailer.
FileBytes MakePdfOf(const std::vector<std::string>& bodies, const std::string& trailer = {});

// A PCM WAV file whose data chunk holds `dataBytes` of noise, its RIFF
// length counting exactly the bytes after the field (no pad byte).
FileBytes MakeWavSample(std::uint32_t dataBytes);
// An MP4 file: "ftyp", a "mdat" of `mediaBytes` and a "moov" box.
FileBytes MakeMp4Sample(std::uint32_t mediaBytes);
// The LZW codes of `pixels` (each below 1 << codeSize) as a GIF image's
// code size and sub-blocks: every pixel a code of its own (the table grows
// as a decoder's does, a clear code when it is full), then the end code.
void PutGifCodes(FileBytes& b, int codeSize, const std::vector<std::uint8_t>& pixels);
// A GIF89a of two frames of noise in 4 colours, 64 pixels wide, with a
// global colour table: LZW codes that decode to each frame's pixels, about
// `frameBytes` of them a frame.
FileBytes MakeGifSample(int frameBytes);
// A 24-bit uncompressed BMP.
FileBytes MakeBmpSample(int width, int height);

// An MP3 of `frames` MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz: 417
// bytes each, noise after the header), with an ID3v2 tag before them and an
// ID3v1 tag after them when asked.
FileBytes MakeMp3Sample(int frames, bool tags);

// A grey TIFF of `stripCount` strips of 1000 bytes (one directory), in
// Motorola byte order when asked.
FileBytes MakeTiffSample(int stripCount, bool bigEndian);

}  // namespace qvtest
