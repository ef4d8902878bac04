#include "carving/analysers/audio/FileMP3Analyser.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "carving/analysers/FileBytes.h"
#include "carving/analysers/audio/Id3Text.h"
#include "carving/analysers/audio/MpegAudioFrameHeader.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/HeaderTests.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr int kTypeId = 43;
constexpr int kArtistCode = 2;
constexpr std::uint32_t kLargestGap = 65536;      // bytes without a frame before the walk gives up
constexpr std::uint64_t kApeTagSearch = 102400;
constexpr std::uint64_t kSmallestUntagged = 10240;
constexpr std::size_t kId3v1Bytes = 128;
// Bytes of a text frame's data that can make a 259-byte text.
constexpr std::size_t kTextFrameBytes = 4 + 2 * kId3TextBytes;
constexpr std::uint8_t kApeTag[] = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0};
constexpr std::uint8_t kZeroTag[] = {0, 'T', 'A', 'G'};
constexpr std::uint8_t kTag[] = {'T', 'A', 'G'};

constexpr std::uint64_t kWalkTimes = 10;  // the walks end at this many largest carved files

// The frame whose header is at the reader's start, when there is one.
std::optional<MpegAudioFrameHeader> FrameAt(const platform::ByteReader& r, bool testSync) {
    const auto b = r.Span(0, 4);
    if (!b) return std::nullopt;
    if (testSync && ((*b)[0] != 0xFF || ((*b)[1] & 0xE0) != 0xE0 || ((*b)[2] & 0xF0) == 0xF0)) return std::nullopt;
    MpegAudioFrameHeader header;
    if (!header.Parse((*b)[0], (*b)[1], (*b)[2], (*b)[3])) return std::nullopt;
    return header;
}

bool StartsWith(const platform::ByteReader& r, std::span<const std::uint8_t> bytes) {
    const auto here = r.Span(0, bytes.size());
    return here && std::equal(bytes.begin(), bytes.end(), here->begin());
}

constexpr std::uint8_t kId3[] = {'I', 'D', '3'};

// "ID3" and major version 3 or 4.
bool IsId3v2Start(const platform::ByteReader& r) {
    const auto version = r.U8(3);
    return StartsWith(r, kId3) && (version == 3 || version == 4);
}

// The tag size of an ID3v2 header, when its four bytes are synchsafe.
std::optional<std::uint32_t> Id3v2TagSize(const platform::ByteReader& r) {
    const auto bytes = r.Span(6, 4);
    std::uint32_t size = 0;
    if (!bytes || !ReadSynchsafeInt(bytes->data(), &size)) return std::nullopt;
    return size;
}

// Whether the frame at the reader's start carries an encoder's "Xing",
// "Info" or "VBRI" header, which only ever stands in a file's first frame.
bool CarriesVbrHeader(const platform::ByteReader& r, const MpegAudioFrameHeader& frame) {
    static constexpr std::uint8_t kXing[] = {'X', 'i', 'n', 'g'}, kInfo[] = {'I', 'n', 'f', 'o'},
                                  kVbri[] = {'V', 'B', 'R', 'I'};
    const auto at = [&](std::size_t offset, std::span<const std::uint8_t> text) {
        const auto here = r.Sub(offset, text.size());
        return here && StartsWith(*here, text);
    };
    if (frame.layer == 2) {
        const bool mono = frame.channelMode == 3;
        const std::size_t sideInfo = frame.mpeg2 ? (mono ? 9 : 17) : (mono ? 17 : 32);
        const std::size_t offset = 4 + sideInfo + (frame.crcProtected ? 2 : 0);
        if (at(offset, kXing) || at(offset, kInfo)) return true;
    }
    return at(36, kVbri);
}

// Whether the frame at `x` of the file begins the next file: at a sector's
// start, with a header that only a first frame carries. The raw search
// carves that file on its own, so the walk before it ends there.
bool BeginsNextFile(const platform::ByteReader& r, const MpegAudioFrameHeader& frame, std::uint64_t x,
                    std::uint32_t sectorSize) {
    return x != 0 && x % sectorSize == 0 && CarriesVbrHeader(r, frame);
}

std::string Id3v1Field(const platform::ByteReader& r, std::size_t offset, std::size_t length) {
    return Latin1Field(r.Span(offset, length).value_or(platform::Bytes{}));
}

// Names the record "title_artist" from the ID3v1 tag at the reader's start
// (the tag-less and "Xing"/"Info" files, whose names go to the record only).
void NameFromId3v1(CRawFileInfo* record, const platform::ByteReader& r) {
    const std::string artist = MakeValidFileName(Id3v1Field(r, 33, 30));
    record->SetExtraText(MakeValidFileName(Id3v1Field(r, 3, 30)) + "_" + artist);
    record->SetCodeText(kArtistCode, artist);
}

