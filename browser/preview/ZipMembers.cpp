/*
 * Lists the members of a ZIP archive held in memory and unpacks one of them up to a limit.
 * ListZipMembers prefers the central directory, found through the end record, and walks the local
 * headers when that yields nothing. Either way a member carries the offset of its local header,
 * from which ReadZipMember finds the data.
 */
#include "browser/preview/ZipMembers.h"

#include <algorithm>

#include "browser/preview/BoundedInflate.h"
#include "engine/content/ZipLayout.h"
#include "platform/os/ByteReader.h"

namespace FileSelCtrl {

namespace {

using Bytes = std::span<const std::uint8_t>;

using L = zip_layout::Local;
using C = zip_layout::Central;
using E = zip_layout::End;
// The comment's length is a 16-bit field, which bounds how far back the end record can lie.
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

// An offset at or past the end gives an empty view, so offsets taken from the archive never reach
// outside its bytes.
Bytes From(Bytes bytes, std::uint64_t offset) {
    return offset < bytes.size() ? bytes.subspan(static_cast<std::size_t>(offset)) : Bytes{};
}

// The end record nearest the archive's end whose comment ends with it.
std::optional<std::size_t> FindEndRecord(Bytes archive) {
    if (archive.size() < E::kFixed) return std::nullopt;
    const std::size_t lowest = archive.size() - std::min(archive.size(), E::kFixed + kLongestComment);
    // The first position tried is size - kFixed, the last one is lowest; the decrement in the test
    // lets it reach 0 without wrapping.
    for (std::size_t at = archive.size() - E::kFixed + 1; at-- > lowest;) {
        const Bytes record = archive.subspan(at);
        if (ZipRecordKindOf(record) != ZipRecordKind::End) continue;
        const auto comment = platform::le16(record, E::kCommentLength);
        // The comment must fill the rest exactly, so a chance signature inside a comment or data
        // is normally passed over.
        if (comment && at + E::kFixed + *comment == archive.size()) return at;
    }
    return std::nullopt;
}

std::vector<ZipMember> FromCentralDirectory(Bytes archive, std::size_t endAt, std::size_t maxMembers) {
    std::vector<ZipMember> members;
    const platform::ByteReader end(archive.subspan(endAt));
    const auto count = end.U16(E::kEntries);
    const auto directory = end.U32(E::kDirectoryOffset);
    if (!count || !directory) return members;
    std::uint64_t at = *directory;
    for (std::size_t i = 0; i < *count && members.size() < maxMembers; ++i) {
        const Bytes record = From(archive, at);
        const std::optional<std::string_view> name = ZipCentralName(record);
        const platform::ByteReader r(record);
        const auto method = r.U16(C::kMethod);
        const auto compressed = r.U32(C::kCompressedSize), local = r.U32(C::kLocalOffset);
        const auto nameLength = r.U16(C::kNameLength), extra = r.U16(C::kExtraLength), comment = r.U16(C::kCommentLength);
        // A record that cannot be read ends the walk, and the members found so far are kept.
        if (!name || !method || !compressed || !nameLength || !extra || !comment || !local) break;
        // An entry whose name does not have its stated length is left out, but its length fields
        // still lead to the next record.
        if (name->size() == *nameLength) members.push_back({std::string(*name), *method, *compressed, *local});
        at += C::kFixed + std::uint64_t{*nameLength} + *extra + *comment;
    }
    return members;
}

// The local headers one after the other, as far as each one's sizes lead.
std::vector<ZipMember> FromLocalHeaders(Bytes archive, std::size_t maxMembers) {
    std::vector<ZipMember> members;
    std::uint64_t at = 0;
    while (members.size() < maxMembers) {
        const Bytes record = From(archive, at);
        const std::optional<std::string_view> name = ZipLocalName(record);
        const platform::ByteReader r(record);
        const auto flags = r.U16(L::kFlags), method = r.U16(L::kMethod);
        const auto compressed = r.U32(L::kCompressedSize);
        const auto nameLength = r.U16(L::kNameLength), extra = r.U16(L::kExtraLength);
        if (!name || !flags || !method || !compressed || !nameLength || !extra || name->size() != *nameLength) break;
        // Sizes written after the data: the member may reach to the end, and
        // where the next header starts is not known.
        if ((*flags & zip_layout::kSizesAfterData) != 0 && *compressed == 0) {
            // This size counts from the header, so it is larger than the data; ReadZipMember cuts
            // it to the bytes that remain.
            members.push_back({std::string(*name), *method, archive.size() - at, at});
            break;
        }
        members.push_back({std::string(*name), *method, *compressed, at});
        at += L::kFixed + std::uint64_t{*nameLength} + *extra + *compressed;
    }
    return members;
}

}  // namespace

std::vector<ZipMember> ListZipMembers(Bytes archive, std::size_t maxMembers) {
    if (const std::optional<std::size_t> end = FindEndRecord(archive)) {
        std::vector<ZipMember> members = FromCentralDirectory(archive, *end, maxMembers);
        // An end record alone is not enough: with no entry listed, the local headers are tried.
        if (!members.empty()) return members;
    }
    return FromLocalHeaders(archive, maxMembers);
}

std::optional<std::string> ReadZipMember(Bytes archive, const ZipMember& member, std::size_t limit) {
    const Bytes record = From(archive, member.localOffset);
    if (ZipRecordKindOf(record) != ZipRecordKind::Local) return std::nullopt;
    const platform::ByteReader r(record);
    // Read from the local header itself, because its extra field may differ in length from the one
    // in the central directory.
    const auto nameLength = r.U16(L::kNameLength), extra = r.U16(L::kExtraLength);
    if (!nameLength || !extra) return std::nullopt;
    const Bytes data = From(record, L::kFixed + std::uint64_t{*nameLength} + *extra);
    // A stated size beyond the archive's end is cut to the bytes there are.
    const Bytes stored = data.first(static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), member.compressedSize)));
    if (member.method == kStored)
        return std::string(reinterpret_cast<const char*>(stored.data()), std::min(stored.size(), limit));
    // ZIP stores deflate data without a zlib or gzip wrapper, hence raw.
    if (member.method == kDeflated) return InflateBounded(stored, DeflateWrapping::kRaw, limit);
    return std::nullopt;
}

}  // namespace FileSelCtrl
