/*
 * Converts the file header between its fields and its 132 stored bytes, and computes its check
 * over those bytes, not over the struct in memory.
 */
#include "engine/rsf/RsfFormat.h"

#include "engine/rsf/Crc16.h"
#include "platform/os/ByteReader.h"

#include <algorithm>

std::array<std::uint8_t, kRsfHeaderSize> RsfFileHeader::Encode() const {
    platform::ByteWriter w;
    w.Raw(magic.data(), magic.size());
    w.U32(tag);
    w.U32(check);
    w.U32(version);
    w.U32(nameLength);
    w.Raw(name.data(), name.size());
    std::array<std::uint8_t, kRsfHeaderSize> out{};
    std::copy(w.data().begin(), w.data().end(), out.begin());
    return out;
}

// Encode copies all the writer's bytes into an array of this size without a bound, so a new field
// must fail here first.
static_assert(16 + 4 * 4 + kRsfMaxNameLength == kRsfHeaderSize);

RsfFileHeader RsfFileHeader::Decode(std::span<const std::uint8_t, kRsfHeaderSize> bytes) {
    platform::ByteReader r(bytes);
    RsfFileHeader h;
    r.Copy(0, h.magic.data(), h.magic.size());
    h.tag = r.U32Or(16);
    h.check = r.U32Or(20);
    h.version = r.U32Or(24);
    h.nameLength = r.U32Or(28);
    r.Copy(32, h.name.data(), h.name.size());
    return h;
}

std::uint16_t RsfHeaderCheck(const RsfFileHeader& header) {
    // With the check zeroed in a copy, the result is the same whether or not the header already
    // carries one, so it serves both filling in and verifying.
    RsfFileHeader h = header;
    h.tag = kRsfHeaderTag;
    h.check = 0;
    auto bytes = h.Encode();
    return Crc16(bytes.data(), bytes.size(), 0x8005);
}
