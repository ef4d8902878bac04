// qvscan deep --recover over small images that hold files at sector starts
// among pseudo-random bytes (the bytes of program files, for the search):
// a length a header only claims hides no file after it, a walk that would
// not move on ends, and photos carve to their last byte (JPEGs whose Exif
// block comes before a progressive or arithmetic-coded frame, TIFFs of many
// kinds), each counted by its bytes among the files written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#ifdef QVSCAN_PATH

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSector = 512;

// Bytes no analyser takes: a sector of them starts no file.
void FillPseudoRandom(Bytes& bytes, std::size_t from, std::size_t to, std::uint32_t seed) {
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = from; i < to; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<std::uint8_t>(x >> 24);
    }
}

// An image of `sectors` sectors of pseudo-random bytes, the pieces written
// at their sectors.
struct Piece {
    std::size_t sector;
    Bytes bytes;
};

Bytes MakeDisk(std::size_t sectors, const std::vector<Piece>& pieces) {
    Bytes disk(sectors * kSector);
    FillPseudoRandom(disk, 0, disk.size(), static_cast<std::uint32_t>(sectors));
    for (const Piece& p : pieces) std::copy(p.bytes.begin(), p.bytes.end(), disk.begin() + p.sector * kSector);
    return disk;
}

// The sectors a file takes.
std::size_t SectorsOf(const Bytes& bytes) { return (bytes.size() + kSector - 1) / kSector; }

struct DeepRun {
    qvtest::ToolRun run;
    std::vector<Bytes> written;  // every file written by --recover
};

DeepRun RunDeep(const qvtest::TempDir& dir, const Bytes& disk) {
    const fs::path image = dir / "disk.img", out = dir / "out";
    EXPECT_TRUE(qvtest::WriteFileBytes(image, disk));
    DeepRun deep;
    deep.run = qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--recover", out.string()});
    if (fs::exists(out))
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (e.is_regular_file()) deep.written.push_back(qvtest::ReadFileBytes(e.path()));
    return deep;
}

// How many of `files` were written byte for byte.
int CountWritten(const DeepRun& deep, const std::vector<Bytes>& files) {
    return static_cast<int>(std::count_if(files.begin(), files.end(), [&](const Bytes& f) {
        return std::find(deep.written.begin(), deep.written.end(), f) != deep.written.end();
    }));
}

// A picture of `width` x `height` whose pixels depend on `seed`, as a PPM.
std::string Ppm(int width, int height, int seed) {
    std::string ppm = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ppm += {char(x * 3 + seed), char(y * 5 + seed * 7), char(((x ^ y) * seed) >> 2)};
    return ppm;
}

