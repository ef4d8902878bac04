/*
 * Recognises and measures ZIP records from a bounded view, so that a walk can step from one to the
 * next by the length returned. ParseZipRecord branches on the record kind; the local and central
 * branches read their length fields, add up the whole record and pass the member name through the
 * sub-type rules to update the caller's type. The ZIP64 end record and its locator are measured
 * apart by Zip64EndRecordLength, whose answer Zip64EndRecordExtent then checks against the bytes
 * that follow in the window.
 */
#include "carving/analysers/archive/ZipRecord.h"

#include <algorithm>

#include "carving/analysers/archive/ZipSubType.h"
#include "carving/check/ZipMember.h"
#include "carving/toolkit/SectorWindow.h"
#include "platform/os/ByteReader.h"

namespace {

using L = zip_layout::Local;
using C = zip_layout::Central;
using E = zip_layout::End;
constexpr std::uint16_t kLargestMethod = 10;
constexpr std::uint16_t kLongestLocalName = 1040;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;
constexpr std::uint32_t kEnd64Signature = 0x06064B50;
constexpr std::uint32_t kLocator64Signature = 0x07064B50;
constexpr std::uint64_t kEnd64Fixed = 12;  // signature and the record's own size field
constexpr std::uint64_t kEnd64Rest = 44;   // the fixed fields after the size field
constexpr std::uint64_t kLocator64Length = 20;

// `count` bytes from `offset`, cut to what the view holds.
SectorView Cut(SectorView bytes, std::uint64_t offset, std::uint64_t count) {
    // Returning early keeps the subtraction below from wrapping round when the offset lies past
    // the view's end.
    if (offset >= bytes.size()) return {};
    return bytes.subspan(static_cast<std::size_t>(offset),
                         static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - offset)));
}

std::string_view AsText(SectorView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

int ParseLocal(SectorView bytes, std::uint64_t& length, bool office, int& type, std::string* name) {
    const platform::ByteReader r(bytes);
    const auto compressed = r.U32(L::kCompressedSize), uncompressed = r.U32(L::kUncompressedSize);
    const auto nameLength = r.U16(L::kNameLength), extraLength = r.U16(L::kExtraLength);
    // Only the presence of the fields is tested, so zeros pass: with a compressed size of 0 the
    // length ends at the extra field.
    if (!compressed || !uncompressed || !nameLength || !extraLength) return 0;
    std::uint64_t packed = *compressed;
    if (*compressed == kAllOnes) {
        // A ZIP64 member: its sizes stand in the extra field, the
        // uncompressed one first when it is all ones too.
        std::uint64_t size = 0;
        const SectorView extra = Cut(bytes, L::kFixed + *nameLength, *extraLength);
        // An extra field cut off by the view's end fails the whole record, as the packed size
        // cannot be known without it.
        if (extra.size() != *extraLength ||
            !ReadZip64Extra(extra, {*uncompressed == kAllOnes ? &size : nullptr, &packed, nullptr}))
            return 0;
    }
    // A packed size so large that the record's length would pass the
    // largest 64-bit number is no member's: the record is broken (its
    // length wrapped round would step the walk back or not at all).
    const std::uint64_t head = L::kFixed + std::uint64_t{*nameLength} + *extraLength;
    if (packed > UINT64_MAX - head) return 0;
    const std::uint64_t tail = std::uint64_t{*extraLength} + packed;
    length = head + packed;
    // The name is cut at the view's end while the length still counts all of it, so the sub-type
    // rules may see a shortened name.
    const std::string_view member = AsText(Cut(bytes, L::kFixed, *nameLength));
    type = zip::TypeAfterLocalHeader(office, type, member, Cut(bytes, L::kFixed + *nameLength, tail));
    if (name) name->assign(member);
    return 1;
}

int ParseCentral(SectorView bytes, std::uint64_t& length, bool office, int& type) {
    const platform::ByteReader r(bytes);
    const auto nameLength = r.U16(C::kNameLength), extraLength = r.U16(C::kExtraLength),
               commentLength = r.U16(C::kCommentLength);
    if (!nameLength || !extraLength || !commentLength) return 0;
    length = C::kFixed + std::uint64_t{*nameLength} + *extraLength + *commentLength;
    type = zip::TypeAfterCentralHeader(office, type, AsText(Cut(bytes, C::kFixed, *nameLength)));
    return 1;
}

}  // namespace

std::optional<std::uint64_t> Zip64EndRecordLength(SectorView bytes) {
    const auto signature = platform::le32(bytes, 0);
    if (signature == kLocator64Signature) return kLocator64Length;
    if (signature != kEnd64Signature) return std::nullopt;
    const auto rest = platform::le64(bytes, 4);
    // Its size counts the bytes after the size field: at least the 44 fixed ones.
    if (!rest || *rest < kEnd64Rest || *rest > UINT64_MAX - kEnd64Fixed) return std::nullopt;
    return kEnd64Fixed + *rest;
}

std::optional<std::uint64_t> Zip64EndRecordExtent(SectorWindow& window, std::uint64_t at) {
    const std::optional<std::uint64_t> claimed = Zip64EndRecordLength(window.GetSector(at));
    // An end record measures at least 12 + 44 = 56 bytes, so a length of 20 can only be the
    // locator, which needs nothing after it.
    if (!claimed || *claimed == kLocator64Length) return claimed;
    const auto locatorAfter = [&](std::uint64_t length) {
        return at <= UINT64_MAX - length && platform::le32(window.GetSector(at + length), 0) == kLocator64Signature;
    };
    if (locatorAfter(*claimed)) return claimed;
    // With a size field of 100 the locator is looked for 112 bytes on first, then here at 56.
    if (locatorAfter(kEnd64Fixed + kEnd64Rest)) return kEnd64Fixed + kEnd64Rest;
    return std::nullopt;
}

int IsZipRecord(SectorView bytes) {
    switch (ZipRecordKindOf(bytes)) {
        case ZipRecordKind::Local: {
            const auto method = platform::le16(bytes, L::kMethod), nameLength = platform::le16(bytes, L::kNameLength);
            // The optionals are tested for presence, not value, so method 0 and an empty name
            // pass.
            return method && nameLength && *method <= kLargestMethod && *nameLength <= kLongestLocalName ? 1 : 0;
        }
        case ZipRecordKind::Central:
        case ZipRecordKind::End: return 1;
        case ZipRecordKind::None: break;
    }
    return 0;
}

int ParseZipRecord(SectorView bytes, std::uint64_t& length, bool office, int& type, std::string* name) {
    // Cleared before anything is parsed, so a central header, an end record or a failure does not
    // leave the caller with the name of an earlier member.
    if (name) name->clear();
    switch (ZipRecordKindOf(bytes)) {
        case ZipRecordKind::Local: return ParseLocal(bytes, length, office, type, name);
        case ZipRecordKind::Central: return ParseCentral(bytes, length, office, type);
        case ZipRecordKind::End: {
            const auto commentLength = platform::le16(bytes, E::kCommentLength);
            if (!commentLength) return 0;
            length = E::kFixed + *commentLength;
            return 1;
        }
        case ZipRecordKind::None: break;
    }
    return 0;
}
