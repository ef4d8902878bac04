// A read-only view of one 32-byte FAT directory entry (short or long-name) with
// the plausibility rules every FAT search applies to it.
#pragma once

#include "fs/fat/FatEntryChecks.h"
#include "platform/os/ByteReader.h"

#include <cstdint>
#include <string>
#include <string_view>

class CFATDirEntry {
public:
    CFATDirEntry() = default;
    // Binds the entry bytes (not copied). Fewer than 32 bytes make an empty
    // view: every test on it fails and every field reads 0.
    explicit CFATDirEntry(platform::Bytes entry) { Bind(entry); }

    // Binds the next entry; answers IsValid(false) for it.
    bool Rebind(platform::Bytes entry);

    bool IsBound() const { return m_entry.size() == 32; }
    bool IsDeleted() const { return m_entry.U8Or(0) == 0xE5; }
    bool IsFreeSlot() const { return IsBound() && m_entry.U8Or(0) == 0; }
    bool IsLongName() const { return IsBound() && GetAttributeByte() == 0x0F; }
    bool IsVolumeLabel() const { return IsBound() && GetAttributeByte() == 0x08; }
    bool IsDirectory() const { return (GetAttributeByte() & 0x10) != 0; }

    std::uint8_t GetAttributeByte() const { return m_entry.U8Or(11); }
    std::uint32_t GetStartCluster() const;
    std::uint32_t GetFileSize() const { return m_entry.U32Or(28); }
    std::uint16_t GetCreationTime() const { return m_entry.U16Or(14); }
    // Hundredths of a second past the creation time's 2-s step (0..199).
    std::uint8_t GetCreationHundredths() const { return m_entry.U8Or(13); }
    std::uint16_t GetCreationDate() const { return m_entry.U16Or(16); }
    std::uint16_t GetLastAccessDate() const { return m_entry.U16Or(18); }
    std::uint16_t GetLastWriteTime() const { return m_entry.U16Or(22); }
    std::uint16_t GetLastWriteDate() const { return m_entry.U16Or(24); }
    platform::Bytes GetBytes() const { return m_entry.bytes(); }

    // Byte-exact comparison with an 8-byte name and a 3-byte extension.
    bool NameEquals(std::string_view name8, std::string_view ext3) const;
    // The 8.3 name: trailing blanks cut, a leading 0xE5 shown as '#', base and
    // extension in lower case where byte 12 says so (not for a volume label),
    // bytes of code page 437 as UTF-8, the extension joined with '.' unless
    // noDot is set.
    std::string GetShortName(bool noDot) const;
    // The 13 name units of a long-name entry up to the first NUL, as text of at
    // most 100 bytes; false when that gives nothing.
    bool GetLongNameChunk(std::string& out) const;

    bool IsValid(bool checkClusterAndSize) const;
    // The optional date and time checks IsValid applies (both by default).
    void SetChecks(FatEntryChecks checks) { m_checks = checks; }

private:
    void Bind(platform::Bytes entry);

    platform::ByteReader m_entry;
    FatEntryChecks m_checks;
};

bool IsDotEntry(const CFATDirEntry& entry);
bool IsDotDotEntry(const CFATDirEntry& entry);
// A folder link: a folder entry "." naming `folderCluster` (the folder it
// stands in) or ".." naming `parentCluster` or the root (cluster 0).
bool IsFolderLink(const CFATDirEntry& entry, std::uint32_t folderCluster, std::uint32_t parentCluster);
bool IsAllZeroEntry(platform::Bytes entry32);
bool IsValidShortNameBytes(platform::Bytes name11);
bool IsValidLongNameChar(char c);
bool IsValidLongName(std::string_view text);
bool IsValidFAT32ClusterNumber(std::uint64_t n);

// A DOS date is plausible when 0, or month 1..12 and day non-zero (year free);
// a DOS time when 0, or hours < 24, minutes < 60, two-second count < 30.
bool IsPlausibleDosDate(std::uint16_t date);
bool IsPlausibleDosTime(std::uint16_t time);
