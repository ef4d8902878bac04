// Little-endian field reads and writes on the scan-result stream, shared by
// every saved record (nodes, properties, run lists).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/IRSData.h"

template <typename T>
void WriteStreamLE(IRSData& stream, T value) {
    static_assert(std::is_integral_v<T>);
    std::uint8_t b[sizeof(T)];
    auto u = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
    stream.Write(b, sizeof(T));
}

template <typename T>
T ReadStreamLE(IRSData& stream) {
    static_assert(std::is_integral_v<T>);
    std::uint8_t b[sizeof(T)] = {};
    stream.Read(b, sizeof(T));
    std::make_unsigned_t<T> u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        u |= static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(b[i]) << (8 * i));
    return static_cast<T>(u);
}

inline std::int32_t ReadStreamInt32(IRSData& stream) { return ReadStreamLE<std::int32_t>(stream); }
inline void WriteStreamInt32(std::int32_t value, IRSData& stream) { WriteStreamLE(stream, value); }

// Reads a stored length-prefixed byte field of `count` bytes. A count above
// `limit` is a malformed record and raises CRSException(kRSBadData) before
// anything is allocated; the bytes are read in bounded pieces, so memory only
// grows with data that is really there.
std::vector<std::uint8_t> ReadStreamBytes(IRSData& stream, std::uint64_t count, std::uint64_t limit);

// Raises CRSException(kRSBadData) unless 0 <= value <= limit; returns value.
std::uint32_t CheckStoredLength(std::int64_t value, std::uint32_t limit);
