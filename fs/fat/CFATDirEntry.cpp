/*
 * Decodes one 32-byte directory entry and judges whether its bytes could be a real one. Bind
 * attaches the view, the field readers take values at fixed offsets, and IsValid combines
 * attribute, date, time and name tests, with the cluster and size test on request. Names come out
 * as UTF-8, either from the 8.3 field or as one piece of a long name. The free functions hold the
 * name, date and cluster rules, and recognise the "." and ".." entries.
 */
#include "fs/fat/CFATDirEntry.h"

#include "fs/fat/Cp437.h"
#include "fs/fat/FatDirEntryLayout.h"
#include "platform/os/Text.h"

#include <algorithm>
#include <array>

namespace {
// Byte offsets of the UTF-16 units in a long-name entry. They lie in three runs of 5, 6 and 2
// units, because the attribute, type, checksum and cluster fields sit between them.
constexpr std::size_t kLongNameUnitOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
constexpr std::size_t kMaxChunkBytes = 100;

bool IsForbiddenNameByte(std::uint8_t b) {
    switch (b) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        return true;
    default:
        return false;
    }
}

constexpr std::uint8_t kLowerCaseBase = 0x08;
constexpr std::uint8_t kLowerCaseExtension = 0x10;

// Only A-Z: the flags were never defined for letters of the code page.
void LowerAscii(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
}  // namespace

void CFATDirEntry::Bind(platform::Bytes entry) {
    // Longer input is cut to one entry, since IsBound tests for exactly 32 bytes. Shorter input
    // unbinds the view, so nothing of the previous entry stays readable.
    m_entry = entry.size() >= kFatDirEntrySize ? platform::ByteReader(entry.first(kFatDirEntrySize))
                                                : platform::ByteReader();
}

bool CFATDirEntry::Rebind(platform::Bytes entry) {
    // The checks chosen with SetChecks stay in force from one entry to the next.
    Bind(entry);
    return IsValid(false);
}

std::uint32_t CFATDirEntry::GetStartCluster() const {
    // The cluster number is split: the high word is at byte 20, the low word at byte 26. High
    // 0x0001 and low 0x0002 give 0x00010002.
    return (std::uint32_t{m_entry.U16Or(20)} << 16) | m_entry.U16Or(26);
}

bool CFATDirEntry::NameEquals(std::string_view name8, std::string_view ext3) const {
    // The caller passes both parts padded with blanks to full length; these tests also keep the
    // comparisons below within the entry.
    if (!IsBound() || name8.size() != 8 || ext3.size() != 3) return false;
    auto b = m_entry.bytes();
    return std::equal(name8.begin(), name8.end(), b.begin(),
                      [](char c, std::uint8_t d) { return static_cast<std::uint8_t>(c) == d; }) &&
           std::equal(ext3.begin(), ext3.end(), b.begin() + 8,
                      [](char c, std::uint8_t d) { return static_cast<std::uint8_t>(c) == d; });
}

std::string CFATDirEntry::GetShortName(bool noDot) const {
    if (!IsBound()) return {};
    auto b = m_entry.bytes();
    std::string base(TrimBlanks(std::string_view(reinterpret_cast<const char*>(b.data()), 8)));
    std::string ext(TrimBlanks(std::string_view(reinterpret_cast<const char*>(b.data()) + 8, 3)));
    // This has to come before the code page conversion, which would turn the deletion mark into an
    // ordinary character of the name.
    if (!base.empty() && static_cast<std::uint8_t>(base[0]) == 0xE5) base[0] = '#';
    // A name in lower case that fits 8.3 gets no long name: the case lives in
    // two flags of byte 12 (base, extension). A volume label has none.
    const std::uint8_t caseFlags = m_entry.U8Or(12);
    if (!(GetAttributeByte() & 0x08)) {
        if (caseFlags & kLowerCaseBase) LowerAscii(base);
        if (caseFlags & kLowerCaseExtension) LowerAscii(ext);
    }
    // The raw bytes are code page 437, not UTF-8: convert them so that a name
    // with accented letters never becomes invalid text.
    base = Cp437ToUtf8(base);
    ext = Cp437ToUtf8(ext);
    if (ext.empty()) return base;
    return noDot ? base + ext : base + "." + ext;
}

bool CFATDirEntry::GetLongNameChunk(std::string& out) const {
    out.clear();
    if (!IsBound()) return false;
    std::array<char16_t, 13> units{};
    std::size_t n = 0;
    for (std::size_t off : kLongNameUnitOffsets) {
        char16_t u = m_entry.U16Or(off);
        // The NUL ends the name and the units behind it are padding. A piece that fills all 13
        // units has no NUL.
        if (u == 0) break;
        units[n++] = u;
    }
    out = platform::CutUtf8(platform::Utf16ToUtf8(std::u16string_view(units.data(), n)), kMaxChunkBytes);
    return !out.empty();
}

