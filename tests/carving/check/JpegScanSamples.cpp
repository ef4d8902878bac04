/*
 * Turns a WrittenJpeg into the bytes of a one-scan baseline JPEG: tables and headers as marker
 * segments, then the caller's MCU bit strings packed behind them. Nothing is checked against the
 * picture's size, so a test can write frames a decoder refuses. ScanDataStart steps over the
 * segments to find where those bits begin.
 */
#include "tests/carving/check/JpegScanSamples.h"

#include <stdexcept>

#include "tests/support/JpegWriting.h"

namespace qvtest {
namespace {

// The high four bits of classAndId pick DC (0) or AC (1), the low four the table's number; the
// counts must add up to the number of values, unchecked here.
FileBytes HuffmanPayload(std::uint8_t classAndId, const HuffmanSpec& spec) {
    FileBytes p{classAndId};
    p.insert(p.end(), spec.counts.begin(), spec.counts.end());
    p.insert(p.end(), spec.values.begin(), spec.values.end());
    return p;
}

}  // namespace

FileBytes WriteJpeg(const WrittenJpeg& jpeg) {
    FileBytes out{0xFF, 0xD8};
    FileBytes quant{0};
    quant.insert(quant.end(), 64, 1);
    JpegMarker(out, 0xDB, quant);
    FileBytes frame{8, static_cast<std::uint8_t>(jpeg.height >> 8), static_cast<std::uint8_t>(jpeg.height),
                    static_cast<std::uint8_t>(jpeg.width >> 8), static_cast<std::uint8_t>(jpeg.width),
                    static_cast<std::uint8_t>(jpeg.components.size())};
    for (std::size_t c = 0; c < jpeg.components.size(); ++c)
        frame.insert(frame.end(), {static_cast<std::uint8_t>(c + 1),
                                   static_cast<std::uint8_t>(jpeg.components[c].h << 4 | jpeg.components[c].v), 0});
    JpegMarker(out, 0xC0, frame);
    JpegMarker(out, 0xC4, HuffmanPayload(0x00, jpeg.dc));
    JpegMarker(out, 0xC4, HuffmanPayload(0x10, jpeg.ac));
    if (jpeg.restartMcus != 0)
        JpegMarker(out, 0xDD, {static_cast<std::uint8_t>(jpeg.restartMcus >> 8), static_cast<std::uint8_t>(jpeg.restartMcus)});
    FileBytes scan{static_cast<std::uint8_t>(jpeg.components.size())};
    for (std::size_t c = 0; c < jpeg.components.size(); ++c) scan.insert(scan.end(), {static_cast<std::uint8_t>(c + 1), 0});
    scan.insert(scan.end(), {0, 63, 0});
    JpegMarker(out, 0xDA, scan);
    JpegScanWriter bits(out);
    for (std::size_t m = 0; m < jpeg.mcus.size(); ++m) {
        if (jpeg.restartMcus != 0 && m != 0 && m % jpeg.restartMcus == 0) {
            // The interval's last bits must be in out before the marker is appended to it
            // directly.
            bits.Flush();
            out.push_back(0xFF);
            // Markers count intervals modulo 8: with restartMcus 2, MCU 2 gets D0, MCU 16 D7 and
            // MCU 18 D0 again.
            out.push_back(static_cast<std::uint8_t>(0xD0 + (m / jpeg.restartMcus - 1) % 8));
        }
        bits.Put(jpeg.mcus[m]);
    }
    bits.Flush();
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

std::size_t ScanDataStart(const FileBytes& jpeg) {
    for (std::size_t p = 2; p + 4 < jpeg.size();) {
        // The length counts its own two bytes but not the marker's, hence the 2 added to step past
        // a segment.
        const std::size_t length = static_cast<std::size_t>(jpeg[p + 2] << 8 | jpeg[p + 3]);
        if (jpeg[p + 1] == 0xDA) return p + 2 + length;
        p += 2 + length;
    }
    throw std::runtime_error("no SOS segment");
}

}  // namespace qvtest
