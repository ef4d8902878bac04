/*
 * Tests single 32-byte exFAT directory entries for plausibility, checksums whole entry sets and
 * pulls a volume label out of a run of root entries. Each entry validator first narrows its input
 * to one entry and rejects shorter input, then checks fields; most leave the type byte to the
 * caller. The validators for entries with a cluster and length share two shift counts, s and c,
 * which scale byte lengths for comparison with N and into clusters. The checksum code also
 * recognises deleted sets by recomputing the sum they had while in use. No state is kept between
 * calls.
 */
#include "fs/fat/ExFatDirEntries.h"

#include "fs/fat/ExFatDirEntryLayout.h"
#include "platform/os/FileTime.h"
#include "platform/os/Text.h"

#include <algorithm>

namespace {
constexpr std::uint32_t kClusterLimit = 0xFFFFFFF6;

// Shifting a 64-bit value by 64 or more is undefined in C++, so such a shift count, perhaps read
// from damaged data, gives 0 here.
std::uint64_t Shr(std::uint64_t v, std::uint32_t shift) { return shift >= 64 ? 0 : v >> shift; }

// A range that cannot be read counts as not zero, so the entry is rejected.
bool AllZero(const platform::ByteReader& r, std::size_t off, std::size_t n) {
    auto s = r.Span(off, n);
    return s && IsZeroBytes(*s);
}

// Cuts longer input to its first entry and turns shorter input into an empty reader; callers
// detect the latter by the size check and must make it before trusting any field.
platform::ByteReader Entry(platform::Bytes entry) {
    return entry.size() >= kExFatEntrySize ? platform::ByteReader(entry.first(kExFatEntrySize))
                                           : platform::ByteReader();
}

bool ClusterEntryValid(const platform::ByteReader& e, std::uint32_t s, std::uint32_t c, std::uint64_t N) {
    if (e.size() != kExFatEntrySize) return false;
    const std::uint64_t first = e.U32Or(offsetof(ExFatClusterEntryLayout, firstCluster));
    const std::uint64_t length = e.U64Or(offsetof(ExFatClusterEntryLayout, dataLength));
    // The sum is taken in 64 bits, so a first cluster near the 32-bit top cannot wrap to a small
    // value. With first 5, length 0x20000 and c 15, the data takes 4 clusters and 5 + 4 = 9 stays
    // under the limit.
    return first >= 2 && first <= 0xFFFFFFF5 && Shr(length, s) < N && first + Shr(length, c) < kClusterLimit;
}
}  // namespace

bool ExFatNameCharAllowed(std::uint32_t c) {
    if (c >= 0x100) return true;
    if (c <= 0x19 || c == 0xFF) return false;
    switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        return false;
    default:
        return true;
    }
}

