// JPEGs as common tools write them, whose first segment is not a JFIF or Exif
// header: placed at known sectors of an image, the raw search finds each and
// carves it to its exact size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "carving/analysers/PhotoAnalysers.h"
#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/search/CRAWSearchController.h"
#include "engine/search/CRawFileStore.h"
#include "engine/search/DeepBlockFeed.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class JpegOpenings : public ::testing::Test {
protected:
    void SetUp() override { QV_SKIP_WITHOUT_TOOLS("cjpeg", "exiftool", "ffmpeg", "convert"); }

    // Writes a binary PPM: a text header giving width, height and top value, then three raw bytes
    // per pixel, row by row.
    std::filesystem::path Picture() {
        std::string ppm = "P6 300 200 255\n";
        // Each channel keeps only its low byte, so the ramps wrap: the first restarts at x = 256,
        // the second at y = 171, where y * 3 / 2 reaches 256.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) ppm += {char(x), char(y * 3 / 2), char((x * y) >> 6)};
        return dir_.Write("in.ppm", ppm);
    }

    // Runs the tool lines in order (each may name the output as "OUT") and
    // gives the output's bytes.
    Bytes Make(const std::string& name, const std::vector<std::vector<std::string>>& steps) {
        // Each step gets this same path, so a later tool edits what the earlier one wrote.
        const std::string out = (dir_ / name).string();
        // The step is copied so that filling in the placeholders leaves the caller's lines as they
        // were.
        for (std::vector<std::string> step : steps) {
            for (std::string& arg : step) {
                if (arg == "OUT") arg = out;
                if (arg == "IN") arg = Picture().string();
            }
            // A fatal assertion can't be used in a function that returns a value, so a failed tool
            // is recorded and the remaining steps still run.
            const auto run = qvtest::RunTool(step);
            EXPECT_TRUE(run.Ok()) << run.Describe();
        }
        return qvtest::ReadFileBytes(out);
    }

    qvtest::TempDir dir_{"qvjpegopen"};
};

TEST_F(JpegOpenings, ToolJpegsOfEveryFirstSegmentCarveExactly) {
    const std::string icc = "/usr/share/color/icc/ghostscript/default_rgb.icc";
    using Line = std::vector<std::string>;
    const auto cjpeg = [](Line options) {
        options.insert(options.begin(), "cjpeg");
        options.insert(options.end(), {"-outfile", "OUT", "IN"});
        return options;
    };
    // Draws its own test picture, so it takes no IN. The encoder writes a JFIF header only when
    // the pixel aspect ratio is known; setsar=0 makes it unknown, which leaves the comment segment
    // first.
    const auto ffmpeg = [](Line options) {
        Line line = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120", "-frames:v", "1",
                     "-vf", "setsar=0", "-y"};
        line.insert(line.end(), options.begin(), options.end());
        line.push_back("OUT");
        return line;
    };
    // Removing the JFIF segment lets the one added by args come first. The file is changed in
    // place, with no backup copy beside it.
    const auto exiftool = [](std::initializer_list<std::string> args) {
        std::vector<std::string> line = {"exiftool", "-q", "-overwrite_original", "-JFIF:all="};
        line.insert(line.end(), args.begin(), args.end());
        line.push_back("OUT");
        return line;
    };
    struct Case {
        const char* what;
        // The byte after FF D8 FF, at offset 3. The rows with 0xE0 keep the JFIF header and vary
        // the coding instead.
        std::uint8_t firstMarker;
        std::vector<Line> steps;
    } cases[] = {
        {"comment first (ffmpeg)", 0xFE, {ffmpeg({})}},
        {"comment first, grey", 0xFE, {cjpeg({"-grayscale"}), exiftool({"-Comment=x"})}},
        {"Adobe segment first, CMYK (ImageMagick)", 0xEE, {{"convert", "IN", "-colorspace", "CMYK", "OUT"}}},
        {"colour profile first", 0xE2, {cjpeg({}), exiftool({"-ICC_Profile<=" + icc})}},
        {"saved for the web", 0xEC, {cjpeg({}), exiftool({"-Ducky:Quality=60"})}},
        {"XMP first", 0xE1, {cjpeg({}), exiftool({"-XMP-dc:Title=x"})}},
        {"arithmetic-coded", 0xE0, {cjpeg({"-arithmetic"})}},
        {"arithmetic-coded progressive", 0xE0, {cjpeg({"-arithmetic", "-progressive"})}},
        {"arithmetic-coded, comment first", 0xFE, {cjpeg({"-arithmetic"}), exiftool({"-Comment=x"})}},
    };
    constexpr std::int64_t kSpacing = 200;  // sectors between the pictures' starts
    std::vector<Bytes> pictures;
    // One slot more than there are pictures: slot 0 stays zero and picture i starts at sector (i +
    // 1) * 200, so the third is at sector 600, byte 307200.
    Bytes image(static_cast<std::size_t>((std::size(cases) + 1) * kSpacing * 512), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        pictures.push_back(Make("p" + std::to_string(i) + ".jpg", cases[i].steps));
        const Bytes& p = pictures.back();
        // Guards the read of p[3] below, as the bytes may be empty after a failed tool.
        ASSERT_GT(p.size(), 4u) << cases[i].what;
        // Strictly shorter than its slot, so at least one zero byte separates it from the next
        // picture.
        ASSERT_LT(p.size(), static_cast<std::size_t>(kSpacing * 512)) << cases[i].what;
        EXPECT_EQ(p[3], cases[i].firstMarker) << cases[i].what;
        std::memcpy(&image[static_cast<std::size_t>((i + 1) * kSpacing * 512)], p.data(), p.size());
    }
    const ScanContext context;
    // The image is moved away here; the sizes compared at the end come from the copies in
    // pictures.
    CMemoryStorageDevice device(std::move(image));
    RawAnalyserRegistry registry;
    CRawFileStore store;
    CRAWSearchController search(registry);
    search.Attach({&device, nullptr, &store});
    search.BeginSearch(context);
    AnalyzeInBlocks(device, 256, {&search});
    search.EndSearch();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Looked up by sector, not byte, with the same slot formula that placed the picture.
        const CRawFileInfo* r = store.FindByStartSector(static_cast<std::int64_t>((i + 1) * kSpacing));
        ASSERT_NE(r, nullptr) << cases[i].what;
        EXPECT_EQ(r->GetTypeId(), FileJPGAnalyser::kTypeId) << cases[i].what;
        EXPECT_EQ(r->GetSize(), static_cast<std::int64_t>(pictures[i].size())) << cases[i].what;
    }
}

}  // namespace
