/*
 * Picks the content check for a file from its first bytes. FormatOf tries the rows of kRows in
 * order and answers with the first whose test accepts the head, so the order of the rows decides
 * between tests that could both match. The tests only recognise an opening; whether the rest holds
 * is left to the row's check.
 */
#include "carving/check/ContentFormat.h"

#include "carving/check/ChunkChecks.h"
#include "carving/check/JpegCheck.h"
#include "carving/check/Mp3Check.h"
#include "carving/check/PdfCheck.h"
#include "carving/check/PngCheck.h"
#include "carving/check/StreamCrc.h"
#include "carving/check/TiffCheck.h"
#include "carving/check/ZipCheck.h"

namespace {

// The second signature is the end-of-central-directory record, which is all an empty archive has.
bool IsZip(platform::Bytes head) { return HasBytes(head, "PK\x03\x04") || HasBytes(head, "PK\x05\x06"); }
bool IsPng(platform::Bytes head) { return HasBytes(head, "\x89PNG\r\n\x1a\n"); }
bool IsJpeg(platform::Bytes head) { return HasBytes(head, "\xFF\xD8\xFF"); }
bool IsPdf(platform::Bytes head) { return HasBytes(head, "%PDF-"); }
bool IsRiff(platform::Bytes head) { return HasBytes(head, "RIFF") && head.size() >= 12; }
bool IsGif(platform::Bytes head) { return HasBytes(head, "GIF87a") || HasBytes(head, "GIF89a"); }
bool IsBmp(platform::Bytes head) {
    // "BM", then four reserved bytes of zeros and the header size of a known version.
    const platform::ByteReader r(head);
    const auto info = r.U32(14);
    // A head too short for either field gives an empty optional, which compares unequal to zero or
    // fails the info test, so it is no BMP.
    return HasBytes(head, "BM") && r.U32(6) == 0u && info && (*info == 12 || *info == 40 || *info >= 52);
}
bool IsIsoBoxes(platform::Bytes head) {
    // The type follows a four-byte box size, which is not looked at here; a shorter head would
    // also make the subspan invalid.
    if (head.size() < 8) return false;
    const auto type = head.subspan(4);
    return HasBytes(type, "ftyp") || HasBytes(type, "moov") || HasBytes(type, "mdat") || HasBytes(type, "wide") ||
           HasBytes(type, "pnot");
}

struct FormatRow {
    bool (*opens)(platform::Bytes head);
    ContentFormatCheck check;
};

const FormatRow kRows[] = {
    {IsZip, {"ZIP", CheckZip}},
    {IsPng, {"PNG", CheckPng}},
    {IsJpeg, {"JPEG", CheckJpeg}},
    {IsPdf, {"PDF", CheckPdf}},
    {IsRiff, {"RIFF", CheckRiff}},
    {IsIsoBoxes, {"MP4", CheckIsoBoxes}},
    {IsGif, {"GIF", CheckGif}},
    {IsBmp, {"BMP", CheckBmp}},
    {OpensAsTiff, {"TIFF", CheckTiff}},
    // Last: a frame header is four bytes, which other formats' first bytes could form.
    {OpensAsMp3, {"MP3", CheckMp3}},
};

}  // namespace

const ContentFormatCheck* FormatOf(platform::Bytes head) {
    // The pointer returned is into the static table, so callers may keep it and must not free it.
    for (const FormatRow& row : kRows)
        if (row.opens(head)) return &row.check;
    return nullptr;
}
