// Images whose every 512-byte sector begins a record of one format, for the
// deep pass under hostile input: each carving walk that chains from record to
// record, or steps over zeros, would cover the rest of the image once per
// record. Made in memory at test time, at any size (whole sectors).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

enum class HostileImage {
    JpegHeaders,  // a JFIF header and zeros on each sector of the first half; zeros in the second
    JpegScans,    // a JFIF header, a 65535 x 65535 frame and a start of scan, coded bytes to the sector's end
    ZipMembers,   // a stored local header whose data fills the sector: the next sector is the next member
    OggPages,     // a one-sector page in the middle of a stream (no first-page flag)
    OggStreams,   // a one-sector first page of a stream, the same serial number each time
    PdfText,      // "%PDF-1.4" and text to the sector's end, no end marker
};

constexpr std::uint32_t kHostileSectorBytes = 512;

// `sectors` sectors of the kind.
std::vector<std::uint8_t> MakeHostileImage(HostileImage kind, std::uint64_t sectors);
std::string HostileImageName(HostileImage kind);

}  // namespace qvtest
