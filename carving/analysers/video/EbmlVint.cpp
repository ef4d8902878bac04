/*
 * Decodes one EBML integer: counts the first byte's leading zeros, reads one byte more than that
 * count and masks off the marker bit.
 */
#include "carving/analysers/video/EbmlVint.h"

#include <bit>

#include "carving/analysers/video/VideoBytes.h"

std::optional<EbmlVint> ReadEbmlVint(SectorView bytes, std::size_t offset) {
    if (offset >= bytes.size() || bytes[offset] == 0) return std::nullopt;
    const auto length = static_cast<std::uint32_t>(std::countl_zero(bytes[offset]) + 1);
    const auto raw = video::ReadBE(bytes, offset, length);
    if (!raw) return std::nullopt;
    const unsigned valueBits = 7 * length;
    // Bytes 0x40 0x02 give length 2, mask 0x3FFF and value 2.
    const std::uint64_t mask = valueBits >= 64 ? ~0ull : (1ull << valueBits) - 1;
    EbmlVint v;
    v.length = length;
    v.value = *raw & mask;
    v.unknown = v.value == mask;
    return v;
}