bool IsZeroBytes(platform::Bytes bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Unpacks the DOS layout, date in the high half and time in the low half, with seconds counted in
// twos. 0x58A3645D gives day 3, month 5, 12 hours, 34 minutes and 29 double seconds, so it passes;
// an all-zero timestamp fails because its day and month are 0.
bool IsValidExFatTimestamp(std::uint32_t t) {
    const std::uint32_t day = (t >> 16) & 0x1F, month = (t >> 21) & 0x0F, hours = (t >> 11) & 0x1F,
                        minutes = (t >> 5) & 0x3F, seconds2 = t & 0x1F;
    return day >= 1 && month >= 1 && month <= 12 && hours <= 23 && minutes <= 59 && seconds2 <= 29;
}

std::uint64_t ExFatTimestampToFileTime(std::uint32_t t) {
    platform::FileTime ft = 0;
    // The date half goes first, the time half second. A failed conversion yields 0, so callers
    // must read 0 as no time.
    if (!platform::DosDateTimeToFileTime(static_cast<std::uint16_t>(t >> 16), static_cast<std::uint16_t>(t), &ft))
        return 0;
    return ft;
}

bool IsValidFileEntry(platform::Bytes entry) {
    auto e = Entry(entry);
    if (e.size() != kExFatEntrySize) return false;
    using L = ExFatFileEntryLayout;
    const std::uint32_t count = e.U8Or(offsetof(L, secondaryCount));
    // A set needs a stream entry and at least one name entry. The longest name, 255 characters at
    // 15 per entry, takes 17 name entries, hence 18 at most.
    if (count < 2 || count > 18) return false;
    for (std::size_t off : {offsetof(L, createTimestamp), offsetof(L, lastModifiedTimestamp),
                            offsetof(L, lastAccessedTimestamp)})
        if (!IsValidExFatTimestamp(e.U32Or(off))) return false;
    // These add 10 ms steps to a time counted in two-second units, so 199, or 1.99 seconds, is the
    // largest useful value.
    if (e.U8Or(offsetof(L, create10ms)) > 199 || e.U8Or(offsetof(L, lastModified10ms)) > 199) return false;
    // The word at 6 is not looked at: Windows sets its top bit on a folder
    // it encrypts, and such a folder is as real as any other.
    return AllZero(e, offsetof(L, reserved2), sizeof(L::reserved2));
}

bool IsValidNameEntry(platform::Bytes entry) {
    auto e = Entry(entry);
    if (e.size() != kExFatEntrySize) return false;
    using L = ExFatNameEntryLayout;
    if (e.U8Or(offsetof(L, flags)) != 0) return false;
    for (std::size_t i = 0; i < 15; ++i) {
        std::uint16_t ch = e.U16Or(offsetof(L, fileName) + 2 * i);
        // A zero unit ends the name, and what follows it is not examined. At the very start it
        // means an empty name, which is refused; a name filling all 15 units needs no terminator.
        if (ch == 0) return i > 0;
        if (!ExFatNameCharAllowed(ch)) return false;
    }
    return true;
}

bool IsNameShapedEntry(platform::Bytes entry) {
    auto e = Entry(entry);
    using L = ExFatNameEntryLayout;
    return e.size() == kExFatEntrySize && e.U8Or(offsetof(L, flags)) == 0 && e.U16Or(offsetof(L, fileName)) != 0;
}

// Accepts the type byte with or without its in-use bit, so deleted name entries count too. A
// name-shaped entry already has zero flags and a non-zero first unit, so failing the full check
// can only mean a disallowed character.
bool NameEntryHoldsForbiddenCharacter(platform::Bytes entry) {
    auto e = Entry(entry);
    return e.size() == kExFatEntrySize && (e.U8Or(0) | kExFatInUse) == kExFatName && IsNameShapedEntry(entry) &&
           !IsValidNameEntry(entry);
}

bool IsValidLabelEntry(platform::Bytes entry) {
    auto e = Entry(entry);
    if (e.size() != kExFatEntrySize) return false;
    using L = ExFatLabelEntryLayout;
    const std::uint32_t count = e.U8Or(offsetof(L, characterCount));
    if (count > 11) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!ExFatNameCharAllowed(e.U16Or(offsetof(L, volumeLabel) + 2 * i))) return false;
    // Units past the count must be zero: a count of 3 leaves 8 units, or 16 bytes, to check. A
    // count of 0 passes if the whole label field is zero.
    return AllZero(e, offsetof(L, volumeLabel) + 2 * count, 2 * (11 - count)) &&
           AllZero(e, offsetof(L, reserved), sizeof(L::reserved));
}

