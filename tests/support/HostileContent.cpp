/*
 * Builds JPEG, ZIP and TIFF files in memory whose content costs a reader far more work than their
 * size suggests, or uses a rare corner of the format. The JPEG makers write markers and bits by
 * hand, drive libjpeg, or rework a sample photo; the ZIP maker repeats one deflated piece; the
 * TIFF makers let directories share offset lists. TIFF and ZIP fields go through AppendLe, low
 * byte first, while JPEG fields are written high byte first. The builders share no state and can
 * be called in any order.
 */
#include "tests/support/HostileContent.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>
#include <string>

#include <jpeglib.h>
#include <zlib.h>

#include "tests/support/JpegWriting.h"

namespace qvtest {
namespace {

void Le16(FileBytes& out, std::uint32_t v) { AppendLe(out, v, 2); }
void Le32(FileBytes& out, std::uint32_t v) { AppendLe(out, v, 4); }
void Le64(FileBytes& out, std::uint64_t v) { AppendLe(out, v, 8); }

// Component id 1 and table 0 have to match what MakeZeroProgressiveJpeg declares. The last byte
// packs two four-bit values: ah 2 and al 1 give 0x21.
void StartOfScan(FileBytes& out, int ss, int se, int ah, int al) {
    JpegMarker(out, 0xDA,
               {1, 1, 0x00, static_cast<std::uint8_t>(ss), static_cast<std::uint8_t>(se),
                static_cast<std::uint8_t>((ah << 4) | al)});
}

// `blocks` blocks with nothing left in the band: end-of-band runs of at most
// 32,767 blocks, each the 4-bit code r (a run of 2^r and r more bits).
void EndOfBandRuns(FileBytes& out, std::uint64_t blocks) {
    JpegScanWriter bits(out);
    while (blocks > 0) {
        const auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 32767));
        // r ends as the exponent of the highest power of two within the run: 6 gives r = 2, then 6
        // - 4 = 2 in two bits. The cap of 32,767 keeps r at 14, the last code the AC table
        // defines.
        int r = 0;
        while ((2u << r) <= run) ++r;
        bits.Put(static_cast<std::uint32_t>(r), 4);
        bits.Put(run - (1u << r), r);
        blocks -= run;
    }
    bits.Flush();
}

