#include <gtest/gtest.h>

#include <filesystem>

#include "carving/analysers/PhotoAnalysers.h"
#include "engine/search/CRawFileInfo.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/PhotoSamples.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

using qvtest::Bytes;
using qvtest::CarveSample;
using qvtest::TiffDirectory;
using qvtest::TiffEntry;

namespace {

constexpr std::int64_t kPastAnyFile = 120000000;  // what a TIFF whose structures claim an end past 1.2 GB is given

TiffEntry Long(std::uint16_t tag, std::uint32_t value, std::uint32_t count = 1) {
    TiffEntry e;
    e.tag = tag;
    e.format = 4;
    e.count = count;
    e.value = value;
    return e;
}

qvtest::CarveResult Carve(const Bytes& sample) {
    FileTIFAnalyser analyser;
    return CarveSample(analyser, sample);
}

}  // namespace

TEST(TiffAnalyser, CameraRawFilesAreTypedAndNamedByTheirCamera) {
    const auto dir = qvtest::SharedFixtures() / "exiftool-samples";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared fixtures at " << dir;
    struct Case {
        const char* file;
        int typeId;
        const char* text1;
        const char* text2;
    } cases[] = {
        {"CanonRaw.cr2", 83, "Canon EOS 350D DIGITAL", "2005:08:03 18:59:18"},
        {"Nikon.nef", 77, "NIKON D70", "2005:08:25 13:09:05"},
        {"DNG.dng", 88, "Canon EOS 350D DIGITAL", "2005:08:03 18:59:18"},
        {"FujiFilm.raf", 89, "FinePix S5Pro", "2007:05:22 13:58:30"},
        {"Panasonic.rw2", 87, "DMC-LX3", "2008:08:06 15:21:56"},
        {"ExifTool.tif", 83, "Canon EOS DIGITAL REBEL", "2004:02:20 08:07:49"},
        {"PhaseOne.iiq", 64, "Credo 40", "2013:06:19 15:44:21"},
    };
    for (const Case& c : cases) {
        const Bytes sample = qvtest::ReadFileBytes(dir / c.file);
        ASSERT_FALSE(sample.empty()) << c.file;
        const auto r = Carve(sample);
        EXPECT_TRUE(r.matched) << c.file;
        EXPECT_EQ(r.typeId, c.typeId) << c.file;
        EXPECT_EQ(r.text1, c.text1) << c.file;
        EXPECT_EQ(r.text2, c.text2) << c.file;
        EXPECT_GT(r.size, 0) << c.file;
        // A camera's raw file runs to its last sector's end (blocks its
        // directories do not lead to may lie up to there); a RAF container
        // ends with its first directory. (ExifTool.tif and PhaseOne.iiq are
        // TIFFs of cut strips or bytes no directory reaches.)
        if (c.typeId != 89 && c.typeId != 64) {
            EXPECT_EQ(r.size % 512, 0) << c.file;
            EXPECT_GE(r.size, static_cast<std::int64_t>(sample.size())) << c.file;
        }
    }
}

TEST(TiffAnalyser, MatchRefusesFujiHeadersOtherThanRaf) {
    FileTIFAnalyser analyser;
    CRawFileInfo record;
    Bytes sector(512, 0);
    const std::string other = "FUJIFILM-OTHER  ";
    std::copy(other.begin(), other.end(), sector.begin());
    EXPECT_EQ(analyser.Match(sector, &record), 0);
    const std::string raf = "FUJIFILMCCD-RAW ";
    std::copy(raf.begin(), raf.end(), sector.begin());
    EXPECT_EQ(analyser.Match(sector, &record), 1);
    EXPECT_EQ(record.GetTypeId(), 64);
}

