/*
 * Tests integer reads at byte offsets, where a field that does not fit whole gives no value, and a
 * writer whose output the same reader decodes.
 */
#include "platform/os/ByteReader.h"

#include <gtest/gtest.h>

#include <limits>

using platform::ByteReader;

TEST(ByteReader, ReadsLittleEndianInsideAndRefusesOutside) {
    const std::uint8_t raw[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF};
    ByteReader r(raw, sizeof raw);
    EXPECT_EQ(*r.U16(0), 0x0201);
    EXPECT_EQ(*r.U32(1), 0x05040302u);
    EXPECT_EQ(*r.U64(1), 0xFF08070605040302ull);
    EXPECT_EQ(*r.I8(8), -1);
    EXPECT_EQ(*r.BE16(0), 0x0102);
    EXPECT_FALSE(r.U16(8).has_value());
    EXPECT_FALSE(r.U64(2).has_value());
    EXPECT_FALSE(r.U8(std::numeric_limits<std::size_t>::max()).has_value());
    // 4 plus the largest size_t wraps to 3, so a check on the plain sum would accept this span.
    EXPECT_FALSE(r.Span(4, std::numeric_limits<std::size_t>::max()).has_value());
    EXPECT_EQ(r.U32Or(7, 42), 42u);
}

TEST(ByteReader, SubViewIsBoundedByItsOwnLength) {
    const std::uint8_t raw[] = {1, 2, 3, 4, 5, 6};
    auto sub = ByteReader(raw, sizeof raw).Sub(2, 3);
    ASSERT_TRUE(sub);
    EXPECT_EQ(*sub->U16(0), 0x0403);
    // The parent has bytes at 4 and 5, but 2 + 2 exceeds the view's 3.
    EXPECT_FALSE(sub->U16(2).has_value());
    EXPECT_FALSE(ByteReader(raw, sizeof raw).Sub(5, 2).has_value());
}

TEST(ByteWriter, WritesFieldsThatReadBack) {
    platform::ByteWriter w;
    w.U8(0xAB);
    w.U16(0x1234);
    w.U32(0xDEADBEEF);
    w.U64(0x0102030405060708ull);
    // The U32 starts at 1 + 2 = 3; patching overwrites it in place, so the size stays 15.
    w.PatchU32(3, 0xCAFEBABE);
    ByteReader r(w.data().data(), w.size());
    EXPECT_EQ(w.size(), 15u);
    EXPECT_EQ(*r.U8(0), 0xAB);
    EXPECT_EQ(*r.U16(1), 0x1234);
    EXPECT_EQ(*r.U32(3), 0xCAFEBABEu);
    EXPECT_EQ(*r.U64(7), 0x0102030405060708ull);
}
