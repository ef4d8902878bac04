/*
 * Builds TIFF and JPEG bytes in memory for tests. Directory entries go through BuildTiff, which
 * works out where the directories lie before writing them, so that links and data offsets are
 * known in time. ExifBlock puts its prefix before those bytes, and an APP1 segment then carries
 * the block inside a JPEG. Offsets within the TIFF count from its own first byte, while the
 * positions in CameraJpeg count from the start of the JPEG.
 */
#include "tests/carving/PhotoSamples.h"

#include <algorithm>

#include "tests/support/ContentSamples.h"

namespace qvtest {

namespace {

// Appends numbers in the chosen byte order. U16 keeps the low 16 bits of its argument: 0x8769
// becomes 87 69 when big_ is set, else 69 87.
class Writer {
public:
    explicit Writer(bool bigEndian) : big_(bigEndian) {}
    Bytes out;
    void U16(std::uint32_t v) {
        if (big_) {
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v));
        } else {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    void U32(std::uint32_t v) {
        if (big_) {
            U16(v >> 16);
            U16(v & 0xFFFF);
        } else {
            U16(v & 0xFFFF);
            U16(v >> 16);
        }
    }
    void Patch32(std::size_t at, std::uint32_t v) {
        Writer w(big_);
        w.U32(v);
        for (int i = 0; i < 4; ++i) out[at + i] = w.out[i];
    }

private:
    bool big_;
};

// Bytes taken by one value of a TIFF field format, the divisor that turns a data length into a
// count. Formats above 12 count as single bytes, so it is never zero.
std::uint32_t ValueBytes(std::uint16_t format) {
    static const std::uint32_t sizes[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return format < 13 ? sizes[format] : 1;
}

}  // namespace

TiffEntry TextEntry(std::uint16_t tag, const std::string& text) {
    TiffEntry e;
    e.tag = tag;
    e.data.assign(text.begin(), text.end());
    // The closing zero is part of the count: "Maker" gives 6 bytes, which go after the
    // directories, while a text of three letters still fits in the entry.
    e.data.push_back(0);
    return e;
}

TiffEntry LinkEntry(std::uint16_t tag, int directory) {
    TiffEntry e;
    e.tag = tag;
    e.format = 4;
    // Set here because a link has no data, from which BuildTiff would derive a count of 0.
    e.count = 1;
    e.linkTo = directory;
    return e;
}

Bytes BuildTiff(bool bigEndian, const std::vector<TiffDirectory>& dirs, std::uint32_t firstOffset) {
    Writer w(bigEndian);
    w.out = {static_cast<std::uint8_t>(bigEndian ? 'M' : 'I'), static_cast<std::uint8_t>(bigEndian ? 'M' : 'I')};
    w.U16(42);
    // Only the header field changes with firstOffset; the directories are laid out from byte 8
    // whatever it says.
    w.U32(firstOffset);
    // Places are found first because a directory may link to a later one. Three, two and one
    // entries take 42, 30 and 18 bytes, so they start at 8, 50 and 80 and long data starts at 98.
    std::vector<std::uint32_t> dirAt;
    std::uint32_t at = 8;
    for (const auto& d : dirs) {
        dirAt.push_back(at);
        at += 2 + 12 * static_cast<std::uint32_t>(d.entries.size()) + 4;
    }
    std::uint32_t dataAt = at;
    for (const auto& d : dirs) {
        w.U16(static_cast<std::uint32_t>(d.entries.size()));
        for (const auto& e : d.entries) {
            w.U16(e.tag);
            w.U16(e.format);
            const std::uint32_t count = e.count ? e.count : static_cast<std::uint32_t>(e.data.size() / ValueBytes(e.format));
            w.U32(count);
            if (e.linkTo >= 0) {
                // The index is not range-checked: it must name a directory in dirs.
                w.U32(dirAt[e.linkTo]);
            } else if (e.data.size() > 4) {
                w.U32(dataAt);
                dataAt += static_cast<std::uint32_t>(e.data.size());
            } else if (!e.data.empty()) {
                // Short data sits in the entry itself, first byte first and padded with zeros to
                // four bytes in both byte orders.
                Bytes four = e.data;
                four.resize(4, 0);
                w.out.insert(w.out.end(), four.begin(), four.end());
            } else {
                w.U32(e.value);
            }
        }
        w.U32(d.next >= 0 ? dirAt[d.next] : 0);
    }
    // Must keep the order and the condition of the loop above, or the offsets counted in dataAt
    // would point at other entries' data.
    for (const auto& d : dirs)
        for (const auto& e : d.entries)
            if (e.linkTo < 0 && e.data.size() > 4) w.out.insert(w.out.end(), e.data.begin(), e.data.end());
    return w.out;
}

Bytes CameraTiff(bool bigEndian, const std::string& make, const std::string& model, const std::string& date) {
    // Index 1 is the place of exif in the list given to BuildTiff.
    TiffDirectory ifd0{{TextEntry(271, make), TextEntry(272, model), LinkEntry(34665, 1)}};
    TiffDirectory exif{{TextEntry(36867, date)}};
    return BuildTiff(bigEndian, {ifd0, exif});
}

Bytes ExifBlock(const Bytes& tiff) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    b.insert(b.end(), tiff.begin(), tiff.end());
    return b;
}

Bytes BuildJpeg(const JpegShape& shape) {
    Bytes j = {0xFF, 0xD8};
    const auto segment = [&j](std::uint8_t marker, const Bytes& payload) {
        // A segment's length counts its own two bytes but not the marker: the 14 bytes of a normal
        // APP0 give 00 10. It is 16 bits wide, so a payload may have at most 65533 bytes.
        const std::size_t n = payload.size() + 2;
        j.insert(j.end(), {0xFF, marker, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
        j.insert(j.end(), payload.begin(), payload.end());
    };
    if (shape.jfif) {
        Bytes app0(shape.jfifTag.begin(), shape.jfifTag.end());
        app0.insert(app0.end(), {0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
        segment(0xE0, app0);
    }
    if (!shape.exif.empty()) segment(0xE1, shape.exif);
    Bytes dqt(65, 1);
    dqt[0] = 0;
    segment(0xDB, dqt);
    segment(0xC0, {8, static_cast<std::uint8_t>(shape.height >> 8), static_cast<std::uint8_t>(shape.height),
                   static_cast<std::uint8_t>(shape.width >> 8), static_cast<std::uint8_t>(shape.width), 3, 1, 0x22, 0,
                   2, 0x11, 0, 3, 0x11, 0});
    Bytes dht(29, 0);
    dht[1] = 1;
    segment(0xC4, dht);
    segment(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0});
    // Values run from 0x11 to 0xE0 and start again after 208 bytes, so no FF can look like a
    // marker.
    for (std::size_t i = 0; i < shape.scanBytes; ++i) j.push_back(static_cast<std::uint8_t>(0x11 + i % 0xD0));
    if (shape.withEnd) j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

CameraJpeg MakeCameraJpeg(int width, int height, bool bigEndian, const Bytes& given) {
    // An eighth of the size, but at least 8 pixels a side: a width of 40 gives 8, not 5.
    const Bytes thumbnail =
        given.empty() ? MakeJpegSample(std::max(8, width / 8), std::max(8, height / 8), false) : given;
    const auto tiff = [&](std::uint32_t at) {
        const TiffEntry offset{0x0201, 4, 1, {}, at};
        const TiffEntry length{0x0202, 4, 1, {}, static_cast<std::uint32_t>(thumbnail.size())};
        const TiffDirectory ifd0{{TextEntry(0x010F, "Maker"), TextEntry(0x0110, "Camera One"), LinkEntry(0x8769, 2)}, 1};
        const TiffDirectory ifd1{{offset, length}};
        const TiffDirectory exif{{TextEntry(0x9003, "2024:05:01 10:00:00")}};
        return BuildTiff(bigEndian, {ifd0, ifd1, exif});
    };
    // The thumbnail follows the TIFF, so its offset is the TIFF's size. That size does not depend
    // on the offset, which is stored inside its entry, so a first build with 0 measures it (135
    // bytes here) and a second writes the real value.
    const auto at = static_cast<std::uint32_t>(tiff(0).size());
    Bytes block = ExifBlock(tiff(at));
    block.insert(block.end(), thumbnail.begin(), thumbnail.end());
    CameraJpeg photo;
    photo.jpeg = MakeJpegSample(width, height, false);
    // After SOI and the JFIF segment.
    const std::size_t segment = 4 + ((photo.jpeg[4] << 8) | photo.jpeg[5]);
    const std::size_t length = block.size() + 2;
    Bytes app1 = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    app1.insert(app1.end(), block.begin(), block.end());
    photo.jpeg.insert(photo.jpeg.begin() + static_cast<std::ptrdiff_t>(segment), app1.begin(), app1.end());
    photo.segment = segment;
    // Skips the marker and length (4) and the "Exif" 00 00 prefix (6).
    const std::size_t tiffStart = segment + 4 + 6;
    photo.thumbnail = tiffStart + at;
    photo.thumbnailSize = thumbnail.size();
    // The second directory follows the first (three entries): its second entry's value.
    photo.lengthField = tiffStart + 8 + (2 + 3 * 12 + 4) + 2 + 12 + 8;
    return photo;
}

}  // namespace qvtest