TEST(TiffAnalyser, MakerDecidesTheSubType) {
    struct Case {
        const char* make;
        const char* model;
        bool bigEndian;
        int typeId;
    } cases[] = {
        {"Canon", "Canon EOS 5D", false, 83},
        {"canon inc.", "EOS", true, 83},
        {"NIKON CORPORATION", "NIKON D200", true, 77},
        {"SONY", "DSC-R1", false, 84},
        {"SONY", "DSLR-A700", false, 85},
        {"EASTMAN KODAK COMPANY", "DCS Pro SLR/n", false, 97},
        {"EASTMAN KODAK COMPANY", "KODAK EasyShare", false, 98},
        {"PENTAX Corporation", "PENTAX K10D", false, 104},
        {"OLYMPUS IMAGING CORP.", "E-3", true, 107},
        {"SAMSUNG", "GX10", false, 106},
        {"Hasselblad", "H3D", false, 99},
        {"Mamiya", "ZD", false, 101},
        {"SEIKO EPSON CORP.", "R-D1", false, 100},
        {"Panasonic", "DMC-FZ8", false, 87},
        {"Some Scanner Maker", "Scanner 1", false, 64},
    };
    for (const Case& c : cases) {
        const Bytes sample = qvtest::CameraTiff(c.bigEndian, c.make, c.model, "2001:02:03 04:05:06");
        const auto r = Carve(sample);
        EXPECT_EQ(r.typeId, c.typeId) << c.make;
        EXPECT_EQ(r.text1, MakeValidFileName(c.model)) << c.make;
        EXPECT_EQ(r.text2, "2001:02:03 04:05:06") << c.make;
        // However small it is: a TIFF to its last byte, a camera's raw file
        // to its last sector's end.
        const auto bytes = static_cast<std::int64_t>(sample.size());
        EXPECT_EQ(r.size, c.typeId == 64 ? bytes : (bytes + 511) / 512 * 512) << c.make;
    }
}

TEST(TiffAnalyser, ModelLongerThanFortyCharactersGivesNoName) {
    FileTIFAnalyser analyser;
    const auto r = CarveSample(analyser, qvtest::CameraTiff(false, "Canon", std::string(41, 'C'), "2001:02:03 04:05:06"));
    EXPECT_EQ(r.text1, "");
    int code = 0;
    std::string text;
    analyser.GetCodeAndText(&code, text);
    EXPECT_EQ(code, -1);
}

TEST(TiffAnalyser, SizeIsTheEndOfTheLastStripToTheByte) {
    struct Case {
        const char* what;
        std::uint32_t offset, length;
        std::int64_t size;
    } cases[] = {
        {"strip ending at 70000", 20000, 50000, 70000},
        {"ending at 4000", 100, 3900, 4000},
    };
    for (const Case& c : cases) {
        const Bytes tiff = qvtest::BuildTiff(false, {{{Long(273, c.offset), Long(279, c.length)}}});
        EXPECT_EQ(Carve(tiff).size, c.size) << c.what;
    }
    // A data block from 0xFFFF0000 for 0x20000 bytes: a 32-bit end would wrap
    // to 0x10000 and carve 64 KiB of something else; it is past any file.
    TiffEntry farBlock;
    farBlock.tag = 700;
    farBlock.format = 1;
    farBlock.count = 0x20000;
    farBlock.value = 0xFFFF0000u;
    EXPECT_EQ(Carve(qvtest::BuildTiff(false, {{{Long(273, 20000), Long(279, 50000), farBlock}}})).size, kPastAnyFile);
}

TEST(TiffAnalyser, DamagedDirectoriesEndTheWalk) {
    // No entries in the first directory: size 0.
    EXPECT_EQ(Carve(qvtest::BuildTiff(false, {TiffDirectory{}})).size, 0);
    // A main chain that points at itself, and a sub-directory chain that does:
    // both walks end, the texts found on the way stay.
    TiffDirectory self{{qvtest::TextEntry(271, "NIKON"), qvtest::TextEntry(272, "NIKON D1"), Long(273, 20000),
                        Long(279, 30000), qvtest::LinkEntry(34665, 1)},
                       0};
    TiffDirectory loopingExif{{qvtest::TextEntry(36867, "2002:02:02 02:02:02")}, 1};
    const auto r = Carve(qvtest::BuildTiff(true, {self, loopingExif}));
    EXPECT_EQ(r.typeId, 77);
    EXPECT_EQ(r.text2, "2002:02:02 02:02:02");
    EXPECT_EQ(r.size, 50176);  // a camera's raw file, to its last sector's end
}