// Raw deflate, without zlib's header and checksum, as a ZIP entry stores it. The piece holds no
// final block, so the caller has to close the stream.
std::string DeflateZeros(std::size_t size) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    const std::string zeros(size, '\0');
    std::string out(deflateBound(&z, static_cast<uLong>(size)) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // A full flush ends byte-aligned with no reference behind it: the piece
    // can follow itself any number of times.
    deflate(&z, Z_FULL_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

// Higher bytes of the value are dropped silently. The count stops at 8 because a shift by 64 bits
// is undefined.
void AppendLe(FileBytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes && i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Never grows the buffer: at() throws past its end, with the bytes before that point already
// changed.
void PutLe(FileBytes& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes && i < 8; ++i)
        out.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

// Makes 1 + bands * (refinements + 1) scans: 4 bands with 2 refinements give 13. Width and height
// have to fit 16 bits, as the frame header keeps only those while the block count uses the full
// values.
FileBytes MakeZeroProgressiveJpeg(int width, int height, int bands, int refinements) {
    FileBytes out{0xFF, 0xD8};
    FileBytes table{0};
    table.insert(table.end(), 64, 1);
    JpegMarker(out, 0xDB, table);
    JpegMarker(out, 0xC2,
               {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 1, 1, 0x11, 0});
    // DC: one 1-bit code, a difference of zero. AC: end-of-band runs r = 0..14, 4 bits each.
    FileBytes dc{0x00, 1};
    dc.insert(dc.end(), 15, 0);
    dc.push_back(0);
    JpegMarker(out, 0xC4, dc);
    // Fifteen 4-bit codes assigned in order make the code of r equal to r, which EndOfBandRuns
    // relies on.
    FileBytes ac{0x10, 0, 0, 0, 15};
    ac.insert(ac.end(), 12, 0);
    for (std::uint8_t r = 0; r < 15; ++r) ac.push_back(static_cast<std::uint8_t>(r << 4));
    JpegMarker(out, 0xC4, ac);

    const std::uint64_t blocks = std::uint64_t((width + 7) / 8) * std::uint64_t((height + 7) / 8);
    StartOfScan(out, 0, 0, 0, 0);
    {
        JpegScanWriter bits(out);
        for (std::uint64_t i = 0; i < blocks / 8; ++i) bits.Put(0, 8);
        bits.Put(0, static_cast<int>(blocks % 8));
        bits.Flush();
    }
    for (int b = 0; b < bands; ++b) {
        // The integer divisions split coefficients 1 to 63 without gap or overlap: 4 bands give
        // 1-15, 16-31, 32-47 and 48-63. Above 63 bands, some would be empty.
        const int ss = 1 + b * 63 / bands;
        const int se = (b + 1) * 63 / bands;
        // For 2 refinements (ah, al) runs (0,2), (2,1), (1,0). No coefficient ever becomes
        // nonzero, so refinement scans carry no correction bits and the same runs serve them.
        for (int al = refinements; al >= 0; --al) {
            StartOfScan(out, ss, se, al == refinements ? 0 : al + 1, al);
            EndOfBandRuns(out, blocks);
        }
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

FileBytes MakeFlatArithmeticJpeg(int width, int height, int scans) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // Needs the colour space set before it, and resets the coding and JFIF choices, so those have
    // to follow.
    jpeg_set_defaults(&info);
    info.arith_code = TRUE;
    info.write_JFIF_header = FALSE;
    // The DC scan, then a first scan of each AC coefficient alone.
    std::vector<jpeg_scan_info> script(static_cast<std::size_t>(std::clamp(scans, 1, 64)));
    for (std::size_t i = 0; i < script.size(); ++i) {
        script[i].comps_in_scan = 1;
        script[i].component_index[0] = 0;
        script[i].Ss = static_cast<int>(i);
        script[i].Se = static_cast<int>(i);
    }
    // libjpeg keeps this pointer, so the script has to outlive jpeg_finish_compress.
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&info, TRUE);
    // JPEG's level shift turns 128 into 0, so every coefficient is zero.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width), 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size are final only after jpeg_finish_compress; the buffer is ours to free.
    FileBytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

FileBytes MakeJpegWithThumbnails(int count, const FileBytes& thumbnail) {
    // The little-endian TIFF of an Exif block: IFD0 of one entry (the
    // orientation) pointing at IFD1, which names the thumbnail after it.
    FileBytes tiff{'I', 'I', 42, 0};
    Le32(tiff, 8);
    Le16(tiff, 1);  // IFD0
    Le16(tiff, 0x0112);
    Le16(tiff, 3);
    Le32(tiff, 1);
    Le32(tiff, 1);
    Le32(tiff, 26);  // the next directory
    Le16(tiff, 2);   // IFD1
    // IFD1 starts at 26 and takes 30 bytes, so the thumbnail lies at 56, counted from the TIFF
    // header and not from the Exif prefix.
    const std::uint32_t at = 26 + 2 + 2 * 12 + 4;
    Le16(tiff, 0x0201);
    Le16(tiff, 4);
    Le32(tiff, 1);
    Le32(tiff, at);
    Le16(tiff, 0x0202);
    Le16(tiff, 4);
    Le32(tiff, 1);
    Le32(tiff, static_cast<std::uint32_t>(thumbnail.size()));
    Le32(tiff, 0);
    tiff.insert(tiff.end(), thumbnail.begin(), thumbnail.end());
    FileBytes exif{'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), tiff.begin(), tiff.end());

    FileBytes photo = MakeJpegSample(64, 48, false);
    // After SOI and the JFIF segment.
    const std::size_t after = 4 + ((std::size_t{photo[4]} << 8) | photo[5]);
    FileBytes segments;
    for (int i = 0; i < count; ++i) JpegMarker(segments, 0xE1, exif);
    photo.insert(photo.begin() + static_cast<std::ptrdiff_t>(after), segments.begin(), segments.end());
    return photo;
}

FileBytes MakeJpegHeightInDnl(int width, int height) {
    FileBytes jpeg = MakeJpegSample(width, height, false);
    for (std::size_t p = 2; p + 4 < jpeg.size();) {
        if (jpeg[p + 1] == 0xC0) {
            // Height follows the marker, the length and the precision byte. Zero here tells the
            // decoder to expect it in a DNL segment after the scan.
            jpeg[p + 5] = 0;
            jpeg[p + 6] = 0;
            break;
        }
        p += 2 + ((jpeg[p + 2] << 8) | jpeg[p + 3]);
    }
    const FileBytes dnl{0xFF, 0xDC, 0, 4, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height)};
    // Goes just before the two-byte end marker, so the sample has to end with it.
    jpeg.insert(jpeg.end() - 2, dnl.begin(), dnl.end());
    return jpeg;
}

FileBytes MakeZipOfZeros(std::uint64_t zeros) {
    constexpr std::size_t kPiece = std::size_t{16} << 20;
    if (zeros == 0 || zeros % kPiece != 0) throw std::invalid_argument("zeros: a multiple of 16 MiB");
    const std::string piece = DeflateZeros(kPiece);
    const std::uint64_t pieces = zeros / kPiece;
    const std::string zeroBytes(kPiece, '\0');
    const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(zeroBytes.data()), static_cast<uInt>(kPiece));
    uLong crc = 0;
    // Combining checksums avoids running over all the zeros.
    for (std::uint64_t i = 0; i < pieces; ++i) crc = crc32_combine(crc, pieceCrc, static_cast<z_off_t>(kPiece));
    // The 2 counts the closing empty block appended below.
    const std::uint64_t packed = piece.size() * pieces + 2;
    // 0xFFFFFFFF itself marks a ZIP64 field, hence >=. 256 pieces (4 GiB) are wide, 255 are not.
    const bool wide = zeros >= 0xFFFFFFFFu || packed >= 0xFFFFFFFFu;
    const std::string name = "zeros.bin";

    auto header = [&](FileBytes& out, bool central) {
        Le32(out, central ? 0x02014B50 : 0x04034B50);
        if (central) Le16(out, 45);
        Le16(out, wide ? 45 : 20);
        Le16(out, 0);
        Le16(out, 8);
        Le32(out, 0);
        Le32(out, static_cast<std::uint32_t>(crc));
        Le32(out, wide ? 0xFFFFFFFFu : static_cast<std::uint32_t>(packed));
        Le32(out, wide ? 0xFFFFFFFFu : static_cast<std::uint32_t>(zeros));
        Le16(out, static_cast<std::uint32_t>(name.size()));
        Le16(out, wide ? 20 : 0);
        if (central) {
            Le16(out, 0);
            Le16(out, 0);
            Le16(out, 0);
            Le32(out, 0);
            Le32(out, 0);  // the local header's offset
        }
        out.insert(out.end(), name.begin(), name.end());
        if (wide) {
            Le16(out, 1);
            Le16(out, 16);
            // ZIP64 puts the unpacked size first, the reverse of the header above.
            Le64(out, zeros);
            Le64(out, packed);
        }
    };
    FileBytes out;
    header(out, false);
    out.reserve(out.size() + packed + 200);
    for (std::uint64_t i = 0; i < pieces; ++i) out.insert(out.end(), piece.begin(), piece.end());
    // The last block: empty, fixed codes, final.
    out.push_back(0x03);
    out.push_back(0x00);
    const auto directory = static_cast<std::uint32_t>(out.size());
    header(out, true);
    const auto directoryBytes = static_cast<std::uint32_t>(out.size() - directory);
    Le32(out, 0x06054B50);
    Le32(out, 0);
    Le16(out, 1);
    Le16(out, 1);
    Le32(out, directoryBytes);
    Le32(out, directory);
    Le16(out, 0);
    return out;
}

// Without loop, directory d lists the directories d + 1 to d + offsetsEach through overlapping
// windows of one list, so paths multiply while the file grows by 4 bytes an offset. With loop, all
// share one list that leads back to the first directory. offsetsEach has to be at least 2, since
// TIFF stores a single offset inline.
FileBytes MakeFanOutTiff(std::uint32_t directories, std::uint32_t offsetsEach, bool loop) {
    constexpr std::uint32_t kDirectoryBytes = 2 + 12 + 4;
    const std::uint32_t list = 8 + directories * kDirectoryBytes;
    const std::uint32_t listed = loop ? offsetsEach : directories + offsetsEach;
    FileBytes out{'I', 'I', 42, 0};
    Le32(out, 8);
    for (std::uint32_t d = 0; d < directories; ++d) {
        Le16(out, 1);
        Le16(out, 330);
        Le16(out, 4);
        Le32(out, offsetsEach);
        Le32(out, loop ? list : list + 4 * d);
        Le32(out, 0);
    }
    for (std::uint32_t i = 0; i < listed; ++i) {
        if (loop) Le32(out, 8 + (i % directories) * kDirectoryBytes);
        else Le32(out, i + 1 < directories ? 8 + (i + 1) * kDirectoryBytes : 0);
    }
    return out;
}

// Every tag points at the same zeros: 3 tags of 1,000 offsets make a reader take 3,000 from 4,000
// stored bytes. The tag count has to fit 16 bits.
FileBytes MakeSubIfdZerosTiff(std::uint32_t tags, std::uint32_t offsetsEach) {
    FileBytes out{'I', 'I', 42, 0};
    Le32(out, 8);
    const std::uint32_t zeros = 8 + 2 + 12 * tags + 4;
    Le16(out, tags);
    for (std::uint32_t t = 0; t < tags; ++t) {
        Le16(out, 330);
        Le16(out, 4);
        Le32(out, offsetsEach);
        Le32(out, zeros);
    }
    Le32(out, 0);
    out.resize(out.size() + std::size_t{4} * offsetsEach, 0);
    return out;
}

}  // namespace qvtest