ExFatStreamCheck CheckStreamEntry(platform::Bytes entry, std::uint32_t s, std::uint32_t c, std::uint64_t N) {
    auto e = Entry(entry);
    if (e.size() != kExFatEntrySize) return ExFatStreamCheck::kInvalid;
    using L = ExFatStreamEntryLayout;
    // The reserved fields are not looked at: Windows writes values there in
    // an encrypted folder's entries (ExFatSetBytes lets the set's checksum
    // guard such a set).
    const std::uint64_t first = e.U32Or(offsetof(L, firstCluster));
    const std::uint64_t length = e.U64Or(offsetof(L, dataLength));
    const std::uint64_t valid = e.U64Or(offsetof(L, validDataLength));
    // First cluster 0 is let through because an empty file has no clusters. This test comes before
    // the length tests, so a bad first cluster is reported as invalid even when the lengths are
    // too large as well.
    if (first == 1 || first > 0xFFFFFFF6) return ExFatStreamCheck::kInvalid;
    if (Shr(length, s) >= N || Shr(valid, s) >= N) return ExFatStreamCheck::kLongerThanDevice;
    // This flag marks contiguous data, whose last cluster follows from the first cluster and the
    // length. Chained data may be scattered, so no end can be computed for it and the cluster
    // limit is not applied.
    const bool noFatChain = (e.U8Or(offsetof(L, flags)) & 0x02) != 0;
    if (first != 0 && noFatChain &&
        (first + Shr(length, c) >= kClusterLimit || first + Shr(valid, c) >= kClusterLimit))
        return ExFatStreamCheck::kLongerThanDevice;
    return ExFatStreamCheck::kValid;
}

// Reports what CheckStreamEntry deliberately ignores, for in-use and deleted stream entries alike;
// entries of another type give false.
bool StreamReservedFieldsSet(platform::Bytes entry) {
    auto e = Entry(entry);
    if (e.size() != kExFatEntrySize || (e.U8Or(0) | kExFatInUse) != kExFatStream) return false;
    using L = ExFatStreamEntryLayout;
    return e.U8Or(offsetof(L, reserved1)) != 0 || e.U16Or(offsetof(L, reserved2)) != 0 ||
           e.U32Or(offsetof(L, reserved3)) != 0;
}

bool IsValidStreamEntry(platform::Bytes entry, std::uint32_t s, std::uint32_t c, std::uint64_t N) {
    return CheckStreamEntry(entry, s, c, N) == ExFatStreamCheck::kValid;
}

bool IsValidBitmapEntry(platform::Bytes entry, std::uint32_t s, std::uint32_t c, std::uint64_t N) {
    auto e = Entry(entry);
    // Bytes 2 to 19 are reserved; byte 1 holds the bitmap flags and is left unchecked.
    return ClusterEntryValid(e, s, c, N) && AllZero(e, 2, 18);
}

bool IsValidUpcaseEntry(platform::Bytes entry, std::uint32_t s, std::uint32_t c, std::uint64_t N) {
    auto e = Entry(entry);
    // The zero checks skip bytes 4 to 7, which hold the up-case table's checksum.
    return ClusterEntryValid(e, s, c, N) && AllZero(e, 1, 3) && AllZero(e, 8, 12);
}

namespace {
std::uint16_t ChecksumStep(std::uint16_t sum, std::uint8_t b) {
    // Rotates the 16-bit sum right by one and adds the byte, dropping any carry out of 16 bits:
    // sum 1 and byte 0x85 give 0x8085.
    return static_cast<std::uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + b);
}
}  // namespace

std::uint16_t ExFatEntrySetChecksum(platform::Bytes set, std::size_t length) {
    length = std::min(length, set.size());
    std::uint16_t sum = 0;
    // Bytes 2 and 3 store the checksum itself, so they stay out of the sum.
    for (std::size_t i = 0; i < length; ++i)
        if (i != 2 && i != 3) sum = ChecksumStep(sum, set[i]);
    return sum;
}

namespace {
// The sum a deleted set had while in use: its type bytes with their in-use
// bit, except the entries from `keptFrom` on, summed as they are stored.
std::uint16_t InUseSum(platform::Bytes set, std::size_t length, std::size_t keptFrom) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (i == 2 || i == 3) continue;
        std::uint8_t b = set[i];
        if (i == 0) b = kExFatFile;
        else if (i == 32) b = kExFatStream;
        else if (i % 32 == 0 && b != 0 && i < keptFrom) b = static_cast<std::uint8_t>(b | kExFatInUse);  // a zeroed spare stays zero
        sum = ChecksumStep(sum, b);
    }
    return sum;
}
}  // namespace

