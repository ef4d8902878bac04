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

// The member's sizes come after its data, so its archive's end is searched
// for; the end record after it claims a central directory of one header
// that would end where it starts if the archive began a sector earlier, but
// no central header is there: it closes no archive.
Sector ZipEnd() {
    Sector s(kHostileSectorBytes, 0);
    const char* name = "a.txt";
    PutLe(s, 0, 0x04034B50, 4);
    PutLe(s, 4, 20, 2);      // version needed
    PutLe(s, 6, 0x0008, 2);  // sizes after the data
    PutLe(s, 8, 8, 2);       // deflated
    PutLe(s, 26, std::strlen(name), 2);
    PutText(s, 30, name);
    constexpr std::size_t kEnd = 64;
    Fill(s, 30 + std::strlen(name));
    PutLe(s, kEnd, 0x06054B50, 4);
    PutLe(s, kEnd + 4, 0, 4);                                 // disk numbers
    PutLe(s, kEnd + 8, 1, 2);                                 // entries on this disk
    PutLe(s, kEnd + 10, 1, 2);                                // entries
    PutLe(s, kEnd + 12, 46, 4);                               // directory size
    PutLe(s, kEnd + 16, kHostileSectorBytes + kEnd - 46, 4);  // directory offset
    PutLe(s, kEnd + 20, 0, 2);                                // no comment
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

// The marker block, an archive header at 7 and a file header at 20 whose
// packed data ends 7 bytes into the next sector: on that sector's archive
// header. `closed`: the data ends 7 bytes before the sector's end, where an
// end-of-archive block follows.
Sector RarBlocks(bool closed) {
    Sector s(kHostileSectorBytes, 0);
    Fill(s, 52);
    const std::uint8_t marker[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    std::copy(std::begin(marker), std::end(marker), s.begin());
    s[7 + 2] = 0x73;  // archive header
    PutLe(s, 7 + 5, 13, 2);
    s[20 + 2] = 0x74;  // file header
    PutLe(s, 20 + 5, 32, 2);
    const std::size_t packed = closed ? kHostileSectorBytes - 7 - 52 : kHostileSectorBytes + 7 - 52;
    PutLe(s, 20 + 7, packed, 4);
    PutLe(s, 20 + 11, packed, 4);
    s[20 + 15] = 0;  // host system
    if (closed) {
        const std::uint8_t end[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
        std::copy(std::begin(end), std::end(end), s.end() - 7);
    }
    return s;
}

// A ".RMF" header chunk of 18 bytes, then a chunk of `type` and `size`.
Sector RealMedia(const char* type, std::uint32_t size) {
    Sector s(kHostileSectorBytes, 0);
    Fill(s, 26);
    PutText(s, 0, ".RMF");
    PutBe(s, 4, 18, 4);
    PutText(s, 18, type);
    PutBe(s, 22, size, 4);
    return s;
}

// A property chunk of one sector: it ends on the next sector's.
Sector RealMediaChunks() { return RealMedia("PROP", kHostileSectorBytes); }

// A media properties chunk naming a video stream, and data bytes to the
// sector's end: no sector ends in zeros or holds a closing index.
Sector RmvbVideo() {
    Sector s = RealMedia("MDPR", kHostileSectorBytes - 18);
    PutText(s, 60, "Video Stream");
    return s;
}

// Little-endian TIFF header, a directory at 8 with one entry (width 16),
// and a next directory offset that lands on the next sector's directory.
Sector TiffChain() {
    Sector s(kHostileSectorBytes, 0);
    PutText(s, 0, "II*");
    PutLe(s, 4, 8, 4);
    PutLe(s, 8, 1, 2);     // one entry
    PutLe(s, 10, 256, 2);  // image width
    PutLe(s, 12, 3, 2);    // short
    PutLe(s, 14, 1, 4);
    PutLe(s, 18, 16, 2);
    PutLe(s, 22, kHostileSectorBytes + 8, 4);
    Fill(s, 26);
    return s;
}

// A 64-byte header object, then a data object of 1 MiB: it reaches over
// the next 2,047 sectors' headers.
Sector AsfObjects() {
    Sector s(kHostileSectorBytes, 0);
    const std::uint8_t header[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                   0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    const std::uint8_t data[] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    Fill(s, 24);
    std::copy(std::begin(header), std::end(header), s.begin());
    PutLe(s, 16, 64, 8);
    std::copy(std::begin(data), std::end(data), s.begin() + 64);
    PutLe(s, 80, 1 << 20, 8);
    return s;
}

// An EBML header of four bytes, then a segment whose eight-byte size is
// 0xFFFFFFF0.
Sector MkvHuge() {
    Sector s(kHostileSectorBytes, 0);
    Fill(s, 21);
    const std::uint8_t head[] = {0x1A, 0x45, 0xDF, 0xA3, 0x84, 0x42, 0x86, 0x81, 0x01, 0x18, 0x53,
                                 0x80, 0x67, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xF0};
    std::copy(std::begin(head), std::end(head), s.begin());
    return s;
}

// The header record of an enhanced metafile claiming 0xFFFFFFF0 bytes.
Sector EmfHuge() {
    Sector s(kHostileSectorBytes, 0);
    Fill(s, 108);
    PutLe(s, 0, 1, 4);
    PutLe(s, 4, 108, 4);
    PutText(s, 40, " EMF");
    PutLe(s, 44, 0x10000, 4);
    PutLe(s, 48, 0xFFFFFFF0u, 4);
    PutLe(s, 52, 1, 4);
    return s;
}

// "!BDN" of the 32-bit layout, its file size 0xFFFFFFF0.
Sector PstHuge() {
    Sector s(kHostileSectorBytes, 0);
    Fill(s, 172);
    PutText(s, 0, "!BDN");
    s[10] = 14;
    PutLe(s, 168, 0xFFFFFFF0u, 4);
    return s;
}

// A compound file header whose 109 header FAT entries all name sector 0
// (the next disk sector), no DIFAT chain: about 7 MiB by its FAT.
Sector OleHuge() {
    Sector s(kHostileSectorBytes, 0);
    const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), s.begin());
    PutLe(s, 24, 0x3E, 2);
    PutLe(s, 26, 3, 2);
    PutLe(s, 28, 0xFFFE, 2);
    PutLe(s, 30, 9, 2);
    PutLe(s, 32, 6, 2);
    PutLe(s, 44, 109, 4);
    PutLe(s, 48, 0, 4);            // directory in sector 0
    PutLe(s, 60, 0xFFFFFFFEu, 4);  // no mini FAT
    PutLe(s, 68, 0xFFFFFFFEu, 4);  // no DIFAT chain
    return s;
}

// "FLV" version 1 with audio and video, a 9-byte header, a zero previous
// tag size and a video tag of 16 MiB of data.
Sector FlvTags() {
    Sector s(kHostileSectorBytes, 0);
    Fill(s, 24);
    PutText(s, 0, "FLV");
    s[3] = 1;
    s[4] = 5;
    PutBe(s, 5, 9, 4);
    PutBe(s, 9, 0, 4);
    s[13] = 9;
    PutBe(s, 14, 0xFFFFFF, 3);
    PutBe(s, 17, 0, 4);
    PutBe(s, 21, 0, 3);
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
        case HostileImage::RarBlocks:
        case HostileImage::RarBlocksEnd: return RarBlocks(false);
        case HostileImage::RealMediaChunks: return RealMediaChunks();
        case HostileImage::RmvbVideo: return RmvbVideo();
        case HostileImage::TiffChain: return TiffChain();
        case HostileImage::AsfObjects: return AsfObjects();
        case HostileImage::MkvHuge: return MkvHuge();
        case HostileImage::EmfHuge: return EmfHuge();
        case HostileImage::PstHuge: return PstHuge();
        case HostileImage::OleHuge: return OleHuge();
        case HostileImage::FlvTags: return FlvTags();
        case HostileImage::ZipEnds: return ZipEnd();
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
    // The chain of the last sector ends in an end block.
    if (kind == HostileImage::RarBlocksEnd && sectors > 0) {
        const Sector last = RarBlocks(true);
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
        case HostileImage::RarBlocks: return "rar-blocks";
        case HostileImage::RarBlocksEnd: return "rar-blocks-end";
        case HostileImage::RealMediaChunks: return "realmedia-chunks";
        case HostileImage::RmvbVideo: return "rmvb-video";
        case HostileImage::TiffChain: return "tiff-chain";
        case HostileImage::AsfObjects: return "asf-objects";
        case HostileImage::MkvHuge: return "mkv-huge";
        case HostileImage::EmfHuge: return "emf-huge";
        case HostileImage::PstHuge: return "pst-huge";
        case HostileImage::OleHuge: return "ole-huge";
        case HostileImage::FlvTags: return "flv-tags";
        case HostileImage::ZipEnds: return "zip-ends";
    }
    return "unknown";
}

std::vector<HostileImage> AllHostileImages() {
    std::vector<HostileImage> kinds;
    for (int k = 0; k <= static_cast<int>(HostileImage::ZipEnds); ++k) kinds.push_back(static_cast<HostileImage>(k));
    return kinds;
}

}  // namespace qvtest
