#include "carving/check/JpegSegments.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "carving/check/JpegCheck.h"
#include "carving/check/JpegXmp.h"
#include "carving/check/StreamCrc.h"
#include "carving/check/TiffCheck.h"

namespace {

using namespace std::string_view_literals;

constexpr const char* kJpeg = "JPEG";
// The work of reading one marker (its payload's bytes are counted too).
constexpr std::uint64_t kMarkerWork = 64;
// The least bytes a thumbnail JPEG takes (its tables alone take more): a
// shorter one is a writer's placeholder, no picture to decode.
constexpr std::int64_t kLeastThumbnailBytes = 100;
// A segment's payload of at least this many zeros is lost data, whatever
// its marker.
constexpr std::size_t kLeastZeroedPayload = 8;

constexpr std::string_view kExif = "Exif\0\0"sv;
constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/\0"sv;
constexpr std::string_view kXmpExtension = "http://ns.adobe.com/xmp/extension/\0"sv;
constexpr std::string_view kIcc = "ICC_PROFILE\0"sv;
constexpr std::string_view kIccSignature = "acsp"sv;
constexpr std::string_view kPhotoshop = "Photoshop 3.0\0"sv;

std::uint32_t Be32(platform::Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

bool AllZeros(platform::Bytes b) {
    return std::all_of(b.begin(), b.end(), [](std::uint8_t c) { return c == 0; });
}

SegmentWalk Broken(bool broken) { return broken ? SegmentWalk::kBroken : SegmentWalk::kWalks; }

// JFIF: version 1 (or 2, which some scanners write), density units 0 to 2,
// and its thumbnail's pixels (three bytes each) filling the rest of the
// segment, zeros alone after them.
SegmentWalk CheckJfif(platform::Bytes p) {
    if (p.size() < 14) return SegmentWalk::kBroken;
    const std::size_t pixels = 14 + std::size_t{3} * p[12] * p[13];
    if (p[5] < 1 || p[5] > 2 || p[7] > 2 || p.size() < pixels) return SegmentWalk::kBroken;
    return Broken(!AllZeros(p.subspan(pixels)));
}
SegmentWalk CheckJfxx(platform::Bytes p) {
    return Broken(p.size() < 6 || (p[5] != 0x10 && p[5] != 0x11 && p[5] != 0x13));
}

// An ICC profile in one piece: its stated size within the bytes (zeros
// after it), its signature, and every tag of its table inside it.
SegmentWalk CheckIccProfile(platform::Bytes data) {
    if (data.size() < 132) return SegmentWalk::kBroken;
    const std::uint32_t size = Be32(data, 0);
    if (size < 132 || size > data.size() || !HasBytes(data.subspan(36), kIccSignature)) return SegmentWalk::kBroken;
    if (!AllZeros(data.subspan(size))) return SegmentWalk::kBroken;
    const std::uint32_t tags = Be32(data, 128);
    if (tags > (size - 132) / 12) return SegmentWalk::kBroken;
    for (std::uint32_t i = 0; i < tags; ++i) {
        const std::size_t entry = 132 + std::size_t{i} * 12;
        if (std::uint64_t{Be32(data, entry + 4)} + Be32(data, entry + 8) > size) return SegmentWalk::kBroken;
    }
    return SegmentWalk::kWalks;
}

// The chunks of the ICC profile, one per APP2 segment: each numbered once,
// from 1 to the count all of them give; the first holds the profile's
// header, whose size the chunks' data must hold.
class IccChunks {
public:
    SegmentWalk Add(platform::Bytes p, std::int64_t segment) {
        if (p.size() < kIcc.size() + 2) return SegmentWalk::kBroken;
        const std::uint8_t number = p[kIcc.size()], count = p[kIcc.size() + 1];
        if (number == 0 || number > count || (count_ != 0 && count != count_) ||
            (seen_[number / 64] >> (number % 64)) & 1)
            return SegmentWalk::kBroken;
        seen_[number / 64] |= std::uint64_t{1} << (number % 64);
        ++chunks_;
        count_ = count;
        if (first_ < 0) first_ = segment;
        const platform::Bytes data = p.subspan(kIcc.size() + 2);
        held_ += data.size();
        if (number == 1) {
            if (data.size() < 40 || !HasBytes(data.subspan(36), kIccSignature)) return SegmentWalk::kBroken;
            size_ = Be32(data, 0);
        }
        return count == 1 ? CheckIccProfile(data) : SegmentWalk::kWalks;
    }
    // Every chunk there, holding the profile's size.
    SegmentWalk Finish() const { return Broken(chunks_ != count_ || size_ > held_); }
    std::int64_t FirstSegment() const { return first_; }

private:
    std::uint64_t seen_[4] = {};
    int chunks_ = 0;
    int count_ = 0;
    std::int64_t first_ = -1;
    std::uint64_t held_ = 0;
    std::uint64_t size_ = 0;
};

// The image resources of Photoshop segments, one after another to their
// end: each a signature its writers use, an id, a name (a length byte,
// padded to even), the data's size and the data (padded to even). A writer
// cuts the resources into segments at any byte (every 65,519 bytes, a
// resource's header too): the next Photoshop segment opens with the rest,
// so a header begun and the data still owed are carried from segment to
// segment. Zeros after the last resource of a segment are padding.
class PhotoshopResources {
public:
    SegmentWalk Add(platform::Bytes p, std::int64_t segment) {
        std::size_t at = kPhotoshop.size();
        while (at < p.size()) {
            if (owed_ > 0) {
                const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(owed_, p.size() - at));
                at += take;
                owed_ -= take;
                continue;
            }
            if (held_ == 0) {
                if (AllZeros(p.subspan(at))) return SegmentWalk::kWalks;
                first_ = segment;
            }
            const std::size_t take = std::min(HeaderSize() - held_, p.size() - at);
            std::copy_n(p.begin() + static_cast<std::ptrdiff_t>(at), take, header_.begin() + static_cast<std::ptrdiff_t>(held_));
            held_ += take;
            at += take;
            if (!MaySign()) return SegmentWalk::kBroken;
            if (held_ < HeaderSize()) continue;
            const std::uint64_t data = Be32(platform::Bytes(header_.data(), held_), held_ - 4);
            owed_ = data + data % 2;
            padOwed_ = data % 2 == 1;
            held_ = 0;
        }
        return SegmentWalk::kWalks;
    }
    // After the last Photoshop segment: a resource whose header or data
    // runs past it is damage (its last pad byte alone may be left out).
    SegmentWalk Finish() const { return Broken(held_ > 0 || owed_ > (padOwed_ ? 1u : 0u)); }
    std::int64_t Unfinished() const { return first_; }

private:
    // The header's bytes: up to the name's length byte first, then all.
    std::size_t HeaderSize() const {
        if (held_ < 7) return 7;
        return 6 + 1 + std::size_t{header_[6]} + (header_[6] % 2 == 0 ? 1 : 0) + 4;
    }
    // Whether the header's first bytes may open a signature.
    bool MaySign() const {
        constexpr std::string_view kSignatures[] = {"8BIM", "PHUT", "AgHg", "DCSR", "MeSa"};
        const std::string_view held(reinterpret_cast<const char*>(header_.data()), std::min<std::size_t>(held_, 4));
        return std::any_of(std::begin(kSignatures), std::end(kSignatures),
                           [&](std::string_view s) { return s.substr(0, held.size()) == held; });
    }

    std::array<std::uint8_t, 6 + 256 + 4> header_{};
    std::size_t held_ = 0;
    std::uint64_t owed_ = 0;
    bool padOwed_ = false;
    std::int64_t first_ = -1;  // the segment the last resource begun starts in
};

// What the photo's check says where an Exif thumbnail is not checked and
// nothing else breaks.
struct ExifThumbnailWork {
    bool overBound = false;
};
constexpr const char* kThumbnailOverBoundWhy = "its Exif thumbnail takes more work to check than the check may do";
constexpr const char* kThumbnailNotCheckedWhy = "its Exif thumbnail is of a kind the check does not verify";

// The Exif block's TIFF directories, inside the segment; the thumbnail they
// name inside it too, and checked when `thumbnails` (a placeholder too short
// to be a picture is left) with what is left of the thumbnails' half of the
// file's work bound: costly ones (progressive thumbnails of thousands of
// scans, in any number of segments) leave the main picture the other half.
// A thumbnail not checked is said in `unchecked`, the walk going on.
SegmentWalk CheckExif(CheckedBytes& bytes, std::int64_t tiff, std::int64_t size, bool thumbnails,
                      std::optional<ContentCheckResult>& unchecked) {
    ExifThumbnail thumbnail;
    const ContentCheckResult walk =
        CheckPart(bytes, tiff, size, [&thumbnail](CheckedBytes& b) { return CheckExifTiff(b, thumbnail); });
    if (walk.verdict == ContentVerdict::kBroken) return SegmentWalk::kBroken;
    if (walk.verdict == ContentVerdict::kNotChecked) return SegmentWalk::kNotChecked;
    if (thumbnail.length == 0) return SegmentWalk::kWalks;
    if (thumbnail.at <= 0 || thumbnail.at + thumbnail.length > size) return SegmentWalk::kBroken;
    if (!thumbnails || thumbnail.length < kLeastThumbnailBytes) return SegmentWalk::kWalks;
    ExifThumbnailWork work;
    // The thumbnails together, however many segments carry one, spend at
    // most half the file's one bound, counted on it: the main picture keeps
    // the rest.
    const std::uint64_t half = bytes.WorkBound() / 2;
    const std::uint64_t share = half - std::min(half, bytes.Spent());
    const ContentCheckResult image = CheckPartWithin(bytes, tiff + thumbnail.at, thumbnail.length, share,
                                                     [&work](CheckedBytes& b) {
                                                         const ContentCheckResult r = CheckJpegThumbnail(b);
                                                         work.overBound = b.GetFault() == CheckedBytes::Fault::kOverBound;
                                                         return r;
                                                     });
    if (image.verdict == ContentVerdict::kBroken) return SegmentWalk::kBroken;
    const auto fault = bytes.GetFault();
    if (bytes.Stopped() || fault == CheckedBytes::Fault::kUnreadable || fault == CheckedBytes::Fault::kOverBound ||
        fault == CheckedBytes::Fault::kOverMemory)
        return SegmentWalk::kNotChecked;
    if (image.verdict == ContentVerdict::kNotChecked && !unchecked) {
        unchecked = NotChecked(kJpeg);
        unchecked->notCheckedWhy = work.overBound ? kThumbnailOverBoundWhy : kThumbnailNotCheckedWhy;
    }
    return SegmentWalk::kWalks;
}

// One application segment of `size` bytes, its marker at `segment`.
SegmentWalk CheckApp(CheckedBytes& bytes, std::uint8_t marker, std::int64_t segment, std::int64_t size, IccChunks& icc,
                     PhotoshopResources& photoshop, bool thumbnails, std::optional<ContentCheckResult>& unchecked) {
    const std::int64_t payload = segment + 4;
    if (!bytes.Spend(static_cast<std::uint64_t>(size))) return SegmentWalk::kNotChecked;
    const auto r = bytes.At(payload, static_cast<std::size_t>(size));
    if (!r) return SegmentWalk::kNotChecked;
    const platform::Bytes p = r->bytes();
    if (p.size() >= kLeastZeroedPayload && AllZeros(p)) return SegmentWalk::kBroken;
    switch (marker) {
        case 0xE0:
            if (HasBytes(p, "JFIF\0"sv)) return CheckJfif(p);
            if (HasBytes(p, "JFXX\0"sv)) return CheckJfxx(p);
            break;
        case 0xE1:
            if (HasBytes(p, kExif))
                return CheckExif(bytes, payload + std::int64_t{kExif.size()}, size - std::int64_t{kExif.size()},
                                 thumbnails, unchecked);
            if (HasBytes(p, kXmp)) return CheckXmpPacket(p.subspan(kXmp.size()));
            if (HasBytes(p, kXmpExtension)) return CheckXmpPortion(p.subspan(kXmpExtension.size()));
            break;
        case 0xE2:
            if (HasBytes(p, kIcc)) return icc.Add(p, segment);
            break;
        case 0xED:
            if (HasBytes(p, kPhotoshop)) return photoshop.Add(p, segment);
            break;
        default: break;
    }
    return SegmentWalk::kWalks;
}

bool EndsHeader(std::uint8_t marker) {
    return marker == 0xDA || marker == 0xD9 || marker == 0xD8 || marker == 0x01 || marker == 0x00 ||
           (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

std::optional<ContentCheckResult> CheckJpegSegments(CheckedBytes& bytes, std::int64_t start, bool thumbnails,
                                                    std::optional<ContentCheckResult>& unchecked) {
    const auto soi = bytes.At(start, 2);
    if (!soi || *soi->U8(0) != 0xFF || *soi->U8(1) != 0xD8) return std::nullopt;
    IccChunks icc;
    PhotoshopResources photoshop;
    bool walked = false;
    for (std::int64_t at = start + 2;;) {
        if (!bytes.Spend(kMarkerWork)) return NotChecked(kJpeg);
        const auto head = bytes.At(at, 4);
        if (!head || *head->U8(0) != 0xFF) break;
        const std::uint8_t marker = *head->U8(1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (EndsHeader(marker)) {
            walked = marker == 0xDA;
            break;
        }
        const std::int64_t length = *head->BE16(2);
        if (length < 2 || length > bytes.Size() - at - 2) break;
        if (marker >= 0xE0 && marker <= 0xEF) {
            switch (CheckApp(bytes, marker, at, length - 2, icc, photoshop, thumbnails, unchecked)) {
                case SegmentWalk::kWalks: break;
                case SegmentWalk::kBroken: return CheckedBroken(kJpeg, at);
                case SegmentWalk::kNotChecked: return NotChecked(kJpeg);
            }
        }
        at += 2 + length;
    }
    const auto fault = bytes.GetFault();
    if (bytes.Stopped() || fault == CheckedBytes::Fault::kUnreadable || fault == CheckedBytes::Fault::kOverBound ||
        fault == CheckedBytes::Fault::kOverMemory)
        return NotChecked(kJpeg);
    // A profile or a resource that runs past the last of its segments: from
    // the first segment of either.
    if (!walked) return std::nullopt;
    std::int64_t unfinished = -1;
    if (icc.Finish() == SegmentWalk::kBroken) unfinished = icc.FirstSegment();
    if (photoshop.Finish() == SegmentWalk::kBroken && (unfinished < 0 || photoshop.Unfinished() < unfinished))
        unfinished = photoshop.Unfinished();
    if (unfinished >= 0) return CheckedBroken(kJpeg, unfinished);
    return std::nullopt;
}
