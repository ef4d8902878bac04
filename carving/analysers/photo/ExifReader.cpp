/*
 * Reads camera make, camera model and original date out of an Exif block held in memory.
 * ParseExifBlock checks the header and byte order, then gives the TIFF part to one ExifParse.
 * ProcessExifDirectory passes the entries to HandleEntry, which stores texts or goes through
 * FollowLink into another directory. The visited list and the directory count are shared by the
 * whole recursion, so an ExifParse object serves one parse. CameraNameFromExif makes a file name
 * from the result.
 */
#include "carving/analysers/photo/ExifReader.h"

#include <algorithm>
#include <vector>

#include "engine/search/CRawFileInfo.h"

namespace {

// Beyond the visited-directory guard: directories nest at most this deep and
// one parse walks at most this many, so a block whose links fan out over the
// same directories cannot make the walk grow without end.
constexpr int kMaxDepth = 8;
constexpr int kMaxDirectories = 64;

// Indexed by an entry's format code, 1 to 12; HandleEntry refuses other codes before it looks
// here.
constexpr std::uint64_t kBytesPerValue[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Returns 0 so that a caller can set the text and fail in one statement; `why` may be null.
int Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return 0;
}

std::optional<ExifInfo> Refuse(std::string* why, const char* text) {
    Fail(why, text);
    return std::nullopt;
}

// One parse: the TIFF structure of the block, its byte order, the
// directories entered so far and the texts found. Positions are offsets into
// `tiff`.
class ExifParse {
public:
    ExifParse(std::span<const std::uint8_t> tiff, bool bigEndian, std::string* why)
        : tiff_(tiff), bigEndian_(bigEndian), why_(why) {}

    int ProcessExifDirectory(std::uint64_t dir, int depth);
    ExifInfo& Info() { return info_; }

private:
    // Compares by subtraction, after `off` is known to be in range, so a huge `n` cannot wrap the
    // sum.
    bool Has(std::uint64_t off, std::uint64_t n) const { return off <= tiff_.size() && n <= tiff_.size() - off; }
    // Get16 and Get32 do not check the range: call Has for the bytes first.
    std::uint32_t Get16(std::uint64_t off) const {
        const std::uint8_t* p = tiff_.data() + off;
        return bigEndian_ ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
    }
    std::uint32_t Get32(std::uint64_t off) const {
        return bigEndian_ ? (Get16(off) << 16) | Get16(off + 2) : (Get16(off + 2) << 16) | Get16(off);
    }
    std::string Text(std::uint64_t off, std::uint64_t count, std::size_t limit) const;
    int FollowLink(std::uint32_t target, int depth);
    void HandleEntry(std::uint64_t entry, int depth, bool* failed);
    int Fail(const char* text) { return ::Fail(why_, text); }

    std::span<const std::uint8_t> tiff_;
    bool bigEndian_;
    std::string* why_;
    ExifInfo info_;
    std::vector<std::uint64_t> visited_;
    int walked_ = 0;
};

// The caller must have checked `count` bytes at `off`. The text stops at the first zero or at
// `limit`, whichever comes first, and needs no terminator.
std::string ExifParse::Text(std::uint64_t off, std::uint64_t count, std::size_t limit) const {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, limit));
    std::string text(reinterpret_cast<const char*>(tiff_.data() + off), n);
    return text.substr(0, text.find('\0'));
}

int ExifParse::FollowLink(std::uint32_t target, int depth) {
    if (target > tiff_.size()) return Fail("Illegal subdirectory link");
    return ProcessExifDirectory(target, depth + 1);
}

