// qvscan deep --recover over an image with no file system that holds one
// file of each carved format at known sectors: each comes back under its
// type's extension, byte for byte where its format tells its exact length.
// A format is one row of the table: its sample maker, its extension and
// whether the size is exact (else the recovered file starts with the sample).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/carving/video/FfmpegSample.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace fs = std::filesystem;

namespace {

#ifdef QVSCAN_PATH

using Bytes = std::vector<std::uint8_t>;
using Maker = std::function<std::optional<Bytes>(const fs::path& work, std::string* why)>;

struct Row {
    Maker make;
    std::string extension;  // the recovered file's, upper case
    bool exact;
};

Maker Ffmpeg(std::string file, std::vector<std::string> options) {
    return [file, options](const fs::path& work, std::string* why) -> std::optional<Bytes> {
        if (!qvtest::MissingTools({"ffmpeg"}).empty()) {
            *why = "ffmpeg is not installed";
            return std::nullopt;
        }
        return qvtest::MakeWithFfmpeg(work, file, options, why);
    };
}

Maker SharedSample(std::string name) {
    return [name](const fs::path&, std::string* why) -> std::optional<Bytes> {
        auto bytes = qvtest::FixtureBytes(qvtest::SharedFixtures() / "exiftool-samples" / name);
        if (!bytes) *why = name + " is not there";
        return bytes;
    };
}

// A file `file` that a Debian tool writes (its path is the last argument);
// `input` is fed to the tool.
Maker Tool(std::string file, std::vector<std::string> args, std::string input = {}) {
    return [file, args, input](const fs::path& work, std::string* why) -> std::optional<Bytes> {
        if (const std::string missing = qvtest::MissingTools({args.front()}); !missing.empty()) {
            *why = missing;
            return std::nullopt;
        }
        std::vector<std::string> full = args;
        full.push_back((work / file).string());
        const qvtest::ToolRun run = qvtest::RunTool(full, {.stdinText = input});
        if (!run.Ok()) {
            *why = run.Describe();
            return std::nullopt;
        }
        return qvtest::ReadFileBytes(work / file);
    };
}

std::string SqliteScript() {
    std::string script = "PRAGMA page_size=4096; CREATE TABLE clip(id INTEGER PRIMARY KEY, name TEXT); BEGIN;";
    for (int i = 0; i < 500; ++i) script += "INSERT INTO clip(name) VALUES('clip " + std::to_string(i) + "');";
    return script + "COMMIT;";
}

std::vector<Row> Rows() {
    using qvtest::AudioOnly;
    using qvtest::VideoAndAudio;
    using qvtest::VideoOnly;
    return {
        {SharedSample("Canon.jpg"), "JPG", true},
        {SharedSample("PDF.pdf"), "PDF", false},
        {SharedSample("FlashPix.ppt"), "PPT", false},
        {SharedSample("RTF.rtf"), "RTF", false},
        {Tool("a.zip", {"python3", "-c",
                        "import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('notes.txt', 'carved ' * 500)\n"
                        "    z.writestr('sub/data.bin', bytes(range(256)) * 20)\n"}),
         "ZIP", true},
        {Tool("a.db", {"sqlite3"}, SqliteScript()), "FCPEVENT", true},
        {Ffmpeg("a.mp4", VideoAndAudio({"-c:v", "mpeg4", "-c:a", "aac", "-shortest"})), "MP4", true},
        {Ffmpeg("a.m4a", AudioOnly({"-c:a", "aac"})), "M4A", true},
        {Ffmpeg("a.mov", VideoAndAudio({"-c:v", "mpeg4", "-c:a", "aac"})), "MOV", true},
        {Ffmpeg("a.3gp", VideoAndAudio({"-c:v", "h263", "-s", "128x96", "-c:a", "aac", "-ar", "8000", "-ac", "1"})), "3GP",
         true},
        {Ffmpeg("a.avi", VideoAndAudio({"-c:v", "mpeg4", "-c:a", "pcm_s16le"})), "AVI", false},
        {Ffmpeg("a.wav", AudioOnly({})), "WAV", false},
        {Ffmpeg("a.wmv", VideoAndAudio({"-c:v", "wmv2", "-c:a", "wmav2"})), "WMV", true},
        {Ffmpeg("a.wma", AudioOnly({"-c:a", "wmav2"})), "WMA", true},
        {Ffmpeg("a.mkv", VideoAndAudio({"-c:v", "mpeg4", "-c:a", "pcm_s16le"})), "MKV", true},
        {Ffmpeg("a.flv", VideoAndAudio({"-c:v", "flv1", "-c:a", "pcm_s16le", "-ar", "44100"})), "FLV", true},
        {Ffmpeg("a.swf", VideoOnly({"-c:v", "flv1"})), "SWF", true},
        {Ffmpeg("a.mpg", VideoAndAudio({"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"})), "MPG", true},
    };
}

TEST(CarvingEndToEnd, QvscanDeepRecoversEveryFormatFromAnImage) {
    qvtest::TempDir dir("qvcarve");
    std::vector<Bytes> samples;
    std::vector<Row> rows;
    for (Row& row : Rows()) {
        std::string why;
        auto bytes = row.make(dir.path(), &why);
        if (!bytes) {
            std::printf("skipping the %s row: %s\n", row.extension.c_str(), why.c_str());
            continue;
        }
        samples.push_back(std::move(*bytes));
        rows.push_back(row);
    }
    if (rows.empty()) GTEST_SKIP() << "no sample could be made";

    // Each sample at a sector boundary, 32 sectors of zeros between them.
    Bytes image(64 * 512, 0);
    for (const Bytes& s : samples) {
        image.insert(image.end(), s.begin(), s.end());
        image.resize((image.size() + 511) / 512 * 512 + 32 * 512, 0);
    }
    const fs::path imagePath = dir / "carve.img";
    qvtest::WriteFileBytes(imagePath, image);
    const fs::path out = dir / "out";
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", imagePath.string(), "--recover", out.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();

    std::map<std::string, std::vector<Bytes>> recovered;  // by extension
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (!ext.empty()) ext.erase(0, 1);
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        recovered[ext].push_back(qvtest::ReadFileBytes(entry.path()));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& found = recovered[rows[i].extension];
        ASSERT_EQ(found.size(), 1u) << rows[i].extension << "\n" << run.out;
        const Bytes& file = found.front();
        if (rows[i].exact) {
            EXPECT_TRUE(file == samples[i]) << rows[i].extension << ": " << file.size() << " bytes of "
                                            << samples[i].size();
        } else {
            ASSERT_GE(file.size(), samples[i].size()) << rows[i].extension;
            EXPECT_TRUE(std::equal(samples[i].begin(), samples[i].end(), file.begin())) << rows[i].extension;
        }
    }
}

#endif

}  // namespace
