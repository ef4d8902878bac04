#include "carving/check/ZipCheck.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "carving/check/StreamCrc.h"
#include "carving/check/ZipMember.h"

namespace {

constexpr const char* kZip = "ZIP";
constexpr std::uint32_t kLocal = 0x04034B50;
constexpr std::uint32_t kCentral = 0x02014B50;
constexpr std::uint32_t kEnd = 0x06054B50;
constexpr std::uint32_t kEnd64 = 0x06064B50;
constexpr std::uint32_t kLocator64 = 0x07064B50;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

// What a central header says of its member.
struct CentralEntry {
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t packed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;  // of the member's local header
    std::string name;
};

// The central header at `at`; nothing when it cannot be read or its ZIP64
// field is missing or short.
std::optional<CentralEntry> ReadCentral(CheckedBytes& bytes, std::int64_t at) {
    const auto r = bytes.At(at, 46);
    if (!r) return std::nullopt;
    CentralEntry c;
    c.method = *r->U16(10);
    c.crc = *r->U32(16);
    c.packed = *r->U32(20);
    c.size = *r->U32(24);
    c.offset = *r->U32(42);
    const std::uint16_t nameLength = *r->U16(28);
    const std::uint16_t extraLength = *r->U16(30);
    const auto tail = bytes.At(at + 46, std::size_t{nameLength} + extraLength);
    if (!tail) return std::nullopt;
    const auto name = *tail->Span(0, nameLength);
    c.name.assign(name.begin(), name.end());
    Zip64Wanted wanted;
    if (c.size == kAllOnes) wanted.size = &c.size;
    if (c.packed == kAllOnes) wanted.packed = &c.packed;
    if (c.offset == kAllOnes) wanted.offset = &c.offset;
    if ((wanted.size || wanted.packed || wanted.offset) && !ReadZip64Extra(*tail->Span(nameLength, extraLength), wanted))
        return std::nullopt;
    return c;
}

// A signing block (the one signed Android packages carry between their
// members and the central directory) at `at`: its length at both ends, its
// ID-value pairs filling it, its magic last. Where it ends; nothing when the
// bytes at `at` are no such block.
std::optional<std::int64_t> SigningBlockEnd(CheckedBytes& bytes, std::int64_t at) {
    static constexpr std::string_view kMagic = "APK Sig Block 42";
    const auto head = bytes.At(at, 8);
    if (!head) return std::nullopt;
    const std::uint64_t length = *head->U64(0);
    const std::uint64_t room = static_cast<std::uint64_t>(bytes.Size() - at) - 8;
    if (length < 8 + kMagic.size() || length > room) return std::nullopt;
    const std::int64_t end = at + 8 + static_cast<std::int64_t>(length);
    const std::int64_t pairsEnd = end - 8 - static_cast<std::int64_t>(kMagic.size());
    const auto tail = bytes.At(pairsEnd, 8 + kMagic.size());
    if (!tail || *tail->U64(0) != length || !HasBytes(*tail->Span(8, kMagic.size()), kMagic)) return std::nullopt;
    std::int64_t p = at + 8;
    while (p < pairsEnd) {
        if (pairsEnd - p < 12) return std::nullopt;
        const auto pair = bytes.At(p, 12);
        if (!pair) return std::nullopt;
        const std::uint64_t pairLength = *pair->U64(0);
        if (pairLength < 4 || pairLength > static_cast<std::uint64_t>(pairsEnd - p - 8)) return std::nullopt;
        p += 8 + static_cast<std::int64_t>(pairLength);
    }
    return end;
}

std::int64_t CentralLength(const platform::ByteReader& r) {
    return 46 + std::int64_t{*r.U16(28)} + std::int64_t{*r.U16(30)} + std::int64_t{*r.U16(32)};
}

// The end records from `at` on, after a directory of `count` headers from
// `directory`: the ZIP64 end record and locator when there, then the end
// record agreeing with the directory; the archive's end or where it fails.
// The archive is on one disk: the disk of each record and of the directory
// is the first (0), and that disk holds every header; a ZIP64 locator counts
// one disk in all.
ContentCheckResult CheckEnd(CheckedBytes& bytes, std::int64_t at, std::int64_t directory, std::uint64_t count) {
    const std::int64_t directoryEnd = at;
    auto sig = bytes.At(at, 4);
    if (!sig) return ReadFailed(bytes, kZip, at);
    if (*sig->U32(0) == kEnd64) {
        const auto r = bytes.At(at, 56);
        if (!r) return ReadFailed(bytes, kZip, at);
        if (*r->U32(16) != 0 || *r->U32(20) != 0 || *r->U64(24) != count || *r->U64(32) != count ||
            *r->U64(40) != static_cast<std::uint64_t>(directoryEnd - directory) ||
            *r->U64(48) != static_cast<std::uint64_t>(directory) || *r->U64(4) > static_cast<std::uint64_t>(bytes.Size()))
            return CheckedBroken(kZip, at);
        at += 12 + static_cast<std::int64_t>(*r->U64(4));
        const auto locator = bytes.At(at, 20);
        if (!locator) return ReadFailed(bytes, kZip, at);
        if (*locator->U32(0) != kLocator64 || *locator->U32(4) != 0 ||
            *locator->U64(8) != static_cast<std::uint64_t>(directoryEnd) || *locator->U32(16) != 1)
            return CheckedBroken(kZip, at);
        at += 20;
    }
    const auto end = bytes.At(at, 22);
    if (!end) return ReadFailed(bytes, kZip, at);
    const auto entries = *end->U16(10);
    const auto directoryBytes = *end->U32(12);
    const auto directoryAt = *end->U32(16);
    const bool wide = at != directoryEnd;
    // A 16-bit field a ZIP64 archive may leave all ones, its value in the ZIP64 end record.
    const auto agrees = [wide](std::uint16_t field, std::uint64_t value) {
        return field == value || (wide && field == 0xFFFF);
    };
    if (*end->U32(0) != kEnd || !agrees(*end->U16(4), 0) || !agrees(*end->U16(6), 0) ||
        !agrees(*end->U16(8), count) || !agrees(entries, count) ||
        (directoryBytes != static_cast<std::uint64_t>(directoryEnd - directory) && !(wide && directoryBytes == kAllOnes)) ||
        (directoryAt != static_cast<std::uint64_t>(directory) && !(wide && directoryAt == kAllOnes)))
        return CheckedBroken(kZip, at);
    const std::int64_t archiveEnd = at + 22 + *end->U16(20);
    if (archiveEnd > bytes.Size()) return CheckedBroken(kZip, bytes.Size());
    return CheckedWhole(kZip, archiveEnd);
}

// The members read, in file order, as the directory is checked against
// them: what a central header must agree with, the names in one run of
// bytes. Kept in blocks, so an archive of millions of members never holds
// two copies of its list; counted on the check's memory.
class LocalMembers {
public:
    explicit LocalMembers(CheckedBytes& bytes) : held_(bytes.Memory()) {}