// The end of the tags after an APE tag: from the sector of `p`, the first
// sector that ends in twelve zero bytes ends the file; a sector ending in
// four zeros may hold a zero byte and an ID3v1 tag, which then ends it.
// Gives up after kApeTagSearch bytes.
std::uint64_t ApeTagEnd(FileBytes& file, std::uint64_t p) {
    const std::uint32_t s = file.SectorSize();
    p -= p % s;
    for (std::uint64_t searched = 0; searched <= kApeTagSearch; searched += s) {
        const auto r = file.At(p, s);
        if (!r) break;
        const auto sector = *r->Span(0, s);
        if (!SectorEndsInZeros(sector, s, 4).value_or(false)) {
            p += s;
            continue;
        }
        if (SectorEndsInZeros(sector, s, 12).value_or(false)) return p + s;
        if (const auto tag = FindBytes(sector, s, kZeroTag)) return p + *tag + 1 + kId3v1Bytes;
        p += s;
    }
    return p;
}

}  // namespace

void FileMP3Analyser::BeginSearch() { lastStart_ = lastLength_ = 0; }

void FileMP3Analyser::Reset() {
    code_ = -1;
    title_.clear();
    year_.clear();
    artist_.clear();
    pictureOffset_ = pictureLength_ = 0;
}

void FileMP3Analyser::GetCodeAndText(int* code, std::string& text) {
    if (code) *code = code_;
    text = artist_;
}

void FileMP3Analyser::GetTwoValues(std::int64_t* first, std::int64_t* second) {
    if (first) *first = pictureOffset_;
    if (second) *second = pictureLength_;
}

int FileMP3Analyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    if (StartsWith(r, kId3)) {
        if (!IsId3v2Start(r)) return 0;
    } else if (!FrameAt(r, true)) {
        return 0;
    }
    record->SetTypeId(kTypeId);
    return 1;
}

int FileMP3Analyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    Reset();
    if (!record || !device) return 0;
    FileBytes file(device, record->GetStartSector());
    const auto head = file.At(0, 4);
    if (!head) return 0;
    if (StartsWith(*head, kId3)) return AnalyseTagged(record, file);
    static constexpr std::uint8_t kInfo[] = {'I', 'n', 'f', 'o'}, kXing[] = {'X', 'i', 'n', 'g'};
    const auto third = head->U8(2);
    const auto at36 = head->Sub(36, 4);
    if (head->U8(0) == 0xFF && head->U8(1) == 0xFB && (third == 0xE0 || third == 0xB0) && at36 &&
        (StartsWith(*at36, kInfo) || StartsWith(*at36, kXing)))
        return AnalyseVbrHeader(record, file);
    return AnalyseUntagged(record, file);
}

int FileMP3Analyser::AnalyseTagged(CRawFileInfo* record, FileBytes& file) {
    const auto head = file.At(0, 10);
    if (!head) return 0;
    const auto tagSize = Id3v2TagSize(*head);
    if (!tagSize) return 0;
    TagTexts texts;
    ReadTagFrames(record, file, *tagSize, texts);
    const std::uint64_t audioStart = std::uint64_t{*tagSize} + 10;
    const std::uint64_t end = WalkFrames(file, audioStart, texts);
    if (end <= audioStart) return 0;

    artist_ = MakeValidFileName(texts.artist);
    title_ = texts.title + "_" + artist_;
    year_ = texts.year;
    record->SetExtraText(title_);
    record->SetExtraText2(year_);
    if (!artist_.empty()) {
        code_ = kArtistCode;
        record->SetCodeText(kArtistCode, artist_);
    }
    record->SetSize(static_cast<std::int64_t>(end));
    return 1;
}

// The frames of the ID3v2 tag: title, artist, year and the attached picture.
void FileMP3Analyser::ReadTagFrames(CRawFileInfo* record, FileBytes& file, std::uint64_t tagSize, TagTexts& texts) {
    for (std::uint64_t f = 0; f < tagSize;) {
        const std::vector<std::uint8_t> header = file.Copy(f + 10, 10);
        if (header.size() < 10) return;
        const platform::ByteReader frame(header);
        const std::uint32_t length = *frame.BE32(4);
        if (length == 0) return;  // padding
        if (length > tagSize - f || tagSize - f - length < 10) return;  // the frame would reach past the tag
        const std::string id(header.begin(), header.begin() + 4);
        std::string* text = id == "TIT2" ? &texts.title : id == "TPE1" ? &texts.artist : id == "TYER" ? &texts.year : nullptr;
        if (text) {
            const std::vector<std::uint8_t> data = file.Copy(f + 20, std::min<std::size_t>(length, kTextFrameBytes));
            DecodeId3Text(data, *text);
        } else if (id == "APIC") {
            pictureOffset_ = static_cast<std::int64_t>(f + 63);
            pictureLength_ = length;
            record->SetPreviewRange(pictureOffset_, pictureLength_);
        }
        f += std::uint64_t{length} + 10;
    }
}

