#include "carving/check/TiffCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "carving/analysers/photo/TiffCursor.h"
#include "carving/check/StreamCrc.h"

namespace {

constexpr const char* kTiff = "TIFF";
// The directories one check visits, whatever the file's size (the memory of
// their marks); a directory takes at least 18 bytes, so a file of n bytes
// holds at most n / 18 that do not overlap. Past either: not checked.
constexpr std::size_t kMostDirectories = std::size_t{1} << 20;
constexpr std::int64_t kLeastDirectoryBytes = 18;
constexpr std::uint32_t kMostPieces = 1u << 20;
// The work of reading one entry and one value of an entry.
constexpr std::uint64_t kEntryWork = 12;
constexpr std::uint64_t kValueWork = 64;
constexpr std::uint32_t kValueBatch = 1024;
// What the walk holds of each directory's mark: a node of the map and its bucket.
constexpr std::uint64_t kMarkBytes = 64;

constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
constexpr std::uint16_t kSubDirectories = 330;
constexpr std::uint16_t kExifDirectory = 34665;
constexpr std::uint16_t kGpsDirectory = 34853;
constexpr std::uint16_t kInteropDirectory = 40965;
constexpr std::uint16_t kThumbnailAt = 0x0201;
constexpr std::uint16_t kThumbnailLength = 0x0202;

// A value's bytes; type 13 is a directory's offset.
std::uint64_t TypeBytes(std::uint32_t type) { return type == 13 ? 4 : TiffTypeSize(type); }
// The types an Exif block's entries may have: BYTE to IFD, and UTF-8 text.
bool IsExifType(std::uint32_t type) { return (type >= 1 && type <= 13) || type == 129; }
std::uint64_t ExifTypeBytes(std::uint32_t type) { return type == 129 ? 1 : TypeBytes(type); }

class TiffReader {
public:
    TiffReader(CheckedBytes& bytes, bool big) : bytes_(bytes), big_(big) {}
    std::optional<std::uint32_t> U16(std::int64_t at) {
        const auto r = bytes_.At(at, 2);
        if (!r) return std::nullopt;
        return big_ ? *r->BE16(0) : *r->U16(0);
    }
    std::optional<std::uint32_t> U32(std::int64_t at) {
        const auto r = bytes_.At(at, 4);
        if (!r) return std::nullopt;
        return big_ ? *r->BE32(0) : *r->U32(0);
    }
    // Where the `count` SHORT or LONG values of an entry whose value field is
    // at `field` lie; nothing for another type or more values than a check takes.
    std::optional<std::int64_t> ValuesAt(std::uint32_t type, std::uint32_t count, std::int64_t field) {
        if ((type != 3 && type != 4 && type != 13) || count > kMostPieces) return std::nullopt;
        if (std::uint64_t{count} * ValueBytes(type) <= 4) return field;
        const auto offset = U32(field);
        if (!offset) return std::nullopt;
        return *offset;
    }
    static std::uint32_t ValueBytes(std::uint32_t type) { return type == 3 ? 2 : 4; }
    // The value of `size` bytes at `at` of bytes already read.
    std::uint32_t ValueIn(const platform::ByteReader& r, std::size_t at, std::uint32_t size) const {
        if (size == 2) return (big_ ? r.BE16(at) : r.U16(at)).value_or(0);
        return (big_ ? r.BE32(at) : r.U32(at)).value_or(0);
    }
    // The i-th of the values from `at`, its reading counted as work.
    std::optional<std::uint32_t> Value(std::uint32_t type, std::int64_t at, std::uint32_t i) {
        if (!bytes_.Spend(kValueWork)) return std::nullopt;
        return type == 3 ? U16(at + std::int64_t{i} * 2) : U32(at + std::int64_t{i} * 4);
    }
    std::optional<std::vector<std::uint32_t>> Values(std::uint32_t type, std::uint32_t count, std::int64_t field) {
        const auto at = ValuesAt(type, count, field);
        if (!at) return std::nullopt;
        std::vector<std::uint32_t> values;
        values.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto v = Value(type, *at, i);
            if (!v) return std::nullopt;
            values.push_back(*v);
        }
        return values;
    }

private:
    CheckedBytes& bytes_;
    bool big_;
};

struct Pieces {
    std::vector<std::uint32_t> offsets, counts;
};

// One directory on the walk's path: where it is and how far the walk through
// the directories it names has come (entry by entry, value by value, then
// the next directory).
struct OnPath {
    std::int64_t at;
    std::uint32_t count;
    std::uint32_t entry = 0;
    std::uint32_t value = 0;
    bool nextTaken = false;
};

