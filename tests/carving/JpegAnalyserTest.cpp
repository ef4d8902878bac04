#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "carving/analysers/PhotoAnalysers.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/PhotoSamples.h"
#include "tests/support/ContentSamples.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

using qvtest::Bytes;
using qvtest::CarveSample;

TEST(JpegAnalyser, CameraJpegsCarveToTheirSizeAndCameraNames) {
    const auto dir = qvtest::SharedFixtures() / "exiftool-samples";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared fixtures at " << dir;
    struct Case {
        const char* file;
        const char* text1;
        const char* text2;
    } cases[] = {
        {"Canon.jpg", "Canon EOS DIGITAL REBEL", "2003:12:04 06:46:52"},
        {"Nikon.jpg", "E775", "2001:08:01 12:57:23"},
        {"NikonD70.jpg", "NIKON D70", "2005:01:14 08:57:59"},
        {"Sony.jpg", "DSC-F828", "2003:12:18 13:51:33"},
        {"Pentax.jpg", "PENTAX K10D", "2008:03:02 12:01:23"},
        {"Olympus.jpg", "C2000Z", "1999:12:06 16:38:40"},
    };
    for (const Case& c : cases) {
        const Bytes sample = qvtest::ReadFileBytes(dir / c.file);
        ASSERT_FALSE(sample.empty()) << c.file;
        FileJPGAnalyser analyser;
        const auto r = CarveSample(analyser, sample);
        EXPECT_TRUE(r.matched) << c.file;
        EXPECT_EQ(r.typeId, 35) << c.file;
        EXPECT_EQ(r.size, static_cast<std::int64_t>(sample.size())) << c.file;
        EXPECT_EQ(r.text1, c.text1) << c.file;
        EXPECT_EQ(r.text2, c.text2) << c.file;
    }
}

TEST(JpegAnalyser, EndOfImageWhereverItFallsInTheLastSector) {
    qvtest::JpegShape shape;
    shape.exif = qvtest::ExifBlock(qvtest::CameraTiff(false, "Canon", "Canon EOS 40D", "2008:01:02 03:04:05"));
    const Bytes base = qvtest::BuildJpeg(shape);
    // The same picture with its scan grown so the end marker falls where wanted.
    const auto withScanEndingAt = [&](std::size_t end) {
        qvtest::JpegShape s = shape;
        s.scanBytes += end - base.size();
        return qvtest::BuildJpeg(s);
    };
    const Bytes atSectorEnd = withScanEndingAt(3 * 512);
    ASSERT_EQ(atSectorEnd.size(), 3u * 512);
    FileJPGAnalyser analyser;
    // Random bytes behind it: only the last two bytes of the sector show the end.
    EXPECT_EQ(CarveSample(analyser, atSectorEnd).size, 3 * 512);

    const Bytes inside = withScanEndingAt(2 * 512 + 100);
    const auto r = CarveSample(analyser, inside);
    EXPECT_EQ(r.size, 2 * 512 + 100);
    EXPECT_EQ(r.text1, "Canon EOS 40D");
    EXPECT_EQ(r.text2, "2008:01:02 03:04:05");

    // FF last in one sector, D9 first in the next, that one zero after it.
    const Bytes split = withScanEndingAt(2 * 512 + 1);
    ASSERT_EQ(split[2 * 512 - 1], 0xFF);
    EXPECT_EQ(CarveSample(analyser, split).size, 2 * 512 + 1);
}

// A photo followed by old data in the rest of its sector and on (a sound
// file's samples: no FF D8 at a sector's start), or by zeros: it ends at its
// end marker, the bytes after it left to the search, and is known whole.
TEST(JpegAnalyser, EndsAtItsEndMarkerWhateverFollowsInItsSector) {
    const Bytes photo = qvtest::MakeJpegSample(320, 240, false);
    ASSERT_NE(photo.size() % 512, 0u);
    Bytes sound(300000);
    std::uint32_t x = 12345;
    for (auto& b : sound) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(0x40 + (x >> 16) % 0x80);  // never FF: no marker in it
    }
    for (const bool zeros : {false, true}) {
        SCOPED_TRACE(zeros ? "zeros after it" : "old sound data after it");
        Bytes sample = photo;
        if (!zeros) sample.insert(sample.end(), sound.begin(), sound.end());
        qvtest::CarveOptions options;
        options.after = zeros ? Bytes(300000, 0) : sound;
        FileJPGAnalyser analyser;
        const auto r = CarveSample(analyser, sample, options);
        EXPECT_TRUE(r.matched);
        EXPECT_EQ(r.size, static_cast<std::int64_t>(photo.size()));
        EXPECT_FALSE(r.cut);
    }
}

