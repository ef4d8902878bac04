#include "carving/check/ContentFormat.h"

#include "carving/check/JpegCheck.h"
#include "carving/check/PdfCheck.h"
#include "carving/check/PngCheck.h"
#include "carving/check/StreamCrc.h"
#include "carving/check/ZipCheck.h"

namespace {

bool IsZip(platform::Bytes head) { return HasBytes(head, "PK\x03\x04") || HasBytes(head, "PK\x05\x06"); }
bool IsPng(platform::Bytes head) { return HasBytes(head, "\x89PNG\r\n\x1a\n"); }
bool IsJpeg(platform::Bytes head) { return HasBytes(head, "\xFF\xD8\xFF"); }
bool IsPdf(platform::Bytes head) { return HasBytes(head, "%PDF-"); }

struct FormatRow {
    bool (*opens)(platform::Bytes head);
    ContentFormatCheck check;
};

const FormatRow kRows[] = {
    {IsZip, {"ZIP", CheckZip}},
    {IsPng, {"PNG", CheckPng}},
    {IsJpeg, {"JPEG", CheckJpeg}},
    {IsPdf, {"PDF", CheckPdf}},
};

}  // namespace

const ContentFormatCheck* FormatOf(platform::Bytes head) {
    for (const FormatRow& row : kRows)
        if (row.opens(head)) return &row.check;
    return nullptr;
}
