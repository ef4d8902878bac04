/*
 * Tells ZIP records apart by their leading little-endian signature and reads the member name
 * behind a header's fixed part. Both name readers check the record kind first, then take the
 * length from the header. The names are views into the caller's bytes and must not outlive them.
 */
#include "engine/content/ZipLayout.h"

#include <algorithm>

#include "platform/os/ByteReader.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

// The name at `offset` of `length` bytes, cut to what the view holds.
std::string_view NameAt(Bytes bytes, std::size_t offset, std::uint16_t length) {
    if (offset >= bytes.size()) return {};
    // A 20-byte name at offset 30 of a 40-byte view is cut to 10 bytes.
    const std::size_t count = std::min<std::size_t>(length, bytes.size() - offset);
    return {reinterpret_cast<const char*>(bytes.data() + offset), count};
}

}  // namespace

ZipRecordKind ZipRecordKindOf(Bytes bytes) {
    const auto signature = platform::le32(bytes, 0);
    if (!signature) return ZipRecordKind::None;
    switch (*signature) {
        case zip_layout::kLocalSignature: return ZipRecordKind::Local;
        case zip_layout::kCentralSignature: return ZipRecordKind::Central;
        case zip_layout::kEndSignature: return ZipRecordKind::End;
        default: return ZipRecordKind::None;
    }
}

std::optional<std::string_view> ZipLocalName(Bytes bytes) {
    using L = zip_layout::Local;
    if (ZipRecordKindOf(bytes) != ZipRecordKind::Local) return std::nullopt;
    const auto nameLength = platform::le16(bytes, L::kNameLength);
    if (!nameLength) return std::nullopt;
    // A header cut right after its fixed part gives an empty name; one cut before the length field
    // gives nothing.
    return NameAt(bytes, L::kFixed, *nameLength);
}

std::optional<std::string_view> ZipCentralName(Bytes bytes) {
    using C = zip_layout::Central;
    if (ZipRecordKindOf(bytes) != ZipRecordKind::Central) return std::nullopt;
    const auto nameLength = platform::le16(bytes, C::kNameLength);
    if (!nameLength) return std::nullopt;
    return NameAt(bytes, C::kFixed, *nameLength);
}
