#include <gtest/gtest.h>

#include <string>

#include "carving/analysers/VideoAnalysers.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/video/ByteBuilder.h"
#include "tests/carving/video/SparseDevice.h"
#include "tests/carving/video/VideoCarve.h"

using qvtest::ByteBuilder;
using qvtest::CarveSample;

namespace {

// An "ftyp" box of 24 bytes with the given bytes 4 to 11.
ByteBuilder Ftyp(const std::string& typeAndBrand) {
    ByteBuilder b;
    b.BE(24, 4).Text(typeAndBrand).BE(0, 4).Text("isommp41");
    return b;
}

ByteBuilder& Box(ByteBuilder& b, const char* type, std::uint32_t size, std::uint8_t fill = 0xA5) {
    return b.BE(size, 4).Text(type).Fill(size - 8, fill);
}

ByteBuilder& LargeBox(ByteBuilder& b, const char* type, std::uint64_t size) {
    return b.BE(1, 4).Text(type).BE(size, 8).Fill(size - 16, 0xA5);
}

}  // namespace

// Bytes 4 to 11 decide which of the three analysers takes a file, and the
// active list tries 3GP, MOV, MP4 in that order.
TEST(Mp4FamilyMatch, BrandsPickAnalyserAndType) {
    struct Case {
        const char* bytes4to11;
        int gp3, mov, mp4;  // type each Match gives, -1: no match
    } cases[] = {
        {"ftypisom", -1, -1, 44}, {"ftypmp41", -1, -1, 44}, {"ftypmp42", -1, -1, 44}, {"FTYPISOM", -1, -1, 44},
        {"ftypM4A ", -1, -1, 45}, {"ftypm4a ", -1, -1, 45}, {"ftypM4V ", -1, -1, 46}, {"ftyp3gp4", 2, -1, -1},
        {"ftyp3g2a", 2, -1, -1},  {"ftypMMP4", 2, -1, -1},  {"ftyp3gp5", 2, 42, -1},  {"ftypqt  ", -1, 42, -1},
        {"ftypM4P ", -1, 42, -1}, {"FTYPqt  ", -1, -1, -1}, {"moovqt  ", -1, -1, -1},
    };
    for (const Case& c : cases) {
        ByteBuilder sample;
        sample.BE(24, 4).Text(c.bytes4to11).Fill(12);
        File3GPAnalyser gp3;
        FileMOVAnalyser mov;
        FileMP4Analyser mp4;
        const int want[] = {c.gp3, c.mov, c.mp4};
        IRawFileAnalyser* analysers[] = {&gp3, &mov, &mp4};
        for (int i = 0; i < 3; ++i) {
            const auto r = CarveSample(*analysers[i], sample);
            EXPECT_EQ(r.matched ? r.typeId : -1, want[i]) << c.bytes4to11 << " analyser " << i;
        }
    }
}

// The top-level box walk on samples followed by random bytes: the file ends
// after the last box of an accepted type whose size holds its own header.
TEST(Mp4BoxWalk, EndsAfterLastAcceptedTopLevelBox) {
    struct Case {
        const char* name;
        ByteBuilder sample;
        std::int64_t size;
    };
    auto make = [](auto build) {
        ByteBuilder b = Ftyp("ftypisom");
        build(b);
        return b;
    };
    Case cases[] = {
        {"ftyp moov mdat", make([](ByteBuilder& b) { Box(Box(b, "moov", 100), "mdat", 1000); }), 24 + 100 + 1000},
        {"meta ends the file", make([](ByteBuilder& b) { Box(Box(Box(b, "moov", 100), "meta", 50), "mdat", 80); }),
         24 + 100},
        {"type at byte 12", make([](ByteBuilder& b) { b.BE(40, 4).Text("xxxxxxxx").Text("MOOF").Fill(24); }), 24 + 40},
        {"64-bit mdat", make([](ByteBuilder& b) { LargeBox(Box(b, "free", 8), "mdat", 600); }), 24 + 8 + 600},
        {"64-bit size on moov", make([](ByteBuilder& b) { LargeBox(Box(b, "free", 8), "moov", 600); }), 24 + 8},
        {"zero-size box", make([](ByteBuilder& b) { Box(b, "moov", 64).BE(0, 4).Text("mdat").Fill(100); }), 24 + 64},
        {"size below its header", make([](ByteBuilder& b) { b.BE(4, 4).Text("free").Fill(100); }), 24},
        {"64-bit size of zero", make([](ByteBuilder& b) { b.BE(1, 4).Text("mdat").BE(0, 8).Fill(100); }), 24},
        {"64-bit size below its header", make([](ByteBuilder& b) { b.BE(1, 4).Text("mdat").BE(8, 8).Fill(100); }),
         24},
        {"size 2^31 and above", make([](ByteBuilder& b) { b.BE(0x80000000u, 4).Text("mdat").Fill(100); }), 24},
        {"501 boxes: cut after the 500th", make([](ByteBuilder& b) { for (int i = 0; i < 501; ++i) Box(b, "free", 8); }),
         24 + 500 * 8},
    };
    for (Case& c : cases) {
        FileMP4Analyser mp4;
        const auto r = CarveSample(mp4, c.sample);
        ASSERT_TRUE(r.matched) << c.name;
        EXPECT_EQ(r.typeId, 44) << c.name;
        EXPECT_EQ(r.size, c.size) << c.name;
    }
}

