#include "tests/support/HostileImages.h"

#include <algorithm>
#include <cstring>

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

Sector SectorOf(HostileImage kind) {
    switch (kind) {
        case HostileImage::JpegHeaders: return JfifHeader();
        case HostileImage::JpegScans: return JpegScan();
        case HostileImage::ZipMembers: return ZipMember();
        case HostileImage::OggPages: return OggPage(false);
        case HostileImage::OggStreams: return OggPage(true);
        case HostileImage::PdfText: return PdfText();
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
    }
    return "unknown";
}

}  // namespace qvtest
