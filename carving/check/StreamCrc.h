// The CRC-32 (zlib's) of a run of a checked file's bytes, read a window at
// a time; and a compare of bytes with a text's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "carving/check/CheckedBytes.h"

// The CRC-32 of `length` bytes from `offset` on, carried on from `crc`;
// nothing when a byte could not be read (the fault is kept).
std::optional<std::uint32_t> StreamCrc(CheckedBytes& bytes, std::int64_t offset, std::uint64_t length,
                                       std::uint32_t crc = 0);

// Whether `bytes` start with `text`'s bytes.
bool HasBytes(platform::Bytes bytes, std::string_view text);
