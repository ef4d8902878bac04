#include "carving/check/TiffCheck.h"

#include <set>
#include <vector>

#include "carving/analysers/photo/TiffCursor.h"
#include "carving/check/StreamCrc.h"

namespace {

constexpr const char* kTiff = "TIFF";
constexpr std::size_t kMostDirectories = 512;
constexpr std::uint32_t kMostPieces = 1u << 20;

constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
constexpr std::uint16_t kSubDirectories = 330;
constexpr std::uint16_t kExifDirectory = 34665;

// A value's bytes; type 13 is a directory's offset.
std::uint64_t TypeBytes(std::uint32_t type) { return type == 13 ? 4 : TiffTypeSize(type); }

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
    // The `count` SHORT or LONG values of an entry whose value field is at `field`.
    std::optional<std::vector<std::uint32_t>> Values(std::uint16_t type, std::uint32_t count, std::int64_t field) {
        const std::uint32_t size = type == 3 ? 2 : 4;
        if ((type != 3 && type != 4 && type != 13) || count > kMostPieces) return std::nullopt;
        std::int64_t at = field;
        if (std::uint64_t{count} * size > 4) {
            const auto offset = U32(field);
            if (!offset) return std::nullopt;
            at = *offset;
        }
        std::vector<std::uint32_t> values;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto v = size == 2 ? U16(at + i * 2) : U32(at + std::int64_t{i} * 4);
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

}  // namespace

bool OpensAsTiff(platform::Bytes head) { return HasBytes(head, {"II*\0", 4}) || HasBytes(head, {"MM\0*", 4}); }

ContentCheckResult CheckTiff(CheckedBytes& bytes) {
    const auto head = bytes.At(0, 8);
    if (!head) return ReadFailed(bytes, kTiff, 0);
    TiffReader r(bytes, *head->U8(0) == 'M');
    std::vector<std::int64_t> todo{*r.U32(4)};
    std::set<std::int64_t> seen;
    while (!todo.empty()) {
        const std::int64_t at = todo.back();
        todo.pop_back();
        if (at == 0) continue;
        if (!seen.insert(at).second) return CheckedBroken(kTiff, at);  // a loop
        if (seen.size() > kMostDirectories || at < 8) return CheckedBroken(kTiff, at < 8 ? 4 : at);
        const auto count = r.U16(at);
        if (!count) return ReadFailed(bytes, kTiff, at);
        if (*count == 0) return CheckedBroken(kTiff, at);
        Pieces strips, tiles;
        for (std::uint32_t i = 0; i < *count; ++i) {
            const std::int64_t entry = at + 2 + std::int64_t{i} * 12;
            const auto tag = r.U16(entry), type = r.U16(entry + 2), n = r.U32(entry + 4);
            if (!tag || !type || !n) return ReadFailed(bytes, kTiff, entry);
            const std::uint64_t size = TypeBytes(*type) * *n;
            if (size > 4) {
                const auto offset = r.U32(entry + 8);
                if (std::uint64_t{*offset} + size > static_cast<std::uint64_t>(bytes.Size()))
                    return CheckedBroken(kTiff, bytes.Size());
            }
            std::vector<std::uint32_t>* into = nullptr;
            if (*tag == kStripOffsets) into = &strips.offsets;
            if (*tag == kStripByteCounts) into = &strips.counts;
            if (*tag == kTileOffsets) into = &tiles.offsets;
            if (*tag == kTileByteCounts) into = &tiles.counts;
            if (into || *tag == kSubDirectories || *tag == kExifDirectory) {
                const auto values = r.Values(static_cast<std::uint16_t>(*type), *n, entry + 8);
                if (!values) return ReadFailed(bytes, kTiff, entry);
                if (into) *into = *values;
                else todo.insert(todo.end(), values->begin(), values->end());
            }
        }
        for (const Pieces* p : {&strips, &tiles}) {
            if (p->offsets.size() != p->counts.size()) return CheckedBroken(kTiff, at);
            for (std::size_t i = 0; i < p->offsets.size(); ++i)
                if (std::int64_t{p->offsets[i]} + p->counts[i] > bytes.Size()) return CheckedBroken(kTiff, bytes.Size());
        }
        const auto next = r.U32(at + 2 + std::int64_t{*count} * 12);
        if (!next) return ReadFailed(bytes, kTiff, at);
        todo.push_back(*next);
        if (bytes.Stopped()) return NotChecked(kTiff);
    }
    return CheckedStructure(kTiff, bytes.Size());
}