TEST(TiffAnalyser, AtMostFourteenSubDirectoriesAreWalked) {
    // A chain of Exif sub-directories, each linking the next; the date sits in
    // the n-th.
    for (int n : {14, 15}) {
        std::vector<TiffDirectory> dirs{{{qvtest::TextEntry(272, "Model"), qvtest::LinkEntry(34665, 1)}}};
        for (int i = 1; i <= 20; ++i) {
            TiffDirectory d{{qvtest::LinkEntry(34665, i + 1 <= 20 ? i + 1 : 1)}};
            if (i == n) d.entries.push_back(qvtest::TextEntry(36867, "2003:03:03 03:03:03"));
            dirs.push_back(d);
        }
        EXPECT_EQ(Carve(qvtest::BuildTiff(false, dirs)).text2, n == 14 ? "2003:03:03 03:03:03" : "") << n;
    }
}

TEST(TiffAnalyser, TileArraysListedOverAndOverAreReadAFewTimesOnly) {
    // Eight chained directories, each listing the tile offsets once and the
    // tile byte counts 511 times: 65536 tiles, the two arrays in different
    // blocks of the walk's window, every tile ending past the arrays (the
    // last at 1 MiB + 64 KiB). Every listing read the arrays again, a tile at
    // a time, each read loading the other array's block anew.
    constexpr std::uint32_t kTiles = 65536, kOffsets = 0x40000, kCounts = 0x80000, kTileData = 0x100000;
    std::vector<TiffDirectory> dirs;
    for (int d = 0; d < 8; ++d) {
        TiffDirectory dir{{Long(324, kOffsets, kTiles)}, d + 1 < 8 ? d + 1 : -1};
        for (int i = 0; i < 511; ++i) dir.entries.push_back(Long(325, kCounts, kTiles));
        dirs.push_back(dir);
    }
    Bytes tiff = qvtest::BuildTiff(false, dirs);
    ASSERT_LT(tiff.size(), kOffsets);
    tiff.resize(kTileData + kTiles, 0);
    for (std::uint32_t t = 0; t < kTiles; ++t) {
        const std::uint32_t offset = kTileData + t;
        for (int b = 0; b < 4; ++b) tiff[kOffsets + 4 * t + b] = static_cast<std::uint8_t>(offset >> (8 * b));
        tiff[kCounts + 4 * t] = 1;
    }
    const auto r = Carve(tiff);
    EXPECT_EQ(r.typeId, 64);
    EXPECT_EQ(r.size, kTileData + kTiles);
}

TEST(TiffAnalyser, ToolMadeTiffsCarveToTheirSizeAndTypeByMake) {
    QV_SKIP_WITHOUT_TOOLS("ppm2tiff", "tiffset");
    qvtest::TempDir dir("qvtiff");
    std::string ppm = "P6 200 100 255\n";
    for (int i = 0; i < 200 * 100; ++i) ppm += {char(i), char(i >> 4), char(i >> 8)};
    const auto in = dir.Write("in.ppm", ppm);
    struct Case {
        const char* make;
        const char* model;
        int typeId;
    } cases[] = {{"Canon", "Canon EOS 20D", 83}, {"NIKON CORPORATION", "NIKON D2X", 77}, {nullptr, nullptr, 64}};
    for (const Case& c : cases) {
        const auto out = dir / "out.tif";
        const auto made = qvtest::RunTool({"ppm2tiff", in.string(), out.string()});
        ASSERT_TRUE(made.Ok()) << made.Describe();
        if (c.make) {
            ASSERT_TRUE(qvtest::RunTool({"tiffset", "-s", "271", c.make, out.string()}).Ok());
            ASSERT_TRUE(qvtest::RunTool({"tiffset", "-s", "272", c.model, out.string()}).Ok());
        }
        const Bytes sample = qvtest::ReadFileBytes(out);
        const auto r = Carve(sample);
        EXPECT_EQ(r.typeId, c.typeId);
        EXPECT_EQ(r.text1, c.model ? c.model : "");
        const auto bytes = static_cast<std::int64_t>(sample.size());
        EXPECT_EQ(r.size, c.typeId == 64 ? bytes : (bytes + 511) / 512 * 512) << (c.make ? c.make : "none");
    }
}
