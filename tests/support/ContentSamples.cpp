/*
 * Builds small intact files of several formats in memory, for tests that need input whose layout
 * is known to the byte. The makers append fields to a byte vector, or to a string for PDF, through
 * little-endian and big-endian writers, and take offsets from the buffer's current size just
 * before the part they point to is written. zlib does the deflating and checksums, and libjpeg
 * writes the JPEG. Filler comes from one small generator started at fixed seeds, so with the same
 * libraries equal arguments give equal bytes. No state is kept between calls.
 */
#include "tests/support/ContentSamples.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <jpeglib.h>
#include <zlib.h>

namespace qvtest {
namespace {

// Low byte first. Bits above the lower 16 are dropped without notice, so a length or count passed
// here has to stay below 65536.
void Put16(FileBytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(FileBytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// High byte first, as PNG, MP4 and Motorola-order TIFF store their numbers.
void PutBE32(FileBytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void PutText(FileBytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

std::uint32_t Crc(const void* data, std::size_t n, std::uint32_t crc = 0) {
    return static_cast<std::uint32_t>(crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(n)));
}

// The sign of `windowBits` picks the wrapper: negative gives raw deflate, as a ZIP member needs,
// positive gives a zlib header and checksum, as PNG needs. The buffer is sized by deflateBound for
// the initialised stream, so a single Z_FINISH call can take the whole input; the string is then
// cut to what was written.
std::string Deflate(const std::string& data, int windowBits) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// What the first pass over the ZIP members learns and the central directory has to repeat: where
// the local header starts, the CRC of the plain data and the stored size.
struct Placed {
    std::size_t at;
    std::uint32_t crc;
    std::uint32_t packed;
};

// A linear congruential step that wraps modulo 2^32. It returns the upper half, 0 to 65535,
// because the low bits of such a generator repeat after short cycles. The caller's state moves on,
// so successive calls continue one sequence.
std::uint32_t Noise(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 16;
}

}  // namespace

std::string SampleText(std::size_t bytes, std::uint32_t seed) {
    static const char* const kWords[] = {"cluster ", "sector ", "record ", "volume ", "deleted ", "found ",
                                         "whole ", "photo ", "archive ", "drive ", "\n", "table "};
    std::string text;
    while (text.size() < bytes) text += kWords[Noise(seed) % 12];
    // The loop stops at or past the wanted length, so this only cuts, possibly in the middle of a
    // word.
    text.resize(bytes);
    return text;
}

// Two passes: local headers with their data first, then the directory, which needs the offsets,
// CRCs and packed sizes gathered in `placed`. Both passes follow the order of `members`, so index
// i means the same member in each.
FileBytes MakeZipSample(const std::vector<ZipSampleMember>& members, const std::string& comment) {
    FileBytes out;
    std::vector<Placed> placed;
    for (const ZipSampleMember& m : members) {
        const std::string data = m.deflate ? Deflate(m.data, -MAX_WBITS) : m.data;
        // Taken over the plain data, not the packed bytes, as ZIP defines it.
        const std::uint32_t crc = Crc(m.data.data(), m.data.size());
        // Recorded before the local header is written, so that out.size() is still the header's
        // own offset.
        placed.push_back({out.size(), crc, static_cast<std::uint32_t>(data.size())});
        Put32(out, 0x04034B50);
        Put16(out, 20);
        // Flag bit 3 tells a reader that the CRC and sizes come after the data; the three fields
        // below are then written as zero.
        Put16(out, m.descriptor ? 8 : 0);
        Put16(out, m.deflate ? 8 : 0);
        // One fixed time and date for every member, the same here and in the directory, so the
        // archive does not change from run to run.
        Put32(out, 0x5A2E0000);
        Put32(out, m.descriptor ? 0 : crc);
        Put32(out, m.descriptor ? 0 : static_cast<std::uint32_t>(data.size()));
        Put32(out, m.descriptor ? 0 : static_cast<std::uint32_t>(m.data.size()));
        Put16(out, static_cast<std::uint32_t>(m.name.size()));
        Put16(out, 0);
        PutText(out, m.name);
        PutText(out, data);
        if (m.descriptor) {
            // The descriptor with its optional signature, 16 bytes in all. ZipSampleDataOffset
            // searches for this signature to get past the member.
            Put32(out, 0x08074B50);
            Put32(out, crc);
            Put32(out, static_cast<std::uint32_t>(data.size()));
            Put32(out, static_cast<std::uint32_t>(m.data.size()));
        }
    }
    const std::size_t directory = out.size();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ZipSampleMember& m = members[i];
        Put32(out, 0x02014B50);
        Put16(out, 20);
        Put16(out, 20);
        Put16(out, m.descriptor ? 8 : 0);
        Put16(out, m.deflate ? 8 : 0);
        Put32(out, 0x5A2E0000);
        // The directory holds the real CRC and sizes even for a member whose local header has
        // zeros there.
        Put32(out, placed[i].crc);
        Put32(out, placed[i].packed);
        Put32(out, static_cast<std::uint32_t>(m.data.size()));
        Put16(out, static_cast<std::uint32_t>(m.name.size()));
        // Four empty 16-bit fields: extra length, comment length, disk number and internal
        // attributes. The external attributes follow as 32 bits after them.
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, static_cast<std::uint32_t>(placed[i].at));
        PutText(out, m.name);
    }
    const std::size_t directoryBytes = out.size() - directory;
    Put32(out, 0x06054B50);
    // Two 16-bit disk numbers written as one zero.
    Put32(out, 0);
    Put16(out, static_cast<std::uint32_t>(members.size()));
    Put16(out, static_cast<std::uint32_t>(members.size()));
    Put32(out, static_cast<std::uint32_t>(directoryBytes));
    Put32(out, static_cast<std::uint32_t>(directory));
    Put16(out, static_cast<std::uint32_t>(comment.size()));
    PutText(out, comment);
    return out;
}

// Walks the local headers from the start of the archive. It relies on what MakeZipSample writes:
// no extra fields, so data begins 30 bytes plus the name's length after the header. A first member
// named "a.txt" has its data at 35. `n` must be below the number of members, since nothing else
// ends the walk.
std::size_t ZipSampleDataOffset(const FileBytes& zip, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t i = 0;; ++i) {
        const std::size_t nameLength = zip[at + 26] | (zip[at + 27] << 8);
        const std::size_t data = at + 30 + nameLength;
        if (i == n) return data;
        const std::uint16_t flags = static_cast<std::uint16_t>(zip[at + 6] | (zip[at + 7] << 8));
        std::size_t packed = 0;
        if (flags & 8) {
            // The next local header or the directory: found by its signature.
            std::size_t p = data;
            while (!(zip[p] == 'P' && zip[p + 1] == 'K' && zip[p + 2] == 7 && zip[p + 3] == 8)) ++p;
            // `p` stands on the descriptor's signature; 16 bytes cover it, the CRC and the two
            // sizes, which leads to the next local header.
            at = p + 16;
            continue;
        }
        // The top byte is widened before its shift, so a size of 2 GiB or more does not turn
        // negative in int arithmetic.
        packed = zip[at + 18] | (zip[at + 19] << 8) | (zip[at + 20] << 16) | (static_cast<std::size_t>(zip[at + 21]) << 24);
        at = data + packed;
    }
}

FileBytes MakePngSample(int width, int height, std::size_t idatBytes) {
    std::string raw;
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y) {
        // Each row opens with its filter type; 0 means the samples are stored unfiltered.
        raw.push_back('\0');
        for (int x = 0; x < width; ++x) {
            // The ramp plus 0 to 7 of noise wraps at 256: with a width of 64 the last column is
            // 251, and noise of 7 makes 258, stored as 2.
            raw.push_back(static_cast<char>((x * 255) / std::max(1, width) + Noise(seed) % 8));
            raw.push_back(static_cast<char>((y * 255) / std::max(1, height)));
            raw.push_back(static_cast<char>(((x + y) * 3) & 0xFF));
        }
    }
    const std::string packed = Deflate(raw, MAX_WBITS);
    FileBytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length field counts the data alone, while the CRC covers type and data. That is why
    // `start` is taken after the length has been written.
    auto chunk = [&out](const char* type, const std::string& data) {
        PutBE32(out, static_cast<std::uint32_t>(data.size()));
        const std::size_t start = out.size();
        PutText(out, type);
        PutText(out, data);
        PutBE32(out, Crc(out.data() + start, out.size() - start));
    };
    std::string header;
    for (int v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>(v >> shift));
    }
    // 8 bits a sample, colour type 2 (RGB), then default compression and filter and no interlace.
    // The explicit length keeps the zero bytes, which would otherwise end the string.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    chunk("IHDR", header);
    chunk("tEXt", std::string("Comment\0made for a test", 23));
    // `idatBytes` must be above zero or the loop never advances. 20000 packed bytes at 8192 give
    // chunks of 8192, 8192 and 3616.
    for (std::size_t at = 0; at < packed.size(); at += idatBytes) chunk("IDAT", packed.substr(at, idatBytes));
    chunk("IEND", {});
    return out;
}