// A walk of the directories in depth: each visited once (a directory named
// twice is walked once), a directory that names one on its own path is a
// loop. Every directory's entries are read once to check its values and
// strips, then again one sub-directory offset at a time, so no list of
// offsets is ever held.
class TiffWalk {
public:
    // With `exif` given, the rules of an Exif block: every entry of a known
    // type, the GPS and interoperability directories walked too, and where
    // the thumbnail lies kept.
    TiffWalk(CheckedBytes& bytes, bool big, ExifThumbnail* exif = nullptr)
        : bytes_(bytes),
          r_(bytes, big),
          exif_(exif),
          mostDirectories_(static_cast<std::size_t>(
              std::min<std::int64_t>(kMostDirectories, bytes.Size() / kLeastDirectoryBytes + 1))),
          held_(bytes.Memory()) {}
    TiffWalk(const TiffWalk&) = delete;
    TiffWalk& operator=(const TiffWalk&) = delete;

    ContentCheckResult Run(std::int64_t first) {
        first_ = first;
        if (auto end = Enter(first, 4)) return *end;
        while (!path_.empty()) {
            std::int64_t from = 0;
            const auto child = NextNamed(path_.back(), from);
            if (!child) return ReadFailed(bytes_, kTiff, from);
            if (*child < 0) {
                marks_[path_.back().at] = Mark::kDone;
                path_.pop_back();
                continue;
            }
            if (auto end = Enter(*child, from)) return *end;
            if (bytes_.Stopped()) return NotChecked(kTiff);
        }
        return CheckedStructure(kTiff, bytes_.Size());
    }

private:
    enum class Mark : std::uint8_t { kOnPath, kDone };

    // Starts the directory at `at` (named at `from`): nothing when it is
    // entered or needs no walk, else the verdict it ends the check with.
    std::optional<ContentCheckResult> Enter(std::int64_t at, std::int64_t from) {
        if (at == 0) return std::nullopt;
        if (at < 8) return CheckedBroken(kTiff, from);
        const auto mark = marks_.find(at);
        if (mark != marks_.end()) {
            if (mark->second == Mark::kOnPath) return CheckedBroken(kTiff, from);
            return std::nullopt;
        }
        if (marks_.size() >= mostDirectories_) return NotChecked(kTiff);
        const auto count = r_.U16(at);
        if (!count) return ReadFailed(bytes_, kTiff, at);
        if (*count == 0 && !MayBeEmpty(at)) return CheckedBroken(kTiff, at);
        if (auto end = CheckEntries(at, *count)) return end;
        // Its mark, and its place on the path (the old path beside the new while it grows).
        if (!bytes_.Hold(held_, (marks_.size() + 1) * (kMarkBytes + 3 * sizeof(OnPath))))
            return ReadFailed(bytes_, kTiff, at);
        marks_.emplace(at, Mark::kOnPath);
        path_.push_back({at, *count});
        return std::nullopt;
    }