// Tries the bytes as stored, then, only for a set starting with a deleted file entry, the sum with
// all types in use. Last it assumes spare entries at the end: each deleted name entry from the
// third entry on is tried as the first one summed as stored. With four entries, the try at offset
// 96 restores the third type but keeps the fourth.
bool ExFatEntrySetChecksumMatches(platform::Bytes set, std::size_t length, std::uint16_t stored) {
    length = std::min(length, set.size());
    if (ExFatEntrySetChecksum(set, length) == stored) return true;
    // The length test must come first, since an empty set has no byte to read.
    if (length == 0 || set[0] != (kExFatFile & ~kExFatInUse)) return false;
    if (InUseSum(set, length, length) == stored) return true;
    // A set renamed to a shorter name may have had its spare entries at its
    // end marked unused while it was in use: their stored type was summed.
    for (std::size_t from = 2 * kExFatEntrySize; from < length; from += kExFatEntrySize)
        if (set[from] == (kExFatName & ~kExFatInUse) && InUseSum(set, length, from) == stored) return true;
    return false;
}

bool WideToAnsiUnderscore(const char16_t* units, std::size_t count, std::string& out, std::size_t outSize) {
    out.clear();
    if (!units || outSize == 0) return false;
    // The output is UTF-8 and is cut to outSize - 1 bytes, leaving room for a terminator in a
    // buffer of outSize. An empty result counts as failure.
    out = platform::CutUtf8(platform::Utf16ToUtf8(std::u16string_view(units, count)), outSize - 1);
    return !out.empty();
}

// Walks whole entries and returns true at the first one that is unknown or fails its check,
// including the zero type that ends a directory; false means every whole entry passed. Label is
// written only for a valid in-use label entry with a non-zero count, so callers should initialise
// it; a later label replaces an earlier one.
bool ScanExFatRootEntriesForLabel(platform::Bytes entries, std::size_t length, std::array<char16_t, 12>& label,
                                  std::uint32_t s, std::uint32_t c, std::uint64_t N) {
    length = std::min(length, entries.size());
    for (std::size_t off = 0; off + kExFatEntrySize <= length; off += kExFatEntrySize) {
        auto entry = entries.subspan(off, kExFatEntrySize);
        bool ok;
        switch (entry[0]) {
        case kExFatLabel:
            ok = IsValidLabelEntry(entry);
            if (ok && entry[1] != 0) {
                platform::ByteReader r(entry);
                const std::size_t n = r.U8Or(offsetof(ExFatLabelEntryLayout, characterCount));
                // Clearing all 12 units removes leftovers of a longer label, and with at most 11
                // characters copied the last unit stays zero as terminator.
                label.fill(0);
                for (std::size_t i = 0; i < n; ++i)
                    label[i] = r.U16Or(offsetof(ExFatLabelEntryLayout, volumeLabel) + 2 * i);
            }
            break;
        // A deleted label must still be well formed for the scan to go on, but its text is not
        // taken.
        case kExFatLabel & ~kExFatInUse: ok = IsValidLabelEntry(entry); break;
        case kExFatBitmap: ok = IsValidBitmapEntry(entry, s, c, N); break;
        case kExFatUpcase: ok = IsValidUpcaseEntry(entry, s, c, N); break;
        case kExFatFile:
        case kExFatFile & ~kExFatInUse: ok = IsValidFileEntry(entry); break;
        case kExFatStream:
        case kExFatStream & ~kExFatInUse: ok = IsValidStreamEntry(entry, s, c, N); break;
        case kExFatName:
        case kExFatName & ~kExFatInUse: ok = IsValidNameEntry(entry); break;
        default: ok = false; break;
        }
        if (!ok) return true;
    }
    return false;
}