// Shape members not named here keep their defaults, which give the 4:2:0 sampling and quality 85.
FileBytes MakeJpegSample(int width, int height, bool progressive, int restartRows) {
    return MakeJpegSample(JpegSampleShape{.width = width, .height = height, .progressive = progressive,
                                          .restartRows = restartRows});
}

FileBytes MakeJpegSample(const JpegSampleShape& shape) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before the compressor is created, since creation can
    // already report through it. The standard one ends the process on a fatal error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows this buffer itself, but leaves it to the caller to free, also
    // after the compressor is destroyed.
    jpeg_mem_dest(&info, &buffer, &size);
    const int channels = shape.grey ? 1 : 3;
    info.image_width = static_cast<JDIMENSION>(shape.width);
    info.image_height = static_cast<JDIMENSION>(shape.height);
    info.input_components = channels;
    info.in_color_space = shape.grey ? JCS_GRAYSCALE : JCS_RGB;
    // Reads the colour space and component count set above and resets the coding parameters, so
    // every choice below must come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, shape.quality, TRUE);
    if (!shape.grey) {
        info.comp_info[0].h_samp_factor = shape.lumaH;
        info.comp_info[0].v_samp_factor = shape.lumaV;
    }
    if (shape.optimized) info.optimize_coding = TRUE;
    if (shape.arithmetic) info.arith_code = TRUE;
    if (shape.progressive) jpeg_simple_progression(&info);
    // A row count above zero wins: libjpeg then works out the interval from the rows and
    // overwrites `restart_interval`, so `restartMcus` takes effect only while `restartRows` is 0.
    info.restart_in_rows = shape.restartRows;
    if (shape.restartMcus != 0) info.restart_interval = shape.restartMcus;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(channels));
    std::uint32_t seed = 11;
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < shape.width; ++x) {
            JSAMPLE* pixel = &row[static_cast<std::size_t>(x * channels)];
            pixel[0] = static_cast<JSAMPLE>((x ^ y) + Noise(seed) % 24);
            if (shape.grey) continue;
            pixel[1] = static_cast<JSAMPLE>((x * 2 + y) & 0xFF);
            pixel[2] = static_cast<JSAMPLE>(Noise(seed) % 64 + y / 2);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Copied only after jpeg_finish_compress, which writes the last bytes and sets the final
    // `buffer` and `size`.
    FileBytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// Objects 1 to 3 are the catalogue, page tree and font; page i (from 0) is object 4 + 2i and its
// content the number after it. Updates append new copies of content objects and a further table,
// leaving the earlier bytes in place. `pages` must be above zero when `updates` is, because the
// updated page is chosen modulo `pages`.
FileBytes MakePdfSample(int pages, int updates, bool xrefStream, bool deflated) {
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;  // by object number - 1
    // Notes the offset before appending. Writing a number a second time replaces its offset, so
    // tables made later point at the newest copy.
    auto object = [&](int number, const std::string& body) {
        if (offsets.size() < static_cast<std::size_t>(number)) offsets.resize(static_cast<std::size_t>(number), 0);
        offsets[static_cast<std::size_t>(number) - 1] = pdf.size();
        pdf += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    // The edition number makes an updated page differ from its earlier copy, while the filler
    // text, seeded by the page, stays the same. /Length is taken after any deflating, so it counts
    // the bytes really stored.
    auto content = [deflated](int page, int edition) {
        std::string text = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(page) + " edition " +
                           std::to_string(edition) + ") Tj ET\n" + SampleText(600, static_cast<std::uint32_t>(page));
        std::string filter;
        if (deflated) {
            std::string packed(compressBound(static_cast<uLong>(text.size())), '\0');
            uLongf length = static_cast<uLongf>(packed.size());
            compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), 9);
            text = packed.substr(0, length);
            filter = " /Filter /FlateDecode";
        }
        return "<< /Length " + std::to_string(text.size()) + filter + " >>\nstream\n" + text + "\nendstream";
    };
    const int fixed = 3;  // catalog, page tree, font
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(fixed + 1 + 2 * i) + " 0 R ";
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        const int page = fixed + 1 + 2 * i;
        object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                     "/Contents " + std::to_string(page + 1) + " 0 R >>");
        object(page + 1, content(i + 1, 1));
    }
    // One more than the highest object number, as the free entry 0 counts too: two pages give
    // objects 1 to 7 and a size of 8.
    const int size = fixed + 2 * pages + 1;
    // Without `prev` it writes one full section starting with the free entry 0; with it, a
    // subsection of one entry for each listed object, such as "5 1". It returns its own offset,
    // which the next update puts in /Prev.
    auto table = [&](const std::vector<int>& numbers, std::optional<std::size_t> prev) {
        const std::size_t at = pdf.size();
        pdf += "xref\n";
        if (!prev) {
            pdf += "0 " + std::to_string(size) + "\n0000000000 65535 f\r\n";
        }
        for (int n : numbers) {
            if (prev) pdf += std::to_string(n) + " 1\n";
            char line[32];
            // A classic entry is exactly 20 bytes: ten digits, space, five digits, space, letter
            // and a two-byte line end. Readers seek by that size.
            std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[static_cast<std::size_t>(n) - 1]);
            pdf += line;
        }
        pdf += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R";
        if (prev) pdf += " /Prev " + std::to_string(*prev);
        pdf += " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        return at;
    };
    std::vector<int> all;
    for (int n = 1; n < size; ++n) all.push_back(n);
    std::size_t last = table(all, std::nullopt);
    for (int u = 0; u < updates; ++u) {
        // Updates go round the pages. With two pages and three updates, object 5 becomes edition
        // 2, object 7 edition 3, then object 5 again edition 4.
        const int page = fixed + 1 + 2 * (u % pages);
        object(page + 1, content(u % pages + 1, u + 2));
        last = table({page + 1}, last);
    }
    if (xrefStream) {
        const int number = size;
        std::string entries;
        for (int n = 1; n < size; ++n) {
            const std::size_t o = offsets[static_cast<std::size_t>(n) - 1];
            // Five bytes an entry, matching /W [1 3 1]: type 1 (in use), the offset with its high
            // byte first, and generation 0. Three bytes hold offsets below 16 MiB. Two pages make
            // 7 entries, 35 bytes.
            entries += {'\x01', static_cast<char>(o >> 16), static_cast<char>(o >> 8), static_cast<char>(o), '\0'};
        }
        // The stream is itself an object, so startxref must give the offset where its "obj" line
        // begins, taken before object() appends it.
        const std::size_t at = pdf.size();
        object(number, "<< /Type /XRef /Size " + std::to_string(size + 1) + " /Index [1 " + std::to_string(size - 1) +
                           "] /W [1 3 1] /Root 1 0 R /Prev " + std::to_string(last) + " /Length " +
                           std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream");
        pdf += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    }
    return FileBytes(pdf.begin(), pdf.end());
}