    // Every entry's values inside the file, and every strip and tile.
    std::optional<ContentCheckResult> CheckEntries(std::int64_t at, std::uint32_t count) {
        CheckMemory::Counted pieces(bytes_.Memory());
        Pieces strips, tiles;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::int64_t entry = at + 2 + std::int64_t{i} * 12;
            if (!bytes_.Spend(kEntryWork)) return NotChecked(kTiff);
            const auto tag = r_.U16(entry), type = r_.U16(entry + 2), n = r_.U32(entry + 4);
            const auto field = r_.U32(entry + 8);
            if (!tag || !type || !n || !field) return ReadFailed(bytes_, kTiff, entry);
            if (exif_ && !IsExifType(*type)) return CheckedBroken(kTiff, entry);
            const std::uint64_t size = (exif_ ? ExifTypeBytes(*type) : TypeBytes(*type)) * *n;
            if (size > 4 && std::uint64_t{*field} + size > static_cast<std::uint64_t>(bytes_.Size()))
                return CheckedBroken(kTiff, bytes_.Size());
            std::vector<std::uint32_t>* into = nullptr;
            if (*tag == kStripOffsets) into = &strips.offsets;
            if (*tag == kStripByteCounts) into = &strips.counts;
            if (*tag == kTileOffsets) into = &tiles.offsets;
            if (*tag == kTileByteCounts) into = &tiles.counts;
            if (into) {
                const std::uint64_t more = std::uint64_t{std::min(*n, kMostPieces)} * sizeof(std::uint32_t);
                if (!bytes_.Hold(pieces, pieces.Bytes() + more)) return ReadFailed(bytes_, kTiff, entry);
                auto values = r_.Values(*type, *n, entry + 8);
                if (!values) return ReadFailed(bytes_, kTiff, entry);
                *into = std::move(*values);
            } else if (NamesDirectories(*tag) && !r_.ValuesAt(*type, *n, entry + 8)) {
                return ReadFailed(bytes_, kTiff, entry);
            } else if (exif_ && (*tag == kThumbnailAt || *tag == kThumbnailLength)) {
                const auto value = *n == 1 ? r_.Values(*type, 1, entry + 8) : std::nullopt;
                if (!value) return ReadFailed(bytes_, kTiff, entry);
                (*tag == kThumbnailAt ? exif_->at : exif_->length) = value->front();
            }
        }
        for (const Pieces* p : {&strips, &tiles}) {
            if (p->offsets.size() != p->counts.size()) return CheckedBroken(kTiff, at);
            for (std::size_t i = 0; i < p->offsets.size(); ++i)
                if (std::int64_t{p->offsets[i]} + p->counts[i] > bytes_.Size()) return CheckedBroken(kTiff, bytes_.Size());
        }
        return std::nullopt;
    }

    // A directory of no entries: none in a TIFF file. Exif writers leave
    // empty ones (a GPS directory with no fix); a first directory empty only
    // where nothing but zeros follows it (an Exif block written with no
    // fields), not one whose entries were zeroed among the block's values.
    bool MayBeEmpty(std::int64_t at) {
        if (!exif_) return false;
        if (at != first_) return true;
        const auto rest = bytes_.At(at, static_cast<std::size_t>(bytes_.Size() - at));
        return rest && std::all_of(rest->bytes().begin(), rest->bytes().end(), [](std::uint8_t b) { return b == 0; });
    }

    bool NamesDirectories(std::uint32_t tag) const {
        return tag == kSubDirectories || tag == kExifDirectory ||
               (exif_ && (tag == kGpsDirectory || tag == kInteropDirectory));
    }

    // The next directory `d` names (offsets of zero name none), and at
    // `from` where it is named; -1 when it names no more; nothing when a
    // read fails.
    std::optional<std::int64_t> NextNamed(OnPath& d, std::int64_t& from) {
        for (; d.entry < d.count; ++d.entry, d.value = 0) {
            const std::int64_t entry = d.at + 2 + std::int64_t{d.entry} * 12;
            from = entry;
            const auto tag = r_.U16(entry), type = r_.U16(entry + 2), n = r_.U32(entry + 4);
            if (!tag || !type || !n) return std::nullopt;
            if (!NamesDirectories(*tag)) continue;
            const auto at = r_.ValuesAt(*type, *n, entry + 8);
            if (!at) return std::nullopt;
            // Read a batch at a time: long runs of zeros are passed quickly.
            const std::uint32_t size = TiffReader::ValueBytes(*type);
            while (d.value < *n) {
                const std::uint32_t batch = std::min<std::uint32_t>(*n - d.value, kValueBatch);
                const auto values = bytes_.At(*at + std::int64_t{d.value} * size, std::size_t{batch} * size);
                if (!values) return std::nullopt;
                static constexpr std::array<std::uint8_t, kValueBatch * 4> kZeros{};
                const bool allZero = std::memcmp(values->bytes().data(), kZeros.data(), values->bytes().size()) == 0;
                std::uint32_t taken = allZero ? batch : 0;
                std::uint32_t v = 0;
                while (taken < batch && v == 0) v = r_.ValueIn(*values, taken++ * size, size);
                d.value += taken;
                if (!bytes_.Spend(std::uint64_t{taken} * kValueWork)) return std::nullopt;
                if (v != 0) return std::int64_t{v};
            }
        }
        if (d.nextTaken) return -1;
        d.nextTaken = true;
        from = d.at + 2 + std::int64_t{d.count} * 12;
        const auto next = r_.U32(from);
        if (!next) return std::nullopt;
        return std::int64_t{*next};
    }

    CheckedBytes& bytes_;
    TiffReader r_;
    ExifThumbnail* exif_;
    std::int64_t first_ = 0;
    std::size_t mostDirectories_;
    CheckMemory::Counted held_;  // the marks and the path, counted out after they are freed
    std::unordered_map<std::int64_t, Mark> marks_;
    std::vector<OnPath> path_;
};

}  // namespace

bool OpensAsTiff(platform::Bytes head) { return HasBytes(head, {"II*\0", 4}) || HasBytes(head, {"MM\0*", 4}); }

ContentCheckResult CheckTiff(CheckedBytes& bytes) {
    const auto head = bytes.At(0, 8);
    if (!head) return ReadFailed(bytes, kTiff, 0);
    const bool big = *head->U8(0) == 'M';
    TiffReader r(bytes, big);
    const auto first = r.U32(4);
    if (!first) return ReadFailed(bytes, kTiff, 4);
    if (*first == 0) return CheckedBroken(kTiff, 4);
    return TiffWalk(bytes, big).Run(*first);
}

ContentCheckResult CheckExifTiff(CheckedBytes& bytes, ExifThumbnail& thumbnail) {
    const auto head = bytes.At(0, 8);
    if (!head) return ReadFailed(bytes, kTiff, 0);
    if (!OpensAsTiff(head->bytes())) return CheckedBroken(kTiff, 0);
    const bool big = *head->U8(0) == 'M';
    const std::uint32_t first = big ? *head->BE32(4) : *head->U32(4);
    if (first == 0) return CheckedBroken(kTiff, 4);
    thumbnail = {};
    return TiffWalk(bytes, big, &thumbnail).Run(first);
}
