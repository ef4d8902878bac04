#include "carving/analysers/photo/FileJPGAnalyser.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "carving/analysers/photo/ExifReader.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

namespace {

bool TagAt(SectorView v, std::size_t off, const char* tag, bool ignoreCase) {
    if (!platform::InRange(v.size(), off, 4)) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto a = static_cast<unsigned char>(v[off + i]);
        const auto b = static_cast<unsigned char>(tag[i]);
        if (ignoreCase ? std::toupper(a) != std::toupper(b) : a != b) return false;
    }
    return true;
}

// A frame header as the walk keeps it.
struct Frame {
    bool seen = false;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint8_t components = 0;
};

enum class Step { Next, Scan, Fail };

bool IsOtherFrame(std::uint8_t m) {
    return m == 0xC1 || m == 0xC3 || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF);
}

bool IsFrame(std::uint8_t m) { return m == 0xC0 || m == 0xC2 || IsOtherFrame(m); }

// The components a frame of JPEG writers holds: grey, colour or CMYK.
bool UsualComponents(std::uint8_t n) { return n == 1 || n == 3 || n == 4; }

}  // namespace

bool FileJPGAnalyser::OpensJpeg(std::uint8_t marker) {
    const bool app = marker >= 0xE0 && marker <= 0xEF;
    const bool tables = marker == 0xDB || marker == 0xC4 || marker == 0xDD || marker == 0xFE;
    return app || tables || IsFrame(marker);
}

int FileJPGAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader reader(sector);
    const auto b0 = reader.U8(0), b1 = reader.U8(1), b2 = reader.U8(2), b3 = reader.U8(3);
    const bool opened = b0 && b1 && b2 && b3 && *b0 == 0xFF && *b1 == 0xD8 && *b2 == 0xFF && OpensJpeg(*b3);
    // A JFIF or Exif header anywhere else is taken as before; a first
    // segment without one (XMP, a comment, a colour profile, tables) leads
    // to the walk over bare segments.
    const bool tagged = TagAt(sector, 6, "JFIF", true) || TagAt(sector, 6, "Exif", true);
    if (!tagged && !opened) return 0;
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

void FileJPGAnalyser::GetCodeAndText(int* code, std::string& text) {
    if (code) *code = code_;
    text = codeText_;
}

void FileJPGAnalyser::Reset() {
    code_ = -1;
    text1_.clear();
    text2_.clear();
    codeText_.clear();
    sectorSize_ = 0;
}

int FileJPGAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    Reset();
    if (!record || !device) return 0;
    sectorSize_ = device->GetSectorSize();
    SectorWindow window(device, record->GetStartSector());
    const SectorView first = window.GetSector(0);
    if (first.size() < 10) return 0;
    if (TagAt(first, 6, "JFIF", true)) return Walk(Path::Jfif, window, record);
    if (TagAt(first, 6, "Exif", true)) return Walk(Path::Exif, window, record);
    return Walk(Path::Bare, window, record);
}

void FileJPGAnalyser::ReadExifTexts(SectorView first, std::size_t lengthAt, CRawFileInfo* record) {
    const platform::ByteReader reader(first);
    const auto length = reader.BE16(lengthAt);
    if (!length) return;
    const std::optional<ExifInfo> info = ParseExifBlock(first.subspan(lengthAt + 2), *length);
    if (!info) return;
    text1_ = CameraNameFromExif(*info);
    codeText_ = text1_;
    text2_ = info->dateTimeOriginal;
    record->SetExtraText(text1_);
    record->SetExtraText2(text2_);
    if (!codeText_.empty()) {
        code_ = 3;
        record->SetCodeText(3, codeText_);
    }
}

