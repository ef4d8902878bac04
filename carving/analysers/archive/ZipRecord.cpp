#include "carving/analysers/archive/ZipRecord.h"

#include <algorithm>

#include "carving/analysers/archive/ZipSubType.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::size_t kLocalFixed = 30;
constexpr std::size_t kCentralFixed = 46;
constexpr std::size_t kEndFixed = 22;
constexpr std::uint16_t kLargestMethod = 10;
constexpr std::uint16_t kLongestLocalName = 1040;

}  // namespace

ZipRecordKind ZipRecordKindOf(SectorView bytes) {
    const auto signature = platform::le32(bytes, 0);
    if (!signature) return ZipRecordKind::None;
    switch (*signature) {
        case 0x04034B50: return ZipRecordKind::Local;
        case 0x02014B50: return ZipRecordKind::Central;
        case 0x06054B50: return ZipRecordKind::End;
        default: return ZipRecordKind::None;
    }
}

namespace {

// `count` bytes from `offset`, cut to what the view holds.
SectorView Cut(SectorView bytes, std::uint64_t offset, std::uint64_t count) {
    if (offset >= bytes.size()) return {};
    return bytes.subspan(static_cast<std::size_t>(offset),
                         static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - offset)));
}

std::string_view AsText(SectorView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

int ParseLocal(SectorView bytes, std::uint64_t& length, bool office, int& type, std::string* name) {
    const platform::ByteReader r(bytes);
    const auto compressed = r.U32(18);
    const auto nameLength = r.U16(26), extraLength = r.U16(28);
    if (!compressed || !nameLength || !extraLength) return 0;
    const std::uint64_t tail = std::uint64_t{*extraLength} + *compressed;
    length = kLocalFixed + *nameLength + tail;
    const std::string_view member = AsText(Cut(bytes, kLocalFixed, *nameLength));
    type = zip::TypeAfterLocalHeader(office, type, member, Cut(bytes, kLocalFixed + *nameLength, tail));
    if (name) name->assign(member);
    return 1;
}

int ParseCentral(SectorView bytes, std::uint64_t& length, bool office, int& type) {
    const platform::ByteReader r(bytes);
    const auto nameLength = r.U16(28), extraLength = r.U16(30), commentLength = r.U16(32);
    if (!nameLength || !extraLength || !commentLength) return 0;
    length = kCentralFixed + std::uint64_t{*nameLength} + *extraLength + *commentLength;
    type = zip::TypeAfterCentralHeader(office, type, AsText(Cut(bytes, kCentralFixed, *nameLength)));
    return 1;
}

}  // namespace

int IsZipRecord(SectorView bytes) {
    switch (ZipRecordKindOf(bytes)) {
        case ZipRecordKind::Local: {
            const auto method = platform::le16(bytes, 8), nameLength = platform::le16(bytes, 26);
            return method && nameLength && *method <= kLargestMethod && *nameLength <= kLongestLocalName ? 1 : 0;
        }
        case ZipRecordKind::Central:
        case ZipRecordKind::End: return 1;
        case ZipRecordKind::None: break;
    }
    return 0;
}

std::optional<std::string_view> ZipLocalName(SectorView bytes) {
    if (ZipRecordKindOf(bytes) != ZipRecordKind::Local) return std::nullopt;
    const auto nameLength = platform::le16(bytes, 26);
    if (!nameLength) return std::nullopt;
    return AsText(Cut(bytes, kLocalFixed, *nameLength));
}

std::optional<std::string_view> ZipCentralName(SectorView bytes) {
    if (ZipRecordKindOf(bytes) != ZipRecordKind::Central) return std::nullopt;
    const auto nameLength = platform::le16(bytes, 28);
    if (!nameLength) return std::nullopt;
    return AsText(Cut(bytes, kCentralFixed, *nameLength));
}

int ParseZipRecord(SectorView bytes, std::uint64_t& length, bool office, int& type, std::string* name) {
    if (name) name->clear();
    switch (ZipRecordKindOf(bytes)) {
        case ZipRecordKind::Local: return ParseLocal(bytes, length, office, type, name);
        case ZipRecordKind::Central: return ParseCentral(bytes, length, office, type);
        case ZipRecordKind::End: {
            const auto commentLength = platform::le16(bytes, 20);
            if (!commentLength) return 0;
            length = kEndFixed + *commentLength;
            return 1;
        }
        case ZipRecordKind::None: break;
    }
    return 0;
}