// A JPEG made by cjpeg with `options`, then tagged by exiftool with `tags`
// (nothing when empty).
Bytes MakeJpeg(const qvtest::TempDir& dir, int seed, const std::vector<std::string>& options,
               const std::vector<std::string>& tags = {}) {
    const fs::path in = dir.Write("in.ppm", Ppm(48 + seed % 5 * 8, 40 + seed % 3 * 8, seed));
    const fs::path out = dir / "out.jpg";
    std::vector<std::string> args = {"cjpeg"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-outfile", out.string(), in.string()});
    EXPECT_TRUE(qvtest::RunTool(args).Ok());
    if (!tags.empty()) {
        std::vector<std::string> tag = {"exiftool", "-q", "-overwrite_original"};
        tag.insert(tag.end(), tags.begin(), tags.end());
        tag.push_back(out.string());
        EXPECT_TRUE(qvtest::RunTool(tag).Ok());
    }
    return qvtest::ReadFileBytes(out);
}

void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Files laid one after another from `first`, each at a sector start with
// `gap` sectors of other bytes after it; answers the sector after the last.
std::size_t LayOut(std::vector<Piece>& pieces, std::size_t first, const std::vector<Bytes>& files, std::size_t gap) {
    std::size_t at = first;
    for (const Bytes& f : files) {
        pieces.push_back({at, f});
        at += SectorsOf(f) + gap;
    }
    return at;
}

TEST(CarvedStructureDeep, ALengthAHeaderOnlyClaimsHidesNoFileAfterIt) {
    QV_SKIP_WITHOUT_TOOLS("cjpeg");
    qvtest::TempDir dir("qvclaim");
    // What program files hold: a wave header whose sizes say 1.45 GB and
    // about 300 MB, whose chunks chain to neither; a line of text that
    // starts "MAC ".
    Bytes riff = Text("RIFF....WAVEfmt ");
    riff.resize(44, 0);
    PutLe32(riff, 4, 0x566E4A00);
    PutLe32(riff, 16, 16);
    riff[20] = 1;
    riff[22] = 2;
    PutLe32(riff, 24, 44100);
    std::copy_n("data", 4, riff.begin() + 36);
    PutLe32(riff, 40, 0x12345678);
    const Bytes mac = Text("MAC address of the adapter: %02x:%02x:%02x:%02x:%02x:%02x\n");
    std::vector<Bytes> photos;
    for (int i = 0; i < 20; ++i) photos.push_back(MakeJpeg(dir, i + 1, {"-quality", "80"}));
    struct Case {
        const char* what;
        bool riff, mac;
    } cases[] = {{"both strings", true, true}, {"the wave header alone", true, false}, {"the MAC line alone", false, true}};
    for (const Case& c : cases) {
        std::vector<Piece> pieces;
        if (c.riff) pieces.push_back({16, riff});
        if (c.mac) pieces.push_back({40, mac});
        const std::size_t end = LayOut(pieces, 64, photos, 3);
        const DeepRun deep = RunDeep(dir, MakeDisk(end + 64, pieces));
        ASSERT_TRUE(deep.run.exitCode == 0 || deep.run.exitCode == 1) << deep.run.Describe();
        EXPECT_EQ(CountWritten(deep, photos), 20) << c.what << "\n" << deep.run.out;
        for (const qvtest::ListingRow& row : qvtest::ListingRows(deep.run.out)) {
            // No wave file runs over the photos; the line is no audio file.
            if (row.path.ends_with(".WAV")) EXPECT_LE(row.size, static_cast<std::int64_t>((64 - 16) * kSector)) << c.what;
            EXPECT_FALSE(row.path.ends_with(".APE")) << c.what << "\n" << deep.run.out;
        }
    }
}

TEST(CarvedStructureDeep, ScriptCarvesOfAFixedLengthHideNoArchiveAfterThem) {
    QV_SKIP_WITHOUT_TOOLS("zip");
    const fs::path scripts = fs::path(QVSCAN_PATH).parent_path() / "CustomFileScript";
    ASSERT_TRUE(fs::exists(scripts / "7z.fhs")) << "the sample script is copied beside qvscan";
    qvtest::TempDir dir("qv7zzip");
    // Archives of the sample script's format (its signature and other
    // bytes), each followed by a ZIP: every script carve takes 4 MiB.
    std::vector<Piece> pieces;
    std::vector<Bytes> zips;
    std::size_t at = 8;
    for (int i = 0; i < 50; ++i) {
        Bytes sevenZip(3 * kSector);
        FillPseudoRandom(sevenZip, 0, sevenZip.size(), 77 + i);
        const std::uint8_t signature[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04};
        std::copy(std::begin(signature), std::end(signature), sevenZip.begin());
        pieces.push_back({at, sevenZip});
        at += SectorsOf(sevenZip) + 1;
        const fs::path member = dir.Write("member" + std::to_string(i) + ".txt", std::string(700 + 50 * i, char('a' + i % 26)));
        const fs::path zip = dir / ("z" + std::to_string(i) + ".zip");
        ASSERT_TRUE(qvtest::RunTool({"zip", "-q", "-j", zip.string(), member.string()}).Ok());
        zips.push_back(qvtest::ReadFileBytes(zip));
        pieces.push_back({at, zips.back()});
        at += SectorsOf(zips.back()) + 2;
    }
    const DeepRun deep = RunDeep(dir, MakeDisk(at + 64, pieces));
    ASSERT_TRUE(deep.run.exitCode == 0 || deep.run.exitCode == 1) << deep.run.Describe();
    EXPECT_EQ(CountWritten(deep, zips), 50) << deep.run.out;
}

TEST(CarvedStructureDeep, AZip64EndRecordsOwnSizeFieldClaimsNoMore) {
    QV_SKIP_WITHOUT_TOOLS("zip", "cjpeg");
    qvtest::TempDir dir("qvzip64");
    Bytes member(3000);
    FillPseudoRandom(member, 0, member.size(), 5);
    const fs::path memberFile = dir / "a.bin", zip = dir / "t.zip";
    ASSERT_TRUE(qvtest::WriteFileBytes(memberFile, member));
    dir.Write("b.txt", "hello\n");
    ASSERT_TRUE(qvtest::RunTool({"zip", "-q", "-j", "-fz", zip.string(), memberFile.string(), (dir / "b.txt").string()}).Ok());
    Bytes archive = qvtest::ReadFileBytes(zip);
    const std::uint8_t end64[] = {'P', 'K', 6, 6};
    const auto found = std::search(archive.begin(), archive.end(), std::begin(end64), std::end(end64));
    ASSERT_NE(found, archive.end()) << "zip -fz writes a ZIP64 end record";
    // Its size field says 200,000,000 bytes follow it, not 44.
    PutLe32(archive, static_cast<std::size_t>(found - archive.begin()) + 4, 200000000);
    std::vector<Piece> pieces{{8, archive}};
    std::vector<Bytes> photos;
    for (int i = 0; i < 3; ++i) photos.push_back(MakeJpeg(dir, 40 + i, {}));
    const std::size_t end = LayOut(pieces, 8 + SectorsOf(archive) + 2, photos, 2);
    const DeepRun deep = RunDeep(dir, MakeDisk(end + 32, pieces));
    ASSERT_TRUE(deep.run.exitCode == 0 || deep.run.exitCode == 1) << deep.run.Describe();
    EXPECT_EQ(CountWritten(deep, {archive}), 1) << deep.run.out;
    EXPECT_EQ(CountWritten(deep, photos), 3) << deep.run.out;
}

TEST(CarvedStructureDeep, AZip64LocalHeaderWhoseLengthWrapsEndsTheScan) {
    // A local header of a ZIP64 member whose packed size, 2^64 - 47, makes
    // the record's length (30 + name + extra field + packed) wrap round to
    // 0: the walk would stand still on it.
    Bytes header(47, 0);
    const std::uint8_t fixed[] = {'P', 'K', 3, 4, 45, 0};
    std::copy(std::begin(fixed), std::end(fixed), header.begin());
    PutLe32(header, 18, 0xFFFFFFFF);  // packed size: in the extra field
    header[26] = 5;                   // the name "a.bin"
    header[28] = 12;                  // an extra field of 12 bytes
    std::copy_n("a.bin", 5, header.begin() + 30);
    header[35] = 1;  // the ZIP64 field, 8 bytes: the packed size alone
    header[37] = 8;
    const std::uint64_t packed = ~std::uint64_t{0} - 47 + 1;
    for (int i = 0; i < 8; ++i) header[39 + i] = static_cast<std::uint8_t>(packed >> (8 * i));
    qvtest::TempDir dir("qvzipwrap");
    Bytes disk((2u << 20), 0);
    std::copy(header.begin(), header.end(), disk.begin() + 64 * kSector);
    const DeepRun deep = RunDeep(dir, disk);
    EXPECT_TRUE(deep.run.exitCode == 0 || deep.run.exitCode == 1) << deep.run.Describe();
}

TEST(CarvedStructureDeep, ProgressiveAndArithmeticJpegsWithTheirExifFirstCarveWhole) {
    QV_SKIP_WITHOUT_TOOLS("cjpeg", "exiftool");
    qvtest::TempDir dir("qvjpegexif");
    const Bytes thumb = MakeJpeg(dir, 3, {"-quality", "40"});
    const fs::path thumbFile = dir / "thumb.jpg";
    ASSERT_TRUE(qvtest::WriteFileBytes(thumbFile, thumb));
    struct Case {
        const char* what;
        std::vector<std::string> cjpeg;
        std::vector<std::string> exiftool;
    } cases[] = {
        {"progressive", {"-progressive"}, {}},
        {"arithmetic", {"-arithmetic"}, {}},
        {"progressive arithmetic", {"-progressive", "-arithmetic"}, {}},
        {"progressive with a thumbnail", {"-progressive"}, {"-ThumbnailImage<=" + thumbFile.string()}},
        {"arithmetic with a thumbnail", {"-arithmetic"}, {"-ThumbnailImage<=" + thumbFile.string()}},
    };
    std::vector<Bytes> photos;
    for (int round = 0; round < 4; ++round)
        for (const Case& c : cases) {
            std::vector<std::string> tags = {"-JFIF:all=", "-Make=Canon", "-Model=Canon EOS 5D",
                                             "-DateTimeOriginal=2006:05:04 03:02:01"};
            tags.insert(tags.end(), c.exiftool.begin(), c.exiftool.end());
            photos.push_back(MakeJpeg(dir, 10 + round * 7 + static_cast<int>(photos.size()), c.cjpeg, tags));
            ASSERT_GT(photos.back().size(), 12u) << c.what;
            ASSERT_EQ(std::string(photos.back().begin() + 6, photos.back().begin() + 10), "Exif") << c.what;
        }
    std::vector<Piece> pieces;
    const std::size_t end = LayOut(pieces, 8, photos, 2);
    const DeepRun deep = RunDeep(dir, MakeDisk(end + 32, pieces));
    ASSERT_TRUE(deep.run.exitCode == 0 || deep.run.exitCode == 1) << deep.run.Describe();
    for (std::size_t i = 0; i < photos.size(); ++i)
        EXPECT_EQ(CountWritten(deep, {photos[i]}), 1) << cases[i % std::size(cases)].what;
}

TEST(CarvedStructureDeep, TiffsCarveToTheirLastByte) {
    QV_SKIP_WITHOUT_TOOLS("ppm2tiff", "tiffcp", "tiffset");
    qvtest::TempDir dir("qvtiffkinds");
    struct Case {
        const char* what;
        std::vector<std::string> tiffcp;  // empty: ppm2tiff's own file
        bool twoPages = false;
        bool named = false;  // with a make and model (of no camera's raw format)
    } cases[] = {
        {"ppm2tiff", {}},
        {"uncompressed", {"-c", "none"}},
        {"LZW", {"-c", "lzw"}},
        {"deflate", {"-c", "zip"}},
        {"PackBits", {"-c", "packbits"}},
        {"JPEG", {"-c", "jpeg"}},
        {"tiled", {"-t", "-w", "16", "-l", "16"}},
        {"big-endian", {"-B"}},
        {"planes apart", {"-p", "separate"}},
        {"one row a strip", {"-r", "1"}},
        {"two pages", {"-c", "lzw"}, true},
        {"named", {}, false, true},
    };
    std::vector<Bytes> tiffs;
    int seed = 1;
    for (const Case& c : cases) {
        const fs::path in = dir.Write("in.ppm", Ppm(37 + seed, 21 + seed, seed));
        const fs::path made = dir / "made.tif", out = dir / "out.tif";
        ++seed;
        ASSERT_TRUE(qvtest::RunTool({"ppm2tiff", in.string(), made.string()}).Ok()) << c.what;
        fs::remove(out);
        if (c.tiffcp.empty()) {
            fs::copy_file(made, out);
        } else {
            std::vector<std::string> args = {"tiffcp"};
            args.insert(args.end(), c.tiffcp.begin(), c.tiffcp.end());
            args.push_back(made.string());
            if (c.twoPages) args.push_back(made.string());
            args.push_back(out.string());
            const qvtest::ToolRun run = qvtest::RunTool(args);
            ASSERT_TRUE(run.Ok()) << c.what << run.Describe();
        }
        if (c.named) {
            ASSERT_TRUE(qvtest::RunTool({"tiffset", "-s", "271", "Some Scanner Maker", out.string()}).Ok());
            ASSERT_TRUE(qvtest::RunTool({"tiffset", "-s", "272", "Scanner 1", out.string()}).Ok());
        }
        tiffs.push_back(qvtest::ReadFileBytes(out));
        ASSERT_NE(tiffs.back().size() % kSector, 0u) << c.what << ": the test needs a file that ends inside a sector";
    }
    std::vector<Piece> pieces;
    const std::size_t end = LayOut(pieces, 8, tiffs, 2);
    const DeepRun deep = RunDeep(dir, MakeDisk(end + 32, pieces));
    ASSERT_TRUE(deep.run.exitCode == 0 || deep.run.exitCode == 1) << deep.run.Describe();
    for (std::size_t i = 0; i < tiffs.size(); ++i)
        EXPECT_EQ(CountWritten(deep, {tiffs[i]}), 1) << cases[i].what << "\n" << deep.run.out;
}

}  // namespace

#endif