// The end-of-image search over coded data that holds FF bytes: stuffed FF
// 00, restart markers and fill bytes are passed over, the first FF D9 after
// the start of scan ends the photo wherever it falls (an FF run before it,
// either side of a sector end), an FF D9 in a header does not, and a start
// of image at a sector's start ends the search with the photo cut there.
TEST(JpegAnalyser, EndMarkerSearchOverCodedDataWithFFBytes) {
    qvtest::JpegShape shape;
    shape.width = 640;
    shape.height = 480;
    const Bytes base = qvtest::BuildJpeg(shape);
    shape.scanBytes += 6 * 512 + 100 - base.size();
    const Bytes photo = qvtest::BuildJpeg(shape);
    ASSERT_EQ(photo.size(), 6u * 512 + 100);
    const std::size_t scanStart = photo.size() - 2 - shape.scanBytes;
    const auto whole = static_cast<std::int64_t>(photo.size());
    const auto put = [](Bytes& b, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::int64_t size;
        bool cut;
    };
    const Case cases[] = {
        {"stuffed FF 00 all through the scan",
         [&](Bytes& b) {
             for (std::size_t at = scanStart + 3; at + 4 < b.size(); at += 37) put(b, at, {0xFF, 0x00});
         },
         whole, false},
        {"restart markers",
         [&](Bytes& b) {
             std::uint8_t n = 0;
             for (std::size_t at = scanStart + 5; at + 4 < b.size(); at += 211) put(b, at, {0xFF, std::uint8_t(0xD0 + n++ % 8)});
         },
         whole, false},
        {"fill FF bytes before the end marker", [&](Bytes& b) { put(b, b.size() - 5, {0xFF, 0xFF, 0xFF}); }, whole,
         false},
        {"FF ending a sector, 00 first in the next", [&](Bytes& b) { put(b, 3 * 512 - 1, {0xFF, 0x00}); }, whole,
         false},
        {"FF 00 D9", [&](Bytes& b) { put(b, 2 * 512 + 40, {0xFF, 0x00, 0xD9}); }, whole, false},
        {"FF D8 FF inside a sector of the scan", [&](Bytes& b) { put(b, 3 * 512 + 10, {0xFF, 0xD8, 0xFF}); }, whole,
         false},
        {"FF D9 in the table segment before the scan", [&](Bytes& b) { put(b, scanStart - 20, {0xFF, 0xD9}); },
         whole, false},
        {"FF D9 right at the start of scan", [&](Bytes& b) { put(b, scanStart, {0xFF, 0xD9}); },
         static_cast<std::int64_t>(scanStart) + 2, false},
        {"FF D9 first in a sector", [&](Bytes& b) { put(b, 4 * 512, {0xFF, 0xD9}); }, 4 * 512 + 2, false},
        {"FF D9 after stuffed FF 00 in its sector",
         [&](Bytes& b) { put(b, 4 * 512 + 7, {0xFF, 0x00, 0x12, 0xFF, 0xD4, 0xFF, 0xFF, 0xD9}); }, 4 * 512 + 15,
         false},
        {"an FF run across a sector end, D9 first in the next",
         [&](Bytes& b) { put(b, 2 * 512 - 3, {0xFF, 0xFF, 0xFF, 0xD9}); }, 2 * 512 + 1, false},
        {"the next photo's start at a sector start", [&](Bytes& b) { put(b, 3 * 512, {0xFF, 0xD8, 0xFF, 0xE0}); },
         3 * 512, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes sample = photo;
        c.change(sample);
        FileJPGAnalyser analyser;
        const auto r = CarveSample(analyser, sample);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.cut, c.cut);
    }

    // Without an end marker, FF 00 and restart markers all through: cut at
    // the first sector boundary at or past the pixel bound.
    qvtest::JpegShape small;
    small.width = 40;
    small.height = 40;  // 4800 bytes at most
    small.scanBytes = 20000;
    small.withEnd = false;
    Bytes endless = qvtest::BuildJpeg(small);
    const std::size_t smallScan = endless.size() - small.scanBytes;
    for (std::size_t at = smallScan + 1; at + 2 < endless.size(); at += 29)
        put(endless, at, {0xFF, at % 2 ? std::uint8_t(0x00) : std::uint8_t(0xD3)});
    FileJPGAnalyser analyser;
    const auto r = CarveSample(analyser, endless);
    EXPECT_EQ(r.size, static_cast<std::int64_t>((smallScan + 4800 + 511) / 512 * 512));
    EXPECT_TRUE(r.cut);
}