std::string Deflated(const std::string& text) {
    std::string packed(compressBound(static_cast<uLong>(text.size())), '\0');
    // Goes in as the room available and comes back as the bytes written, which the resize then
    // uses.
    uLongf length = static_cast<uLongf>(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 9);
    packed.resize(length);
    return packed;
}

// An empty body keeps its number but writes no object and gets a free entry, so the numbers after
// it do not shift. The first body must not be empty, as /Root points to it. `trailer` goes into
// the trailer dictionary unchanged, so it has to be whole key and value pairs.
FileBytes MakePdfOf(const std::vector<std::string>& bodies, const std::string& trailer) {
    std::string pdf = "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(pdf.size());
        if (!bodies[i].empty()) pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // 20 bytes of entry and the terminating zero.
        char entry[21];
        if (bodies[i].empty()) std::snprintf(entry, sizeof entry, "0000000000 00001 f\r\n");
        else std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offsets[i]);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R " + trailer +
           "/ID [<0123abcd> <0123abcd>] >>\n" + "startxref\n" + std::to_string(table) + "\n%%EOF\n";
    return FileBytes(pdf.begin(), pdf.end());
}

FileBytes MakeWavSample(std::uint32_t dataBytes) {
    FileBytes b;
    PutText(b, "RIFF");
    // Everything after this field: "WAVE", the format chunk's header and 16 bytes, the data
    // chunk's header and the data. 1000 bytes of data give 1036 here and a file of 1044.
    Put32(b, 4 + 8 + 16 + 8 + dataBytes);
    PutText(b, "WAVEfmt ");
    Put32(b, 16);
    // The first and last values each pack two 16-bit fields, low half first: PCM and one channel,
    // then one byte a sample frame and 8 bits. Between them are the sample rate and the byte rate,
    // equal because a frame is one byte.
    for (std::uint32_t v : {0x00010001u, 8000u, 8000u, 0x00080001u}) Put32(b, v);
    PutText(b, "data");
    Put32(b, dataBytes);
    std::uint32_t seed = 5;
    for (std::uint32_t i = 0; i < dataBytes; ++i) b.push_back(static_cast<std::uint8_t>(Noise(seed)));
    return b;
}

