// The raw backup form of an encrypted (EFS) file: a file header with the
// file's EFS metadata stream, then its encrypted data in blocks of up to
// 64 KiB, each behind a block header. This is the form a system holding the
// key imports to make the file again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/writer/OutputFile.h"

namespace ntfs {

inline constexpr std::size_t kEfsRawHeaderSize = 66;
inline constexpr std::size_t kEfsDataStreamHeaderSize = 42;
inline constexpr std::size_t kEfsBlockHeaderSize = 512;
inline constexpr std::size_t kEfsBlockData = 65536;

// File header plus the header of the metadata stream that follows it; the
// field at offset 50 is metadataLength + 16.
std::array<std::uint8_t, kEfsRawHeaderSize> MakeEfsRawHeader(std::uint32_t metadataLength);
// Header of the "::$DATA" stream.
std::array<std::uint8_t, kEfsDataStreamHeaderSize> MakeEfsDataStreamHeader();
// Header of one data block of `dataBytes` bytes, of which `validBytes` belong to the file.
std::array<std::uint8_t, kEfsBlockHeaderSize> MakeEfsBlockHeader(std::uint32_t dataBytes, std::uint16_t blockNumber,
                                                                 std::uint32_t validBytes);

enum class EfsRawOutcome { Done, Failed, Cancelled };

// Turns the gathered form (raw header, metadata, then the encrypted data) in
// `gathered` into the raw backup file: created exclusively at rawPath, header
// and metadata copied, then the data stream header and the data in blocks.
// `fileSize` is the file's true size (the last block's valid bytes stop
// there). `keepGoing` is asked after each block; false cancels, and the raw
// file is removed again. On Failed nothing was made at rawPath.
EfsRawOutcome WriteEfsRawBackup(const writer::OutputFile& gathered, std::int64_t fileSize, writer::OutputFile& raw,
                                const std::string& rawPath, const std::function<bool()>& keepGoing);

}  // namespace ntfs
