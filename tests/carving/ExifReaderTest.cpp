/*
 * Feeds Exif blocks built in memory to ParseExifBlock and checks the texts it returns or the error
 * it gives. The tests make TIFF data, wrap it with ExifBlock and hand it to Parse, which flattens
 * the outcome into one struct. Several then damage one thing at a time: a header byte, an entry's
 * format, count or value, or the block's length. A failed parse returns no texts at all, so those
 * tests look at the error or the result instead.
 */
#include <gtest/gtest.h>

#include "carving/analysers/photo/ExifReader.h"
#include "tests/carving/PhotoSamples.h"

using qvtest::Bytes;

namespace {

struct Parsed {
    int result = 0;
    ExifInfo info;
    std::string error;
};

// A zero `app1Length` stands for an honest one: the block's size plus 2, because the length field
// of a JPEG APP1 segment counts its own two bytes. Tests of a wrong length pass their own value.
// When the parse fails, `info` keeps its defaults.
Parsed Parse(const Bytes& block, std::uint32_t app1Length = 0) {
    Parsed p;
    const auto info = ParseExifBlock(block, app1Length ? app1Length : static_cast<std::uint32_t>(block.size() + 2), &p.error);
    p.result = info ? 1 : 0;
    if (info) p.info = *info;
    return p;
}

Bytes Camera(bool big) { return qvtest::CameraTiff(big, "Canon", "Canon EOS 350D DIGITAL", "2005:08:03 18:59:18"); }

}  // namespace

TEST(ExifReader, EitherByteOrderGivesTheSameTexts) {
    for (bool big : {false, true}) {
        const Parsed p = Parse(qvtest::ExifBlock(Camera(big)));
        EXPECT_EQ(p.result, 1) << big << p.error;
        EXPECT_EQ(p.info.cameraMake, "Canon");
        EXPECT_EQ(p.info.cameraModel, "Canon EOS 350D DIGITAL");
        EXPECT_EQ(p.info.dateTimeOriginal, "2005:08:03 18:59:18");
    }
}

// The good header is little-endian, so a change at byte 4 sets the low byte of the first
// directory's offset, normally 8. Offsets 7 and 20 are refused, while 12 is let through without
// moving the read, which is why the make is still found.
TEST(ExifReader, HeaderChecks) {
    const Bytes good = Camera(false);
    struct Case {
        const char* what;
        std::size_t at;  // byte of the TIFF header changed
        std::uint8_t value;
        int result;
        const char* error;
    } cases[] = {
        {"byte order", 0, 'X', 0, "Invalid Exif alignment marker."},
        {"magic", 2, 43, 0, "Invalid Exif start (1)"},
        {"first offset 20", 4, 20, 0, "Suspicious offset of first IFD value"},
        {"first offset 7", 4, 7, 0, "Suspicious offset of first IFD value"},
        {"first offset 12 still reads at 8", 4, 12, 1, ""},
    };
    for (const Case& c : cases) {
        Bytes tiff = good;
        tiff[c.at] = c.value;
        const Parsed p = Parse(qvtest::ExifBlock(tiff));
        EXPECT_EQ(p.result, c.result) << c.what;
        if (!c.result) {
            EXPECT_EQ(p.error, c.error) << c.what;
        } else {
            EXPECT_EQ(p.info.cameraMake, "Canon") << c.what;
        }
    }
    Bytes wrongHeader = qvtest::ExifBlock(good);
    wrongHeader[4] = 1;
    EXPECT_EQ(Parse(wrongHeader).error, "Incorrect Exif header");
}