FileBytes MakeMp4Sample(std::uint32_t mediaBytes) {
    FileBytes b;
    // A box's size counts its own 8-byte header, so the 16-byte body of "ftyp" gives 24.
    auto box = [&b](const char* type, const FileBytes& body) {
        PutBE32(b, static_cast<std::uint32_t>(8 + body.size()));
        PutText(b, type);
        b.insert(b.end(), body.begin(), body.end());
    };
    box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm', 'm', 'p', '4', '1'});
    FileBytes media;
    std::uint32_t seed = 9;
    for (std::uint32_t i = 0; i < mediaBytes; ++i) media.push_back(static_cast<std::uint8_t>(Noise(seed)));
    box("mdat", media);
    FileBytes movie;
    // The one child of "moov": 108 counts its own size and type fields, and the resize fills the
    // remaining 100 bytes with zeros.
    PutBE32(movie, 108);
    PutText(movie, "mvhd");
    movie.resize(108, 0);
    box("moov", movie);
    return b;
}

// Codes below `clear` are pixels, `clear` resets the table, `clear` + 1 ends the image, and `next`
// follows the entry a decoder would add next. For a code size of 2 these are 4, 5 and 6, with
// codes 3 bits wide at first.
void PutGifCodes(FileBytes& b, int codeSize, const std::vector<std::uint8_t>& pixels) {
    const std::uint32_t clear = 1u << codeSize;
    std::uint32_t next = clear + 2;
    int width = codeSize + 1;
    std::uint64_t bits = 0;
    int count = 0;
    FileBytes data;
    auto emit = [&](std::uint32_t code) {
        // Codes are packed from the lowest bit up and may straddle bytes. Fewer than 8 bits stay
        // behind after each call, so the accumulator has ample room for a 12-bit code.
        bits |= std::uint64_t{code} << count;
        count += width;
        while (count >= 8) {
            data.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    emit(clear);
    bool first = true;
    for (const std::uint8_t pixel : pixels) {
        emit(pixel);
        // A decoder adds no entry for the first code after a clear, and one for each code after
        // it. The width must grow just when the decoder's does: at code size 2 the third pixel
        // brings `next` to 8, so the fourth is written in 4 bits.
        if (!first && ++next == (1u << width) && width < 12) ++width;
        first = false;
        if (next == 4096) {
            // Sent at the old width of 12 bits, which the decoder still expects; only then are the
            // width and table position reset.
            emit(clear);
            next = clear + 2;
            width = codeSize + 1;
            first = true;
        }
    }
    emit(clear + 1);
    if (count > 0) data.push_back(static_cast<std::uint8_t>(bits));
    b.push_back(static_cast<std::uint8_t>(codeSize));
    // Sub-blocks carry their length in one byte, so at most 255 bytes each: 600 bytes go out as
    // 255, 255 and 90. The zero length after the loop ends the list.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        b.push_back(static_cast<std::uint8_t>(n));
        b.insert(b.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    b.push_back(0);
}

FileBytes MakeGifSample(int frameBytes) {
    // About 1.4 bytes of codes a pixel: a frame of 64 pixels a row.
    const int height = std::max(1, frameBytes * 10 / 14 / 64);
    FileBytes b;
    PutText(b, "GIF89a");
    Put16(b, 64);
    Put16(b, static_cast<std::uint32_t>(height));
    b.insert(b.end(), {0xF1, 0, 0});  // a global table of 4 colours
    for (int i = 0; i < 12; ++i) b.push_back(static_cast<std::uint8_t>(i * 20));
    std::uint32_t seed = 13;
    for (int frame = 0; frame < 2; ++frame) {
        b.insert(b.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});  // graphic control
        b.push_back(0x2C);
        // Left and top are 0, then the width and height of the whole picture.
        for (int i = 0; i < 4; ++i) Put16(b, i < 2 ? 0 : (i == 2 ? 64 : static_cast<std::uint32_t>(height)));
        b.push_back(0);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(64 * height));
        // Two bits keep each pixel inside the 4-colour table and below the limit PutGifCodes sets
        // for a code size of 2.
        for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(Noise(seed) & 3);
        PutGifCodes(b, 2, pixels);
    }
    b.push_back(0x3B);
    return b;
}

FileBytes MakeBmpSample(int width, int height) {
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16. The
    // padding is filled with noise like the pixels.
    const std::uint32_t row = static_cast<std::uint32_t>((width * 24 + 31) / 32 * 4);
    const std::uint32_t pixels = row * static_cast<std::uint32_t>(height);
    FileBytes b;
    PutText(b, "BM");
    // 14 bytes of file header and 40 of information header come before the pixels, so 54 is also
    // the pixel offset written below.
    Put32(b, 54 + pixels);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(width));
    Put32(b, static_cast<std::uint32_t>(height));
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, pixels);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    std::uint32_t seed = 17;
    for (std::uint32_t i = 0; i < pixels; ++i) b.push_back(static_cast<std::uint8_t>(Noise(seed)));
    return b;
}