// Reads a 12-byte entry: tag, format, component count, then the value or its offset.
// ProcessExifDirectory has already checked that the entry is held.
void ExifParse::HandleEntry(std::uint64_t entry, int depth, bool* failed) {
    const std::uint32_t tag = Get16(entry);
    const std::uint32_t format = Get16(entry + 2);
    const std::uint64_t components = Get32(entry + 4);
    if (format < 1 || format > 12) {
        *failed = !Fail("Illegal format code in EXIF dir");
        return;
    }
    // Worked out in 64 bits, so the largest count times 8 still fits. Six components of format 2
    // make 6 bytes, which lie at the offset stored in the entry; one of format 3 makes 2 bytes,
    // held in the entry itself.
    const std::uint64_t byteCount = components * kBytesPerValue[format];
    std::uint64_t data = entry + 8;
    if (byteCount > 4) {
        data = Get32(entry + 8);
        if (!Has(data, byteCount)) {
            *failed = !Fail("Illegal pointer offset value in EXIF.");
            return;
        }
    }
    // A tag met again in a later directory overwrites the earlier text.
    switch (tag) {
    case 271: info_.cameraMake = Text(data, byteCount, 31); break;
    case 272: info_.cameraModel = Text(data, byteCount, 39); break;
    case 36867: info_.dateTimeOriginal = Text(data, byteCount, 19); break;
    case 34665:
    case 40965:
        // The link is the first four bytes of the data: check they are held.
        if (Has(data, 4)) FollowLink(Get32(data), depth);
        break;
    default: break;
    }
}

int ExifParse::ProcessExifDirectory(std::uint64_t dir, int depth) {
    const auto seen = std::find(visited_.begin(), visited_.end(), dir);
    if (seen != visited_.end()) {
        visited_.erase(seen);
        return 0;
    }
    if (depth > kMaxDepth || ++walked_ > kMaxDirectories) return 0;
    visited_.push_back(dir);
    if (!Has(dir, 2)) return Fail("Illegally sized directory");
    const std::uint64_t count = Get16(dir);
    // One check covers all entries: with a count of 10 at offset 8, bytes 10 to 129 must be held.
    if (!Has(dir + 2, 12 * count)) return Fail("Illegally sized directory");
    for (std::uint64_t i = 0; i < count; ++i) {
        bool failed = false;
        HandleEntry(dir + 2 + 12 * i, depth, &failed);
        // A bad entry ends this directory, but texts already stored stay in info_.
        if (failed) return 0;
    }
    const std::uint64_t nextAt = dir + 2 + 12 * count;
    if (Has(nextAt, 4)) {
        const std::uint32_t next = Get32(nextAt);
        // The result is ignored, as it is for links in entries: a bad linked directory does not
        // fail this one, though it may leave its text in `why`. A chained directory also counts as
        // one level deeper.
        if (next != 0) FollowLink(next, depth);
    }
    return 1;
}

}  // namespace

std::optional<ExifInfo> ParseExifBlock(std::span<const std::uint8_t> block, std::uint32_t app1Length, std::string* why) {
    // The segment length counts its own two bytes, which are not in `block`: a length of 100
    // leaves at most 98 bytes to parse, and a length below 2 leaves none.
    const std::size_t held = app1Length >= 2 ? std::min<std::size_t>(app1Length - 2, block.size()) : 0;
    block = block.first(held);
    constexpr std::uint8_t kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (block.size() < 6 || !std::equal(kHeader, kHeader + 6, block.begin())) return Refuse(why, "Incorrect Exif header");
    // Offsets inside the TIFF structure count from here, not from the start of the block.
    const auto tiff = block.subspan(6);
    if (tiff.size() < 8) return Refuse(why, "Invalid Exif alignment marker.");
    bool bigEndian = false;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else
        return Refuse(why, "Invalid Exif alignment marker.");
    const auto get16 = [&](std::size_t o) { return bigEndian ? (tiff[o] << 8) | tiff[o + 1] : (tiff[o + 1] << 8) | tiff[o]; };
    if (get16(2) != 42) return Refuse(why, "Invalid Exif start (1)");
    const std::uint32_t first = bigEndian ? (std::uint32_t(get16(4)) << 16) | get16(6) : (std::uint32_t(get16(6)) << 16) | get16(4);
    if (first < 8 || first > 16) return Refuse(why, "Suspicious offset of first IFD value");
    // The first directory is read at offset 8 whatever the field says.
    ExifParse parse(tiff, bigEndian, why);
    if (!parse.ProcessExifDirectory(8, 0)) return std::nullopt;
    return std::move(parse.Info());
}

std::string CameraNameFromExif(const ExifInfo& info) {
    // A model containing '<' is taken as a placeholder, and the make is used instead.
    const bool placeholder = info.cameraModel.find('<') != std::string::npos;
    return MakeValidFileName(placeholder ? info.cameraMake : info.cameraModel);
}