// The make entry in front is sound, yet the whole parse fails on the model entry. Formats 0 and 13
// lie just outside the TIFF range of 1 to 12. In 32 bits 0xFFFFFFF0 + 0x20 comes to 0x10, and
// 0x20000000 values of 8 bytes come to 0, so a narrow sum would take both for small.
TEST(ExifReader, EntriesPointingOutsideTheBlockFailTheParse) {
    struct Case {
        const char* what;
        std::uint16_t format;
        std::uint32_t count;
        std::uint32_t value;
        const char* error;
    } cases[] = {
        {"format 0", 0, 1, 0, "Illegal format code in EXIF dir"},
        {"format 13", 13, 1, 0, "Illegal format code in EXIF dir"},
        {"model past the end", 2, 40, 60, "Illegal pointer offset value in EXIF."},
        // offset + count wraps in 32 bits to a small number
        {"model offset wrapping", 2, 0x20, 0xFFFFFFF0u, "Illegal pointer offset value in EXIF."},
        // 0x40000000 RATIONALs: the byte count wraps to 0 in 32 bits
        {"byte count wrapping", 5, 0x20000000u, 8, "Illegal pointer offset value in EXIF."},
    };
    for (const Case& c : cases) {
        qvtest::TiffEntry model;
        model.tag = 272;
        model.format = c.format;
        model.count = c.count;
        model.value = c.value;
        const Bytes tiff = qvtest::BuildTiff(false, {{{qvtest::TextEntry(271, "NIKON"), model}}});
        const Parsed p = Parse(qvtest::ExifBlock(tiff));
        EXPECT_EQ(p.result, 0) << c.what;
        EXPECT_EQ(p.error, c.error) << c.what;
    }
}

TEST(ExifReader, BlockCutShortIsReadOnlyAsFarAsItGoes) {
    const Bytes block = qvtest::ExifBlock(Camera(false));
    // The length field claims more than is held: the parse must not read past it.
    const Bytes cut(block.begin(), block.begin() + 40);
    const Parsed p = Parse(cut, 4000);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.error, "Illegally sized directory");
    // The length field claims less: the directories past it are not read.
    EXPECT_EQ(Parse(block, 20).result, 0);
}

// Directories link by their index in the list, and the number after a list is the directory that
// follows it. Both texts must still come out although the links form circles; a reader that
// followed every link would never return.
TEST(ExifReader, LinksBackToAVisitedDirectoryDoNotLoop) {
    using qvtest::LinkEntry;
    using qvtest::TextEntry;
    // ifd0 -> exif -> ifd0 (sub-directory), exif -> interop -> exif, ifd0 next -> ifd0.
    const Bytes tiff = qvtest::BuildTiff(
        false, {{{TextEntry(272, "Model"), LinkEntry(34665, 1)}, 0},
                {{TextEntry(36867, "2001:01:01 00:00:00"), LinkEntry(34665, 0), LinkEntry(40965, 2)}},
                {{LinkEntry(34665, 1), LinkEntry(40965, 2)}, 1}});
    const Parsed p = Parse(qvtest::ExifBlock(tiff));
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.info.cameraModel, "Model");
    EXPECT_EQ(p.info.dateTimeOriginal, "2001:01:01 00:00:00");
}

// The make is cut to 31 characters, the model to 39 and the date to 19. A camera name is the model
// with `:` and `/` turned into `_` and the blank at its end removed; a model of `<unknown>` leaves
// the make to be used.
TEST(ExifReader, TextsAreCutToTheirFieldsAndNamesPreferTheModel) {
    const std::string longModel(60, 'M');
    Parsed p = Parse(qvtest::ExifBlock(qvtest::CameraTiff(false, std::string(50, 'K'), longModel, "2001:01:01 00:00:00 extra")));
    EXPECT_EQ(p.info.cameraMake.size(), 31u);
    EXPECT_EQ(p.info.cameraModel.size(), 39u);
    EXPECT_EQ(p.info.dateTimeOriginal, "2001:01:01 00:00:00");
    EXPECT_EQ(CameraNameFromExif({"Maker", "Model: X/1 ", ""}), "Model_ X_1");
    EXPECT_EQ(CameraNameFromExif({"Maker", "<unknown>", ""}), "Maker");
}