// The audio frames from `start`, over up to kLargestGap foreign bytes at a
// time; ends at an ID3v1 tag (whose fields fill the texts still empty), an
// APE tag, the next tagged file, or the last frame before a longer gap.
std::uint64_t FileMP3Analyser::WalkFrames(FileBytes& file, std::uint64_t start, TagTexts& texts) {
    const std::uint64_t limit = Session().CarveLimit(kWalkTimes);
    const std::uint32_t s = file.SectorSize();
    std::uint64_t p = start;
    for (std::uint32_t skipped = 0; skipped < kLargestGap;) {
        const std::uint64_t x = p + skipped;
        if (x > limit) break;
        const auto r = file.At(x, 1);
        if (!r) break;
        if (const auto frame = FrameAt(*r, true)) {
            if (x > start && BeginsNextFile(*r, *frame, x, s)) return p;
            p = x + frame->GetFrameLength();
            skipped = 0;
            continue;
        }
        if (StartsWith(*r, kTag)) {
            // A version 1 tag ends the file on a sector edge or has zeros after it.
            const std::size_t fill = static_cast<std::size_t>((s - (x + kId3v1Bytes) % s) % s);
            const auto after = r->Span(kId3v1Bytes, fill);
            if (after && std::all_of(after->begin(), after->end(), [](std::uint8_t b) { return b == 0; })) {
                if (texts.title.empty()) texts.title = Id3v1Field(*r, 3, 30);
                if (texts.artist.empty()) texts.artist = Id3v1Field(*r, 33, 30);
                if (texts.year.empty()) texts.year = Id3v1Field(*r, 93, 4);
                return x + kId3v1Bytes;
            }
        } else if (x % s == 0 && IsId3v2Start(*r) && Id3v2TagSize(*r)) {
            return p;  // the next tagged file starts here
        } else if (StartsWith(*r, kApeTag)) {
            return ApeTagEnd(file, p);
        }
        ++skipped;
    }
    return p;
}

// The size from the byte count of the first frame's "Xing"/"Info" header,
// and an ID3v1 tag right after it.
int FileMP3Analyser::AnalyseVbrHeader(CRawFileInfo* record, FileBytes& file) {
    const auto head = file.At(0, 52);
    std::uint64_t size = head ? *head->BE32(48) : 0;
    const auto end = file.At(size, 1);
    if (!end) return 0;
    if (StartsWith(*end, kTag) && end->Has(0, kId3v1Bytes)) {
        NameFromId3v1(record, *end);
        size += kId3v1Bytes;
    }
    record->SetSize(static_cast<std::int64_t>(size));
    return 1;
}

// Bare frames from the file's start, then a trailing tag. A candidate inside
// the last file found, or whose walk ends inside it, is a piece of that file.
int FileMP3Analyser::AnalyseUntagged(CRawFileInfo* record, FileBytes& file) {
    const auto start = static_cast<std::uint64_t>(record->GetStartSector());
    if (start > lastStart_ && start < lastStart_ + lastLength_) {
        record->SetSize(0);
        return 0;
    }
    const std::uint64_t limit = Session().CarveLimit(kWalkTimes);
    const std::uint32_t s = file.SectorSize();
    std::uint64_t p = 0;
    while (p < limit) {
        const auto r = file.At(p, 4);
        if (!r) break;
        if (const auto frame = FrameAt(*r, true)) {
            if (BeginsNextFile(*r, *frame, p, s)) break;
            p += frame->GetFrameLength();
            continue;
        }
        if (p % s == 0 && IsId3v2Start(*r) && Id3v2TagSize(*r)) break;  // the next tagged file
        if (StartsWith(*r, kTag)) {
            NameFromId3v1(record, *r);
            p += kId3v1Bytes;
        } else if (StartsWith(*r, kApeTag)) {
            p += 260;
        } else if (const auto tag = FindBytes(r->bytes(), kId3v1Bytes, kTag)) {
            p += *tag + kId3v1Bytes;
        }
        break;
    }
    const std::uint64_t sectors = (p + s - 1) / s;
    const std::uint64_t end = start + sectors;
    if (p < kSmallestUntagged || (end >= lastStart_ && end <= lastStart_ + lastLength_)) {
        record->SetSize(0);
        return 0;
    }
    lastStart_ = start;
    lastLength_ = sectors;
    record->SetSize(static_cast<std::int64_t>(p));
    return 1;
}