TEST(JpegAnalyser, WithoutAnEndMarkerTheSearchStopsAtThePixelBound) {
    qvtest::JpegShape shape;
    shape.width = 40;
    shape.height = 40;  // 4800 bytes at most
    shape.scanBytes = 20000;
    shape.withEnd = false;
    // A large Exif block first: the bound counts from the start of the scan.
    shape.exif = qvtest::ExifBlock(qvtest::CameraTiff(false, "Canon", std::string(30, 'M'), "2008:01:02 03:04:05"));
    shape.exif.resize(3000, 0);
    const Bytes sample = qvtest::BuildJpeg(shape);
    FileJPGAnalyser analyser;
    const auto r = CarveSample(analyser, sample);
    const std::int64_t scanStart = static_cast<std::int64_t>(sample.size()) - 20000;
    EXPECT_EQ(r.size, (scanStart + 4800 + 511) / 512 * 512);  // the first sector boundary at or past the bound
}

TEST(JpegAnalyser, RefusedHeaders) {
    struct Case {
        const char* what;
        qvtest::JpegShape shape;
        int byteAt = -1;
        std::uint8_t value = 0;
    };
    qvtest::JpegShape lower;
    lower.jfifTag = "jfif";
    qvtest::JpegShape bare;
    bare.jfif = false;
    Case cases[] = {
        {"jfif in lower case", lower},
        {"precision 12", {}, 2 + 18 + 69 + 4, 12},
        {"scan before a frame", {}, 2 + 18 + 69 + 1, 0xC4},  // the frame becomes a table
        {"bare: two components", bare, 2 + 69 + 9, 2},
    };
    for (Case& c : cases) {
        Bytes sample = qvtest::BuildJpeg(c.shape);
        if (c.byteAt >= 0) sample[c.byteAt] = c.value;
        FileJPGAnalyser analyser;
        const auto r = CarveSample(analyser, sample);
        EXPECT_TRUE(r.matched) << c.what;
        EXPECT_EQ(r.size, 0) << c.what;
    }
    // The bare form is sized when its frame and scan have three components.
    FileJPGAnalyser analyser;
    const Bytes bareJpeg = qvtest::BuildJpeg(bare);
    EXPECT_EQ(CarveSample(analyser, bareJpeg).size, static_cast<std::int64_t>(bareJpeg.size()));
}

TEST(JpegAnalyser, ModelWithAPlaceholderNamesTheMake) {
    qvtest::JpegShape shape;
    shape.jfif = false;
    shape.exif = qvtest::ExifBlock(qvtest::CameraTiff(true, "KODAK", "<unknown model>", "2000:01:01 00:00:00"));
    FileJPGAnalyser analyser;
    const auto r = CarveSample(analyser, qvtest::BuildJpeg(shape));
    EXPECT_EQ(r.text1, "KODAK");
    int code = 0;
    std::string text;
    analyser.GetCodeAndText(&code, text);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(text, "KODAK");
}

// Pictures made by the JPEG tools and tagged by exiftool.
class ToolJpeg : public ::testing::Test {
protected:
    void SetUp() override { QV_SKIP_WITHOUT_TOOLS("cjpeg", "exiftool"); }