FileBytes MakeMp3Sample(int frames, bool tags) {
    FileBytes b;
    if (tags) {
        // A text frame of 16 bytes: a 10-byte frame header, an encoding byte and five letters. The
        // 6 in it counts the last two parts, and the explicit length keeps the embedded zeros.
        const std::string title("TIT2\0\0\0\x06\0\0\0Songs", 16);
        PutText(b, "ID3");
        // The tag's size is stored with 7 bits a byte; 16 fits in the last byte, so the other
        // three are zero.
        b.insert(b.end(), {3, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(title.size())});
        PutText(b, title);
    }
    std::uint32_t seed = 21;
    for (int f = 0; f < frames; ++f) {
        b.insert(b.end(), {0xFF, 0xFB, 0x90, 0x00});
        // The header's 4 bytes and 413 of payload make the 417 of an unpadded frame, 144 * 128000
        // / 44100 rounded down, where a reader looks for the next one.
        for (int i = 4; i < 417; ++i) {
            auto v = static_cast<std::uint8_t>(Noise(seed));
            b.push_back(v == 0xFF ? 0xFE : v);  // no false frame starts in the payload
        }
    }
    if (tags) {
        PutText(b, "TAG");
        // An ID3v1 tag is always 128 bytes, "TAG" included.
        b.resize(b.size() + 125, ' ');
    }
    return b;
}

