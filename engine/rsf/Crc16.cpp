/*
 * Folds input into the CRC a whole byte at a time, using a 256-entry table of remainders in place
 * of eight single-bit steps per byte.
 */
#include "engine/rsf/Crc16.h"

Crc16Table BuildCrc16Table(std::uint16_t polynomial) {
    Crc16Table table{};
    for (unsigned i = 0; i < 256; ++i) {
        // Under polynomial 0x8005, entry 1 starts as 0x0100, is 0x8000 after seven shifts, and the
        // eighth pushes that bit out and leaves 0x8005.
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ polynomial)
                                 : static_cast<std::uint16_t>(crc << 1);
        table[i] = crc;
    }
    return table;
}

std::uint16_t Crc16(const void* data, std::size_t length, std::uint16_t polynomial) {
    // The header check always uses one polynomial; keep its table once.
    static const std::uint16_t cachedPolynomial = 0x8005;
    static const Crc16Table cached = BuildCrc16Table(cachedPolynomial);
    Crc16Table other;
    const Crc16Table* table = &cached;
    if (polynomial != cachedPolynomial) {
        // Built anew on each such call, so many short runs with another polynomial cost far more
        // than with 0x8005.
        other = BuildCrc16Table(polynomial);
        table = &other;
    }
    auto p = static_cast<const std::uint8_t*>(data);
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ (*table)[((crc >> 8) ^ p[i]) & 0xFF]);
    return crc;
}