    Bytes Make(const std::vector<std::string>& cjpegOptions, const std::vector<std::string>& exiftoolArgs) {
        std::string ppm = "P6 300 200 255\n";
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) ppm += {char(x), char(y * 3 / 2), char((x * y) >> 6)};
        const auto in = dir_.Write("in.ppm", ppm);
        const auto out = dir_ / "out.jpg";
        std::vector<std::string> args = {"cjpeg"};
        args.insert(args.end(), cjpegOptions.begin(), cjpegOptions.end());
        args.insert(args.end(), {"-outfile", out.string(), in.string()});
        const auto made = qvtest::RunTool(args);
        EXPECT_TRUE(made.Ok()) << made.Describe();
        std::vector<std::string> tag = {"exiftool", "-q", "-overwrite_original", "-Make=Canon", "-Model=Canon EOS 5D",
                                        "-DateTimeOriginal=2006:05:04 03:02:01"};
        tag.insert(tag.end(), exiftoolArgs.begin(), exiftoolArgs.end());
        tag.push_back(out.string());
        const auto tagged = qvtest::RunTool(tag);
        EXPECT_TRUE(tagged.Ok()) << tagged.Describe();
        return qvtest::ReadFileBytes(out);
    }

    qvtest::TempDir dir_{"qvjpeg"};
};

TEST_F(ToolJpeg, BaselineJfifAndExifWithAThumbnailCarveExactly) {
    const Bytes thumb = Make({"-quality", "50"}, {});
    ASSERT_FALSE(thumb.empty());
    const auto thumbFile = dir_ / "thumb.jpg";
    ASSERT_TRUE(qvtest::WriteFileBytes(thumbFile, thumb));
    struct Case {
        const char* what;
        std::vector<std::string> exiftool;
    } cases[] = {
        {"JFIF then Exif", {}},
        {"Exif only", {"-JFIF:all="}},
        {"Exif with a thumbnail", {"-JFIF:all=", "-ThumbnailImage<=" + thumbFile.string()}},
    };
    for (const Case& c : cases) {
        const Bytes sample = Make({}, c.exiftool);
        FileJPGAnalyser analyser;
        const auto r = CarveSample(analyser, sample);
        EXPECT_EQ(r.size, static_cast<std::int64_t>(sample.size())) << c.what;
        EXPECT_EQ(r.text1, "Canon EOS 5D") << c.what;
        EXPECT_EQ(r.text2, "2006:05:04 03:02:01") << c.what;
    }
}

TEST_F(ToolJpeg, ProgressiveAndArithmeticJpegsAreSizedBehindEveryOpening) {
    // The frame of a progressive or arithmetic-coded picture is read behind a
    // JFIF header, behind an Exif block that comes first, and behind neither.
    struct Case {
        const char* what;
        std::vector<std::string> cjpeg;
        std::vector<std::string> exiftool;
        bool camera;
    } cases[] = {
        {"progressive, JFIF first", {"-progressive"}, {}, true},
        {"progressive, Exif first", {"-progressive"}, {"-JFIF:all="}, true},
        {"progressive, neither", {"-progressive"}, {"-all="}, false},
        {"arithmetic, JFIF first", {"-arithmetic"}, {}, true},
        {"arithmetic, Exif first", {"-arithmetic"}, {"-JFIF:all="}, true},
        {"progressive arithmetic, Exif first", {"-progressive", "-arithmetic"}, {"-JFIF:all="}, true},
        {"arithmetic, neither", {"-arithmetic"}, {"-all="}, false},
    };
    for (const Case& c : cases) {
        const Bytes sample = Make(c.cjpeg, c.exiftool);
        ASSERT_GT(sample.size(), 4u) << c.what;
        FileJPGAnalyser analyser;
        const auto r = CarveSample(analyser, sample);
        EXPECT_TRUE(r.matched) << c.what;
        EXPECT_EQ(r.size, static_cast<std::int64_t>(sample.size())) << c.what;
        EXPECT_EQ(r.text1, c.camera ? "Canon EOS 5D" : "") << c.what;
    }
}
