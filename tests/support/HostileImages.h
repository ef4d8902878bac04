// Images whose every 512-byte sector begins a record of one format, for the
// deep pass under hostile input: each carving walk that chains from record to
// record, or steps over zeros, would cover the rest of the image once per
// record. Made in memory at test time, at any size (whole sectors). The
// kinds after PdfText are one per format family whose records chain into the
// next sector's, whose header claims a huge size, or whose text has no end.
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
    PngChain,     // signature, header and a text chunk that runs into the next sector's header chunk
    PngChainEnd,  // as PngChain, the last sector's chain closed by an end chunk
    GifBlocks,    // screen, image and data sub-blocks that run on through the next sector's bytes
    Mp4Boxes,     // a file-type box also read as free space, and a free box up to the next sector
    MovAtoms,     // a file-type atom of one whole sector
    TarChain,     // a header of a one-byte member: the next header is two sectors on
    TarHuge,      // a header of a member of 8 GiB
    RiffHuge,     // "RIFF" of 4 GiB, form "AVI "
    BmpHuge,      // a bitmap header of 4 GiB
    CabHuge,      // a cabinet header of 4 GiB
    HtmlText,     // "<html>" and text, no end tag
    RtfText,      // "{\rtf1" and text, no closing brace at a sector's end
    EpsText,      // "%!PS-Adobe-3.0 EPSF-3.0" and text, no end
    MidiTracks,   // a header chunk and a track chunk that ends where the next sector's track begins
    RarBlocks,    // marker, archive header and a file header whose data ends on the next sector's archive header
    RarBlocksEnd, // as RarBlocks, the last sector's chain closed by an end block
    RealMediaChunks,  // a header chunk and a property chunk that ends on the next sector's property chunk
    RmvbVideo,    // a header chunk and a video stream chunk, data to the sector's end and no closing index
    TiffChain,    // a one-entry directory whose next directory is the next sector's
    AsfObjects,   // a header object and a data object of 1 MiB
    MkvHuge,      // an EBML header and a segment of 4 GiB
    EmfHuge,      // a metafile header of 4 GiB
    PstHuge,      // a mail store header of 4 GiB
    OleHuge,      // a compound file header listing 109 FAT sectors
    FlvTags,      // a file header and a video tag of 16 MiB
    ZipEnds,      // a local header whose sizes follow its data, and an end record claiming the sector before's start
};

// Every kind, in the order above.
std::vector<HostileImage> AllHostileImages();

constexpr std::uint32_t kHostileSectorBytes = 512;

// `sectors` sectors of the kind.
std::vector<std::uint8_t> MakeHostileImage(HostileImage kind, std::uint64_t sectors);
std::string HostileImageName(HostileImage kind);

}  // namespace qvtest
