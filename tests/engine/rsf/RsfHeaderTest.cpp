// The header check and the header codec of the scan-result file.
#include <gtest/gtest.h>

#include "engine/rsf/Crc16.h"
#include "engine/rsf/RsfFormat.h"

#include <cstring>

namespace {

TEST(RsfHeaderCheck, Crc16ReproducesThePublishedCheckValue) {
    // CRC-16/UMTS (a.k.a. BUYPASS) over the ASCII digits 1 to 9.
    const char* digits = "123456789";
    EXPECT_EQ(Crc16(digits, std::strlen(digits), 0x8005), 0xFEE8);
    // A polynomial other than the cached one builds its own table.
    EXPECT_EQ(Crc16(digits, std::strlen(digits), 0x1021), 0x31C3);  // CRC-16/XMODEM
    EXPECT_EQ(Crc16(digits, 0, 0x8005), 0);
}

TEST(RsfHeaderCodec, FieldsLandAtTheirOffsetsAndDecodeBack) {
    RsfFileHeader h;
    h.tag = 8000;
    h.check = 0x1234;
    h.version = 3;
    h.nameLength = 5;
    std::memcpy(h.name.data(), "scan", 5);
    auto bytes = h.Encode();
    const std::uint8_t magic[16] = {0xEA, 0xF4, 0xB3, 0x1B, 0x05, 0x43, 0xB6, 0x4A,
                                    0xB4, 0xB8, 0x24, 0x4A, 0x33, 0xD9, 0x13, 0xBB};
    EXPECT_EQ(std::memcmp(bytes.data(), magic, 16), 0);
    EXPECT_EQ(bytes[16] | bytes[17] << 8, 8000);
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 0x1234);
    EXPECT_EQ(bytes[24], 3);
    EXPECT_EQ(bytes[28], 5);
    EXPECT_EQ(std::memcmp(bytes.data() + 32, "scan", 5), 0);
    auto back = RsfFileHeader::Decode(bytes);
    EXPECT_EQ(back.Encode(), bytes);
}

TEST(RsfHeaderCheck, CheckIgnoresTheStoredCheckAndTag) {
    RsfFileHeader a;
    a.version = 1;
    RsfFileHeader b = a;
    b.check = 0xFFFF;
    b.tag = 12;
    EXPECT_EQ(RsfHeaderCheck(a), RsfHeaderCheck(b));
    b.version = 2;
    EXPECT_NE(RsfHeaderCheck(a), RsfHeaderCheck(b));
}

}  // namespace
