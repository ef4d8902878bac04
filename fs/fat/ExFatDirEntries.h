// Plausibility tests of the exFAT directory entries, the entry-set checksum,
// exFAT timestamps and the volume-label walk over root-directory entries.
#pragma once

#include "platform/os/ByteReader.h"

#include <array>
#include <cstdint>
#include <string>

// Whether a character below 0x100 may stand in an exFAT name or label.
bool ExFatNameCharAllowed(std::uint32_t c);

bool IsZeroBytes(platform::Bytes bytes);
bool IsValidExFatTimestamp(std::uint32_t timestamp);
// DOS date in the high half, DOS time in the low half, without time-zone
// shift; 0 for a value that is no real date and time.
std::uint64_t ExFatTimestampToFileTime(std::uint32_t timestamp);

// Each test takes the 32 entry bytes; fewer bytes never pass.
bool IsValidFileEntry(platform::Bytes entry);
bool IsValidNameEntry(platform::Bytes entry);
// A name entry's shape: no flags and a first character; its characters may
// be ones the format forbids (a '/', say), which IsValidNameEntry refuses.
bool IsNameShapedEntry(platform::Bytes entry);
// A name entry (in use or not) of that shape holding such a character.
bool NameEntryHoldsForbiddenCharacter(platform::Bytes entry);
bool IsValidLabelEntry(platform::Bytes entry);
// s: bytes-per-sector shift, c: sectors-per-cluster shift, N: device sectors.
// The stream entry's reserved fields are not tested (see StreamReservedFieldsSet).
bool IsValidStreamEntry(platform::Bytes entry, std::uint32_t s, std::uint32_t c, std::uint64_t N);
// The same test, telling an entry that fails only because its lengths run
// past the device (or past the cluster numbers) from one that fails otherwise.
enum class ExFatStreamCheck { kValid, kLongerThanDevice, kInvalid };
ExFatStreamCheck CheckStreamEntry(platform::Bytes entry, std::uint32_t s, std::uint32_t c, std::uint64_t N);
// A stream entry (in use or not) with a non-zero reserved field.
bool StreamReservedFieldsSet(platform::Bytes entry);
bool IsValidBitmapEntry(platform::Bytes entry, std::uint32_t s, std::uint32_t c, std::uint64_t N);
bool IsValidUpcaseEntry(platform::Bytes entry, std::uint32_t s, std::uint32_t c, std::uint64_t N);

// The entry-set checksum over `length` bytes from the file entry, skipping the
// SetChecksum field; a deleted set (first byte 0x05) also matches the sum it
// had while in use.
std::uint16_t ExFatEntrySetChecksum(platform::Bytes set, std::size_t length);
bool ExFatEntrySetChecksumMatches(platform::Bytes set, std::size_t length, std::uint16_t stored);

// UTF-16 units to 8-bit text of at most outSize - 1 bytes (cut at a character
// boundary); "_" for what has no form. False when nothing was produced.
bool WideToAnsiUnderscore(const char16_t* units, std::size_t count, std::string& out, std::size_t outSize);

// Walks the entries until the length is used up or one fails its test; an
// in-use label that passes is copied into `label` (NUL-terminated after
// CharacterCount units). True when the walk ended early.
bool ScanExFatRootEntriesForLabel(platform::Bytes entries, std::size_t length, std::array<char16_t, 12>& label,
                                  std::uint32_t s, std::uint32_t c, std::uint64_t N);
