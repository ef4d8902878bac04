#include "tests/support/HostileImages.h"

#include <algorithm>
#include <cstring>

#include "tests/support/HugeSizeHeaders.h"

namespace qvtest {

namespace {

using Sector = std::vector<std::uint8_t>;

void PutLe(Sector& s, std::size_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutText(Sector& s, std::size_t at, const char* text) { std::memcpy(&s[at], text, std::strlen(text)); }

// Bytes that are no header of any format, none of them zero or FF.
void Fill(Sector& s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>('a' + i % 23);
}

Sector JfifHeader() {
    Sector s(kHostileSectorBytes, 0);
    const std::uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01,
                                 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    std::copy(std::begin(head), std::end(head), s.begin());
    return s;
}

Sector JpegScan() {
    Sector s = JfifHeader();
    std::size_t p = 20;
    // Start of frame: 8-bit, 65535 x 65535, three components.
    const std::uint8_t frame[] = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x03,
                                  0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00};
    std::copy(std::begin(frame), std::end(frame), s.begin() + static_cast<std::ptrdiff_t>(p));
    p += sizeof frame;
    const std::uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
    std::copy(std::begin(scan), std::end(scan), s.begin() + static_cast<std::ptrdiff_t>(p));
    Fill(s, p + sizeof scan);
    return s;
}

Sector ZipMember() {
    Sector s(kHostileSectorBytes, 0);
    const char* name = "a.txt";
    const std::size_t data = kHostileSectorBytes - 30 - std::strlen(name);
    PutLe(s, 0, 0x04034B50, 4);
    PutLe(s, 4, 20, 2);  // version needed
    PutLe(s, 18, data, 4);
    PutLe(s, 22, data, 4);
    PutLe(s, 26, std::strlen(name), 2);
    PutText(s, 30, name);
    Fill(s, 30 + std::strlen(name));
    return s;
}

Sector OggPage(bool firstOfStream) {
    Sector s(kHostileSectorBytes, 0);
    PutText(s, 0, "OggS");
    s[5] = firstOfStream ? 0x02 : 0x00;
    PutLe(s, 14, 0x51A1, 4);  // serial number
    s[26] = 2;                // two segments: 27 + 2 + 255 + 228 = 512
    s[27] = 255;
    s[28] = 228;
    Fill(s, 29);
    return s;
}

Sector PdfText() {
    Sector s(kHostileSectorBytes, 0);
    PutText(s, 0, "%PDF-1.4\n");
    Fill(s, 9);
    return s;
}

void PutBe(Sector& s, std::size_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// A chunk of `length` data bytes at `at` (its check value left zero).
void PngChunk(Sector& s, std::size_t at, std::uint32_t length, const char* type) {
    PutBe(s, at, length, 4);
    PutText(s, at + 4, type);
}

// 8 signature bytes, a 13-byte header chunk (16 x 16) at 8, a text chunk at
// 33 that ends 8 bytes into the next sector: where that sector's header
// chunk begins.
Sector PngChained() {
    Sector s(kHostileSectorBytes, 0);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::copy(std::begin(signature), std::end(signature), s.begin());
    PngChunk(s, 8, 13, "IHDR");
    PutBe(s, 16, 16, 4);
    PutBe(s, 20, 16, 4);
    s[24] = 8;
    s[25] = 2;
    PngChunk(s, 33, kHostileSectorBytes - 33 - 12 + 8, "tEXt");
    Fill(s, 41);
    return s;
}

Sector PngClosed() {
    Sector s = PngChained();
    std::fill(s.begin() + 33, s.end(), 0);
    PngChunk(s, 33, 0, "IEND");
    return s;
}

// "GIF89a", a screen without colour table, an image descriptor and a
// sub-block chain: 255 bytes at 24 (the byte at 72 a length that jumps to
// 280), 231 bytes at 280 up to the next sector, whose first byte 'G' (71)
// jumps to its byte 72.
Sector GifBlocks() {
    Sector s(kHostileSectorBytes, 0);
    Fill(s, 0);
    PutText(s, 0, "GIF89a");
    PutLe(s, 6, 16, 2);
    PutLe(s, 8, 16, 2);
    s[10] = 0;
    s[11] = 0;
    s[12] = 0;
    s[13] = ',';
    PutLe(s, 14, 0, 4);
    PutLe(s, 18, 16, 2);
    PutLe(s, 20, 16, 2);
    s[22] = 0;
    s[23] = 8;
    s[24] = 255;
    s[72] = 207;
    s[280] = 231;
    return s;
}

// A 32-byte file-type box whose minor version reads "free" (so a box walk
// takes it for free space), then a free box to the sector's end.
Sector Mp4Boxes() {
    Sector s(kHostileSectorBytes, 0);
    PutBe(s, 0, 32, 4);
    PutText(s, 4, "ftypisom");
    PutText(s, 12, "free");
    PutText(s, 16, "isommp41");
    PutBe(s, 32, kHostileSectorBytes - 32, 4);
    PutText(s, 36, "free");
    Fill(s, 40);
    return s;
}

Sector MovAtom() {
    Sector s(kHostileSectorBytes, 0);
    PutBe(s, 0, kHostileSectorBytes, 4);
    PutText(s, 4, "ftypqt  ");
    Fill(s, 12);
    return s;
}

// A ustar header (name, modes, octal size) of a member of `octalSize`.
Sector TarHeader(const char* octalSize) {
    Sector s(kHostileSectorBytes, 0);
    PutText(s, 0, "a.txt");
    PutText(s, 100, "0000644");
    PutText(s, 124, octalSize);
    s[156] = '0';
    PutText(s, 257, "ustar");
    PutText(s, 263, "00");
    return s;
}

Sector Prefixed(const std::vector<std::uint8_t>& header) {
    Sector s(kHostileSectorBytes, 0);
    Fill(s, 0);
    std::copy(header.begin(), header.end(), s.begin());
    return s;
}

Sector RiffHuge() {
    Sector s(kHostileSectorBytes, 0);
    Fill(s, 0);
    PutText(s, 0, "RIFF");
    PutLe(s, 4, 0xFFFFFFF0u, 4);
    PutText(s, 8, "AVI LIST");
    return s;
}

const std::vector<std::uint8_t>& HugeHeader(const char* extension) {
    for (const auto& h : HugeSizeHeaders())
        if (h.extension == extension) return h.bytes;
    static const std::vector<std::uint8_t> none;
    return none;
}

Sector Text(const char* head) {
    Sector s(kHostileSectorBytes, 0);
    Fill(s, 0);
    PutText(s, 0, head);
    return s;
}

// "MThd" of format 1 with one track, then a track chunk whose length ends it
// 14 bytes into the next sector, past that sector's header chunk.
Sector MidiTracks() {
    Sector s(kHostileSectorBytes, 0);
    Fill(s, 0);
    PutText(s, 0, "MThd");
    PutBe(s, 4, 6, 4);
    PutBe(s, 8, 1, 2);
    PutBe(s, 10, 1, 2);
    PutBe(s, 12, 96, 2);
    PutText(s, 14, "MTrk");
    PutBe(s, 18, kHostileSectorBytes - 8, 4);
    return s;
}

Sector SectorOf(HostileImage kind) {
    switch (kind) {
        case HostileImage::JpegHeaders: return JfifHeader();
        case HostileImage::JpegScans: return JpegScan();
        case HostileImage::ZipMembers: return ZipMember();
        case HostileImage::OggPages: return OggPage(false);
        case HostileImage::OggStreams: return OggPage(true);
        case HostileImage::PdfText: return PdfText();
        case HostileImage::PngChain:
        case HostileImage::PngChainEnd: return PngChained();
        case HostileImage::GifBlocks: return GifBlocks();
        case HostileImage::Mp4Boxes: return Mp4Boxes();
        case HostileImage::MovAtoms: return MovAtom();
        case HostileImage::TarChain: return TarHeader("00000000001");
        case HostileImage::TarHuge: return TarHeader("77777777777");
        case HostileImage::RiffHuge: return RiffHuge();
        case HostileImage::BmpHuge: return Prefixed(HugeHeader("BMP"));
        case HostileImage::CabHuge: return Prefixed(HugeHeader("CAB"));
        case HostileImage::HtmlText: return Text("<html>\n");
        case HostileImage::RtfText: return Text("{\\rtf1\\ansi ");
        case HostileImage::EpsText: return Text("%!PS-Adobe-3.0 EPSF-3.0\n");
        case HostileImage::MidiTracks: return MidiTracks();
    }
    return Sector(kHostileSectorBytes, 0);
}

}  // namespace

std::vector<std::uint8_t> MakeHostileImage(HostileImage kind, std::uint64_t sectors) {
    const Sector one = SectorOf(kind);
    std::vector<std::uint8_t> image;
    image.reserve(static_cast<std::size_t>(sectors) * kHostileSectorBytes);
    for (std::uint64_t i = 0; i < sectors; ++i) image.insert(image.end(), one.begin(), one.end());
    // Zeros after the headers: a segment walk that reads lengths of 0 there
    // steps two bytes at a time.
    if (kind == HostileImage::JpegHeaders) std::fill(image.begin() + static_cast<std::ptrdiff_t>(image.size() / 2), image.end(), 0);
    // The chain of the last sector ends in an end chunk.
    if (kind == HostileImage::PngChainEnd && sectors > 0) {
        const Sector last = PngClosed();
        std::copy(last.begin(), last.end(), image.end() - kHostileSectorBytes);
    }
    return image;
}

std::string HostileImageName(HostileImage kind) {
    switch (kind) {
        case HostileImage::JpegHeaders: return "jpeg-headers";
        case HostileImage::JpegScans: return "jpeg-scans";
        case HostileImage::ZipMembers: return "zip-members";
        case HostileImage::OggPages: return "ogg-pages";
        case HostileImage::OggStreams: return "ogg-streams";
        case HostileImage::PdfText: return "pdf-text";
        case HostileImage::PngChain: return "png-chain";
        case HostileImage::PngChainEnd: return "png-chain-end";
        case HostileImage::GifBlocks: return "gif-blocks";
        case HostileImage::Mp4Boxes: return "mp4-boxes";
        case HostileImage::MovAtoms: return "mov-atoms";
        case HostileImage::TarChain: return "tar-chain";
        case HostileImage::TarHuge: return "tar-huge";
        case HostileImage::RiffHuge: return "riff-huge";
        case HostileImage::BmpHuge: return "bmp-huge";
        case HostileImage::CabHuge: return "cab-huge";
        case HostileImage::HtmlText: return "html-text";
        case HostileImage::RtfText: return "rtf-text";
        case HostileImage::EpsText: return "eps-text";
        case HostileImage::MidiTracks: return "midi-tracks";
    }
    return "unknown";
}

std::vector<HostileImage> AllHostileImages() {
    std::vector<HostileImage> kinds;
    for (int k = 0; k <= static_cast<int>(HostileImage::MidiTracks); ++k) kinds.push_back(static_cast<HostileImage>(k));
    return kinds;
}

}  // namespace qvtest