    // False when the check may not hold one more (the fault is kept).
    bool Add(CheckedBytes& bytes, const ZipLocalMember& m) {
        // A member and its name, and their share of the blocks they lie in.
        const std::uint64_t more = sizeof(Kept) + m.name.size();
        if (!bytes.Hold(held_, held_.Bytes() + more + more / 8)) return false;
        kept_.push_back({m.at, m.packed, m.size, names_.size(), m.crc, static_cast<std::uint16_t>(m.name.size()), m.method});
        names_.insert(names_.end(), m.name.begin(), m.name.end());
        return true;
    }
    std::size_t Size() const { return kept_.size(); }
    bool Empty() const { return kept_.empty(); }
    // The member whose local header is at `offset`.
    std::optional<std::size_t> ByOffset(std::uint64_t offset) const {
        const auto found = std::lower_bound(kept_.begin(), kept_.end(), offset, [](const Kept& k, std::uint64_t o) {
            return static_cast<std::uint64_t>(k.at) < o;
        });
        if (found == kept_.end() || static_cast<std::uint64_t>(found->at) != offset) return std::nullopt;
        return static_cast<std::size_t>(found - kept_.begin());
    }
    // Whether a central header says what member `i`'s local header, data
    // and descriptor said.
    bool Agrees(std::size_t i, const CentralEntry& c) const {
        const Kept& k = kept_[i];
        const auto name = names_.begin() + static_cast<std::ptrdiff_t>(k.nameAt);
        return c.method == k.method && c.crc == k.crc && c.packed == k.packed && c.size == k.size &&
               c.name.size() == k.nameLength && std::equal(c.name.begin(), c.name.end(), name);
    }

private:
    struct Kept {
        std::int64_t at;  // the local header's offset
        std::uint64_t packed;
        std::uint64_t size;
        std::uint64_t nameAt;  // in names_
        std::uint32_t crc;
        std::uint16_t nameLength;
        std::uint16_t method;
    };
    CheckMemory::Counted held_;  // made first: counted out after the lists are freed
    std::deque<Kept> kept_;
    std::deque<char> names_;
};

}  // namespace

ContentCheckResult CheckZip(CheckedBytes& bytes) {
    LocalMembers members(bytes);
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
        if (!members.Add(bytes, read.member)) return ReadFailed(bytes, kZip, p);
        if (bytes.Stopped()) return NotChecked(kZip);
    }
    // What lies between the last member and the directory is a signing
    // block, or nothing. The block's pairs are walked, not verified: an
    // archive that carries one is at best structure only.
    std::int64_t directory = p;
    bool signingBlock = false;
    if (!members.Empty()) {
        const auto sig = bytes.At(p, 4);
        if (!sig) return ReadFailed(bytes, kZip, p);
        if (*sig->U32(0) != kCentral) {
            const auto signedEnd = SigningBlockEnd(bytes, p);
            if (!signedEnd) return ReadFailed(bytes, kZip, p);
            directory = p = *signedEnd;
            signingBlock = true;
        }
    }
    // The directory may list the members in any order: each header is paired
    // with the member its offset names, each member with one header.
    CheckMemory::Counted listedHeld(bytes.Memory());
    if (!bytes.Hold(listedHeld, members.Size() / 8)) return ReadFailed(bytes, kZip, p);
    std::vector<bool> listed(members.Size());
    for (std::size_t k = 0; k < members.Size(); ++k) {
        const auto head = bytes.At(p, 46);
        if (!head) return ReadFailed(bytes, kZip, p);
        if (*head->U32(0) != kCentral) return CheckedBroken(kZip, p);
        const std::int64_t length = CentralLength(*head);
        const auto entry = ReadCentral(bytes, p);
        if (!entry) return ReadFailed(bytes, kZip, p);
        const auto member = members.ByOffset(entry->offset);
        if (!member || listed[*member] || !members.Agrees(*member, *entry)) return CheckedBroken(kZip, p);
        listed[*member] = true;
        p += length;
    }
    ContentCheckResult end = CheckEnd(bytes, p, directory, members.Size());
    if (end.verdict == ContentVerdict::kWhole && !allChecked) return NotChecked(kZip);
    if (end.verdict == ContentVerdict::kWhole && signingBlock) return CheckedStructure(kZip, end.endsAt);
    return end;
}
