#include "carving/check/ZipCheck.h"

#include <vector>

#include "carving/check/ZipMember.h"

namespace {

constexpr const char* kZip = "ZIP";
constexpr std::uint32_t kLocal = 0x04034B50;
constexpr std::uint32_t kCentral = 0x02014B50;
constexpr std::uint32_t kEnd = 0x06054B50;
constexpr std::uint32_t kEnd64 = 0x06064B50;
constexpr std::uint32_t kLocator64 = 0x07064B50;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

// Whether the central header at `at` (whose fixed part `r` holds) says what
// the member's local header, data and descriptor said.
bool Agrees(CheckedBytes& bytes, std::int64_t at, const ZipLocalMember& m) {
    const auto r = bytes.At(at, 46);
    if (!r) return false;
    std::uint64_t packed = *r->U32(20);
    std::uint64_t size = *r->U32(24);
    std::uint64_t offset = *r->U32(42);
    const std::uint16_t nameLength = *r->U16(28);
    const std::uint16_t extraLength = *r->U16(30);
    if (*r->U16(10) != m.method || *r->U32(16) != m.crc) return false;
    const auto tail = bytes.At(at + 46, std::size_t{nameLength} + extraLength);
    if (!tail) return false;
    const auto name = *tail->Span(0, nameLength);
    if (std::string(name.begin(), name.end()) != m.name) return false;
    Zip64Wanted wanted;
    if (size == kAllOnes) wanted.size = &size;
    if (packed == kAllOnes) wanted.packed = &packed;
    if (offset == kAllOnes) wanted.offset = &offset;
    if ((wanted.size || wanted.packed || wanted.offset) && !ReadZip64Extra(*tail->Span(nameLength, extraLength), wanted))
        return false;
    return packed == m.packed && size == m.size && offset == static_cast<std::uint64_t>(m.at);
}

std::int64_t CentralLength(const platform::ByteReader& r) {
    return 46 + std::int64_t{*r.U16(28)} + std::int64_t{*r.U16(30)} + std::int64_t{*r.U16(32)};
}

// The end records from `at` on, after a directory of `count` headers from
// `directory`: the ZIP64 end record and locator when there, then the end
// record agreeing with the directory; the archive's end or where it fails.
ContentCheckResult CheckEnd(CheckedBytes& bytes, std::int64_t at, std::int64_t directory, std::uint64_t count) {
    const std::int64_t directoryEnd = at;
    auto sig = bytes.At(at, 4);
    if (!sig) return ReadFailed(bytes, kZip, at);
    if (*sig->U32(0) == kEnd64) {
        const auto r = bytes.At(at, 56);
        if (!r) return ReadFailed(bytes, kZip, at);
        if (*r->U64(32) != count || *r->U64(40) != static_cast<std::uint64_t>(directoryEnd - directory) ||
            *r->U64(48) != static_cast<std::uint64_t>(directory) || *r->U64(4) > static_cast<std::uint64_t>(bytes.Size()))
            return CheckedBroken(kZip, at);
        at += 12 + static_cast<std::int64_t>(*r->U64(4));
        const auto locator = bytes.At(at, 20);
        if (!locator) return ReadFailed(bytes, kZip, at);
        if (*locator->U32(0) != kLocator64 || *locator->U64(8) != static_cast<std::uint64_t>(directoryEnd))
            return CheckedBroken(kZip, at);
        at += 20;
    }
    const auto end = bytes.At(at, 22);
    if (!end) return ReadFailed(bytes, kZip, at);
    const auto entries = *end->U16(10);
    const auto directoryBytes = *end->U32(12);
    const auto directoryAt = *end->U32(16);
    const bool wide = at != directoryEnd;
    if (*end->U32(0) != kEnd || (entries != count && !(wide && entries == 0xFFFF)) ||
        (directoryBytes != static_cast<std::uint64_t>(directoryEnd - directory) && !(wide && directoryBytes == kAllOnes)) ||
        (directoryAt != static_cast<std::uint64_t>(directory) && !(wide && directoryAt == kAllOnes)))
        return CheckedBroken(kZip, at);
    const std::int64_t archiveEnd = at + 22 + *end->U16(20);
    if (archiveEnd > bytes.Size()) return CheckedBroken(kZip, bytes.Size());
    return CheckedWhole(kZip, archiveEnd);
}

}  // namespace

ContentCheckResult CheckZip(CheckedBytes& bytes) {
    std::vector<ZipLocalMember> members;
    bool allChecked = true;
    std::int64_t p = 0;
    while (true) {
        const auto sig = bytes.At(p, 4);
        if (!sig) return ReadFailed(bytes, kZip, p);
        if (*sig->U32(0) != kLocal) break;
        ZipMemberRead read = ReadZipMember(bytes, p);
        switch (read.outcome) {
            case ZipMemberRead::Outcome::kChecks: break;
            case ZipMemberRead::Outcome::kBroken: return CheckedBroken(kZip, read.at);
            case ZipMemberRead::Outcome::kReadFault: return ReadFailed(bytes, kZip, p);
            case ZipMemberRead::Outcome::kNoEnd: return NotChecked(kZip);
        }
        allChecked = allChecked && read.member.checkable;
        p = read.member.end;
        members.push_back(std::move(read.member));
        if (bytes.Stopped()) return NotChecked(kZip);
    }
    const std::int64_t directory = p;
    for (const ZipLocalMember& m : members) {
        const auto head = bytes.At(p, 46);
        if (!head) return ReadFailed(bytes, kZip, p);
        if (*head->U32(0) != kCentral) return CheckedBroken(kZip, p);
        const std::int64_t length = CentralLength(*head);
        if (!Agrees(bytes, p, m)) return ReadFailed(bytes, kZip, p);
        p += length;
    }
    ContentCheckResult end = CheckEnd(bytes, p, directory, members.size());
    if (end.verdict == ContentVerdict::kWhole && !allChecked) return NotChecked(kZip);
    return end;
}