TEST(Mp4BoxWalk, FtypWithoutUsableSizeIsDropped) {
    for (std::uint32_t size : {0u, 1u, 7u, 0x80000000u}) {
        ByteBuilder b;
        b.BE(size, 4).Text("ftyp3gp4").Fill(500);
        File3GPAnalyser gp3;
        const auto r = CarveSample(gp3, b);
        ASSERT_TRUE(r.matched);
        EXPECT_EQ(r.size, 0) << size;
    }
}

// Sizes are 64-bit: a 5 GB "mdat" is walked over (the bytes after it read as
// zeros, a zero-size box that ends the walk); with the default limits the
// walked size is cut at the largest carved file.
TEST(Mp4BoxWalk, SixtyFourBitMdatOnLargeDevice) {
    ByteBuilder head = Ftyp("ftypmp42");
    head.BE(1, 4).Text("mdat").BE(5'000'000'000ull, 8);
    qvtest::SparseDevice device(head, 6'000'000'000ll / 512);
    {
        FileMP4Analyser mp4;
        qvtest::SetCarvedFileLimit(mp4, 8'000'000'000ll);
        EXPECT_EQ(qvtest::CarveOnDevice(mp4, device).size, 24 + 5'000'000'000ll);
    }
    FileMP4Analyser mp4;
    EXPECT_EQ(qvtest::CarveOnDevice(mp4, device).size, 200'000'000);
}

// A box that runs past the device's end ends the file at the device's end,
// never beyond it.
TEST(Mp4BoxWalk, BoxCutByDeviceEndEndsThere) {
    ByteBuilder b = Ftyp("ftypisom");
    Box(b, "moov", 100).BE(1'000'000, 4).Text("mdat").Fill(2000);
    b.PadTo(512);
    qvtest::CarveOptions options;
    options.after = std::vector<std::uint8_t>(1024, 0x11);  // two sectors after the sample, then the end
    FileMP4Analyser mp4;
    const auto r = CarveSample(mp4, b, options);
    EXPECT_EQ(r.size, static_cast<std::int64_t>(b.size() + 1024));
    EXPECT_TRUE(r.cut);  // not known whole

    // The same for a 64-bit size that would overflow the position.
    ByteBuilder huge = Ftyp("ftypisom");
    huge.BE(1, 4).Text("mdat").BE(0x7FFFFFFFFFFFFFF0ull, 8).Fill(100);
    const auto r2 = CarveSample(mp4, huge, options);
    EXPECT_EQ(r2.size, static_cast<std::int64_t>(512 + 1024));
    EXPECT_TRUE(r2.cut);
}

TEST(MovAtomWalk, AcceptsItsOwnAtomListExactly) {
    struct Case {
        const char* name;
        ByteBuilder sample;
        std::int64_t size;
    };
    auto make = [](auto build) {
        ByteBuilder b = Ftyp("ftypqt  ");
        build(b);
        return b;
    };
    Case cases[] = {
        {"top-level atoms", make([](ByteBuilder& b) {
             for (const char* t : {"wide", "moov", "trak", "mvhd", "udta", "meta", "mvex", "pnot", "free"}) Box(b, t, 16);
             Box(b, "mdat", 700);
         }),
         24 + 9 * 16 + 700},
        {"next atom of length 4", make([](ByteBuilder& b) { b.BE(4, 4).Text("moov").Fill(60); }), 24},
        {"zero-size atom", make([](ByteBuilder& b) { Box(b, "moov", 40).BE(0, 4).Text("mdat").Fill(60); }), 24 + 40},
        {"upper-case type", make([](ByteBuilder& b) { Box(Box(b, "moov", 40), "MDAT", 100); }), 24 + 40},
        {"moof is no MOV atom", make([](ByteBuilder& b) { Box(Box(b, "moov", 40), "moof", 100); }), 24 + 40},
        {"64-bit mdat", make([](ByteBuilder& b) { LargeBox(Box(b, "moov", 40), "mdat", 1000); }), 24 + 40 + 1000},
        {"64-bit size below its header",
         make([](ByteBuilder& b) { Box(b, "moov", 40).BE(1, 4).Text("mdat").BE(15, 8).Fill(60); }), 24 + 40},
    };
    for (Case& c : cases) {
        FileMOVAnalyser mov;
        const auto r = CarveSample(mov, c.sample);
        ASSERT_TRUE(r.matched) << c.name;
        EXPECT_EQ(r.typeId, 42) << c.name;
        EXPECT_EQ(r.size, c.size) << c.name;
    }
}