FileBytes MakeTiffSample(int stripCount, bool bigEndian) {
    FileBytes b;
    auto u16 = [&](std::uint32_t v) {
        if (bigEndian) {
            b.push_back(static_cast<std::uint8_t>(v >> 8));
            b.push_back(static_cast<std::uint8_t>(v));
        } else {
            Put16(b, v);
        }
    };
    auto u32 = [&](std::uint32_t v) {
        if (bigEndian) {
            PutBE32(b, v);
        } else {
            Put32(b, v);
        }
    };
    PutText(b, bigEndian ? "MM" : "II");
    u16(42);
    u32(8);
    const std::uint32_t entries = 8;
    // Where the strip arrays go: after the 8-byte header, the entry count, 8 entries of 12 bytes
    // and the next-directory field, at 110. With three strips the offsets lie at 110, the byte
    // counts at 122 and the pixels from 134.
    const std::uint32_t arrays = 8 + 2 + entries * 12 + 4;
    const auto strips = static_cast<std::uint32_t>(stripCount);
    const std::uint32_t data = arrays + (strips > 1 ? 8 * strips : 0);
    u16(entries);
    auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        // A single 16-bit value sits in the first two bytes of the 4-byte field. In big-endian
        // order that differs from a 32-bit write: 100 is 00 64 00 00, not 00 00 00 64.
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    // Entries must be in ascending tag order and as many as `entries` says, since the offsets
    // above are worked out from that count. A strip is 10 rows of 100 one-byte pixels, which gives
    // its 1000 bytes.
    entry(256, 3, 1, 100);
    entry(257, 3, 1, 10 * strips);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    // One 32-bit value fits in the entry, so a single strip's offset is stored there directly;
    // several need an array, and the field then holds the array's offset. The byte counts follow
    // the same rule.
    entry(273, 4, strips, strips == 1 ? data : arrays);
    entry(278, 3, 1, 10);
    entry(279, 4, strips, strips == 1 ? 1000 : arrays + 4 * strips);
    u32(0);
    if (strips > 1) {
        for (std::uint32_t i = 0; i < strips; ++i) u32(data + i * 1000);
        for (std::uint32_t i = 0; i < strips; ++i) u32(1000);
    }
    std::uint32_t seed = 23;
    for (std::uint32_t i = 0; i < strips * 1000; ++i) b.push_back(static_cast<std::uint8_t>(Noise(seed)));
    return b;
}

}  // namespace qvtest