bool IsPlausibleDosDate(std::uint16_t date) {
    if (date == 0) return true;
    // A date packs the day in bits 0-4, the month in bits 5-8 and the year above: 0x5A21 gives day
    // 1 and month 1.
    unsigned month = (date >> 5) & 0x0F;
    unsigned day = date & 0x1F;
    return month >= 1 && month <= 12 && day != 0;
}

bool IsPlausibleDosTime(std::uint16_t time) {
    if (time == 0) return true;
    // The seconds field counts steps of two, so 29 stands for 58 s. The largest value accepted is
    // 0xBF7D, 23:59:58.
    return (time >> 11) < 24 && ((time >> 5) & 0x3F) < 60 && (time & 0x1F) < 30;
}

bool CFATDirEntry::IsValid(bool checkClusterAndSize) const {
    if (!IsBound()) return false;
    std::uint8_t attr = GetAttributeByte();
    // A long-name entry has name units where a short entry keeps its dates and size, so none of
    // the tests below can apply to it.
    if (attr == 0x0F) return true;
    if (checkClusterAndSize) {
        std::uint32_t size = GetFileSize();
        // A folder fails when its size and the high word of its cluster are both non-zero. A file
        // must have both a size and a start cluster or neither: 0 bytes at cluster 5 is refused.
        if (attr & 0x10) {
            if (size != 0 && m_entry.U16Or(20) != 0) return false;
        } else if ((size == 0) != (GetStartCluster() == 0)) {
            return false;
        }
    }
    const FatEntryChecks& checks = m_checks;
    if (checks.dates && !(IsPlausibleDosDate(GetCreationDate()) && IsPlausibleDosDate(GetLastWriteDate()) &&
                          IsPlausibleDosDate(GetLastAccessDate())))
        return false;
    if (checks.times && !(IsPlausibleDosTime(GetCreationTime()) && IsPlausibleDosTime(GetLastWriteTime())))
        return false;
    if (attr & 0x40) return false;
    // A plain volume label is accepted before the name rules, which would refuse a label that uses
    // a forbidden character.
    if (attr == 0x08) return true;
    return IsValidShortNameBytes(m_entry.bytes().first(11));
}

bool IsValidShortNameBytes(platform::Bytes name) {
    // Blanks are padding and may stand further on, but a name cannot begin with one.
    if (name.size() < 11 || name[0] == 0x20) return false;
    for (std::size_t i = 0; i < 11; ++i) {
        std::uint8_t b = name[i];
        // The second byte of a double-byte character may equal a forbidden one such as '|', so it
        // is not tested. The deletion mark 0xE5 also takes this branch, which lets deleted entries
        // pass.
        if (b >= 0x80) {
            ++i;  // lead byte: it and the next byte are passed over
            continue;
        }
        if (b <= 0x19 || IsForbiddenNameByte(b)) return false;
    }
    return true;
}

// Works byte by byte on UTF-8 text, because the bytes of a multi-byte character are all 0x80 or
// above and the forbidden ones are ASCII.
bool IsValidLongNameChar(char c) { return !IsForbiddenNameByte(static_cast<std::uint8_t>(c)); }

bool IsValidLongName(std::string_view text) {
    // all_of is true for an empty range, so empty text needs its own refusal.
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), IsValidLongNameChar);
}

bool IsDotEntry(const CFATDirEntry& e) { return e.IsDirectory() && e.NameEquals(".       ", "   "); }

bool IsDotDotEntry(const CFATDirEntry& e) { return e.IsDirectory() && e.NameEquals("..      ", "   "); }

bool IsFolderLink(const CFATDirEntry& e, std::uint32_t folderCluster, std::uint32_t parentCluster) {
    if (!e.IsDirectory() || e.IsLongName()) return false;
    const std::uint32_t cluster = e.GetStartCluster();
    if (e.NameEquals(".       ", "   ")) return cluster == folderCluster;
    // ".." names the root as cluster 0, whatever cluster the root starts at.
    if (e.NameEquals("..      ", "   ")) return cluster == 0 || cluster == parentCluster;
    return false;
}

bool IsAllZeroEntry(platform::Bytes entry) {
    return entry.size() >= 32 && std::all_of(entry.begin(), entry.begin() + 32, [](std::uint8_t b) { return b == 0; });
}

// Clusters are numbered from 2. The values from 0x0FFFFFF0 up are reserved or mark bad clusters
// and chain ends.
bool IsValidFAT32ClusterNumber(std::uint64_t n) { return n >= 2 && n <= 0x0FFFFFEF; }