int FileJPGAnalyser::Walk(Path path, SectorWindow& window, CRawFileInfo* record) {
    const SectorView first = window.GetSector(0);
    const bool leadingFF = first[2] == 0xFF;
    if (path == Path::Jfif) {
        if (!TagAt(first, 6, "JFIF", false) || !leadingFF) return 0;
        ReadExifTexts(first, 22, record);
    } else if (path == Path::Exif) {
        ReadExifTexts(first, 4, record);
        if (!leadingFF) return 0;
    }
    const std::uint64_t largest = Session().CarveLimit();
    const std::uint64_t limit = path == Path::Exif ? largest : largest / 10;

    Frame frame;
    // Reads one frame header (precision, height, width, components) at p + 4;
    // without a JFIF or Exif header the frame must hold the components of a
    // grey, colour or CMYK picture.
    const auto readFrame = [&](std::uint64_t p, bool bare) {
        const platform::ByteReader f(window.GetSector(p + 4));
        const auto precision = f.U8(0);
        const auto height = f.BE16(1);
        const auto width = f.BE16(3);
        const auto components = f.U8(5);
        if (!precision || !height || !width || !components || *precision != 8) return false;
        if (bare && !UsualComponents(*components)) return false;
        frame = {true, *height, *width, *components};
        return true;
    };

    std::uint64_t p = 2;
    std::uint8_t m = first[3];
    bool scanned = false;
    while (!scanned && p < limit) {
        const platform::ByteReader here(window.GetSector(p));
        std::uint64_t n = 0;
        if (m != 0xFF) {
            const auto length = here.BE16(2);
            if (!length) return 0;
            n = *length;
        }
        Step step = Step::Next;
        if (m == 0xDA) {
            const platform::ByteReader scan(window.GetSector(p + 4));
            const auto components = scan.U8(0);
            if (!frame.seen || !components) return 0;
            if (path == Path::Bare && *components > frame.components) return 0;
            step = Step::Scan;
        } else if (m == 0xC0) {
            if (!readFrame(p, path == Path::Bare)) return 0;
        } else if (m == 0xC2 && (path == Path::Bare || frame.width * frame.height == 0)) {
            if (!readFrame(p, path == Path::Bare)) return 0;
        } else if (IsOtherFrame(m) && (path == Path::Bare || !frame.seen)) {
            // Lossless, extended and arithmetic-coded frames, behind any
            // opening: a JFIF or Exif header, or none.
            if (!readFrame(p, path == Path::Bare)) return 0;
        }
        p += 2 + n;
        scanned = step == Step::Scan;
        const SectorView next = window.GetSector(p);
        if (next.size() < 2) return 0;
        // Up to the start of scan, segments follow one another: a byte other
        // than FF where the next marker should be is no JPEG (over zeros, a
        // "length" of 0 would otherwise step two bytes at a time up to the
        // limit). Coded data follows the start of scan.
        if (!scanned && next[0] != 0xFF) return 0;
        m = next[1];
    }
    if (scanned) {
        // The coded picture is taken to be no longer than its pixels, counted
        // from where it starts: headers (an Exif thumbnail, colour profiles)
        // can be longer than a small picture's pixels. A frame of height zero
        // gives its height in a DNL marker after the first scan: as many as
        // that marker may give.
        constexpr std::uint64_t kMostDnlHeight = 0xFFFF;
        const std::uint64_t height = frame.height != 0 ? frame.height : kMostDnlHeight;
        const std::uint64_t pixels = std::uint64_t{frame.width} * height * 3;
        bool ended = false;
        p = FindImageEnd(window, p, std::min(p + pixels, largest), ended);
        // Without its end-of-image marker (cut where the next photo starts,
        // or where the search for it gave up) the photo is not known whole.
        if (!ended) Session().NoteCut(record->GetStartSector());
    }
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(p, INT64_MAX)));
    return 1;
}

std::uint64_t FileJPGAnalyser::FindImageEnd(SectorWindow& window, std::uint64_t p, std::uint64_t limit,
                                            bool& ended) const {
    ended = true;
    const std::uint64_t s = sectorSize_ > 0 ? static_cast<std::uint64_t>(sectorSize_) : 512;
    // Coded data holds FF only before 00 or a restart marker: the first FF
    // D9 after the scan's start ends the image, wherever in its sector it
    // lies. What follows it (old data, another file) is left to the search.
    bool lastWasFF = false;
    while (p < limit) {
        const std::uint64_t sectorStart = p / s * s;
        const std::uint64_t b = sectorStart + s;
        const SectorView sector = window.GetSector(sectorStart);
        if (sector.size() < s) break;
        // A start of image cannot stand in coded data (an FF there is
        // followed by 00 or a restart marker): a sector that begins with one
        // is the next photo, which the raw search carves on its own.
        if (sectorStart >= p && sector[0] == 0xFF && sector[1] == 0xD8 && sector[2] == 0xFF) {
            ended = false;
            return sectorStart;
        }
        const std::uint64_t from = p - sectorStart;
        if (from == 0 && lastWasFF && sector[0] == 0xD9) return sectorStart + 1;
        // From one FF to the next: coded data holds few of them.
        const std::uint8_t* const bytes = sector.data();
        for (std::uint64_t i = from; i + 1 < s; ++i) {
            const void* ff = std::memchr(bytes + i, 0xFF, static_cast<std::size_t>(s - 1 - i));
            if (!ff) break;
            i = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(ff) - bytes);
            if (sector[i + 1] == 0xD9) return sectorStart + i + 2;
        }
        lastWasFF = sector[s - 1] == 0xFF;
        p = b;
    }
    ended = false;
    return p;
}
