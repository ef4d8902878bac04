/*
 * Produces real files of many formats, packs them into one raw image and checks what a carver got
 * back from it. Each row holds a maker that runs only when MakeCarvingImage calls it, so a missing
 * tool or fixture costs that row and not the whole image. MakeCarvingImage keeps the rows and
 * bytes that worked, in step by index. ExpectEverySampleRecovered then matches recovered files to
 * those rows by their upper-case extension.
 */
#include "tests/support/CarvingSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "tests/support/FfmpegSample.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace qvtest {

namespace {

namespace fs = std::filesystem;

// The makers capture their arguments by value because they run long after this call has returned.
// On failure a maker answers nullopt and puts the reason in `why`, which must not be null.
SampleMaker Ffmpeg(std::string file, std::vector<std::string> options) {
    return [file, options](const fs::path& work, std::string* why) -> std::optional<SampleBytes> {
        if (!MissingTools({"ffmpeg"}).empty()) {
            *why = "ffmpeg is not installed";
            return std::nullopt;
        }
        return MakeWithFfmpeg(work, file, options, why);
    };
}

SampleMaker SharedSample(std::string name) {
    return [name](const fs::path&, std::string* why) -> std::optional<SampleBytes> {
        auto bytes = FixtureBytes(SharedFixtures() / "exiftool-samples" / name);
        if (!bytes) *why = name + " is not there";
        return bytes;
    };
}

// A file `file` that a Debian tool writes (its path is the last argument);
// `input` is fed to the tool.
SampleMaker Tool(std::string file, std::vector<std::string> args, std::string input = {}) {
    // Only the first argument, the program, is looked up beforehand; the output path is added at
    // run time, when the work folder is known.
    return [file, args, input](const fs::path& work, std::string* why) -> std::optional<SampleBytes> {
        if (const std::string missing = MissingTools({args.front()}); !missing.empty()) {
            *why = missing;
            return std::nullopt;
        }
        std::vector<std::string> full = args;
        full.push_back((work / file).string());
        const ToolRun run = RunTool(full, {.stdinText = input});
        if (!run.Ok()) {
            *why = run.Describe();
            return std::nullopt;
        }
        return ReadFileBytes(work / file);
    };
}

// A file that a shell script writes to "$1" with the Debian tools `tools`.
SampleMaker Shell(std::string file, std::vector<std::string> tools, std::string script) {
    return [file, tools, script](const fs::path& work, std::string* why) -> std::optional<SampleBytes> {
        for (const std::string& tool : tools) {
            if (const std::string missing = MissingTools({tool}); !missing.empty()) {
                *why = missing;
                return std::nullopt;
            }
        }
        // After -c and the script, the second "sh" becomes $0, so the output path arrives as $1.
        // Passing it as an argument, not pasting it into the script, spares it from shell quoting.
        const ToolRun run = RunTool({"sh", "-c", script, "sh", (work / file).string()});
        if (!run.Ok()) {
            *why = run.Describe();
            return std::nullopt;
        }
        return ReadFileBytes(work / file);
    };
}

// The page size has to be set before the first table is created to take effect. One transaction
// around the 500 inserts avoids a commit for each row.
std::string SqliteScript() {
    std::string script = "PRAGMA page_size=4096; CREATE TABLE clip(id INTEGER PRIMARY KEY, name TEXT); BEGIN;";
    for (int i = 0; i < 500; ++i) script += "INSERT INTO clip(name) VALUES('clip " + std::to_string(i) + "');";
    return script + "COMMIT;";
}

std::string UpperExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    // Removes the leading dot, so "f001.jpg" gives "JPG"; a name without an extension gives an
    // empty string.
    if (!ext.empty()) ext.erase(0, 1);
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

// Each row gives a maker, the extension the recovered file must have, and whether it must match
// byte for byte. With false, the recovered file may be longer but must begin with the sample.
// Extensions have to be unique and upper case, because ExpectEverySampleRecovered looks for
// exactly one file under each.
std::vector<CarvingRow> CarvingRows() {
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
        {Tool("a.png", {"convert", "-size", "96x64", "gradient:red-blue"}), "PNG", true},
        {Tool("a.gif", {"convert", "-size", "96x64", "gradient:green-yellow"}), "GIF", true},
        {Tool("a.bmp", {"convert", "-size", "96x64", "gradient:white-black"}), "BMP", true},
        {Shell("a.aif", {"sox"}, "sox -n -r 8000 -c 1 -b 16 \"$1\" synth 0.5 sine 440"), "AIFF", true},
        {Shell("a.au", {"sox"}, "sox -n -r 8000 -c 1 -b 16 \"$1\" synth 0.5 sine 660"), "AU", true},
        {Shell("a.mp3", {"sox", "lame"},
               "sox -n -r 44100 -c 2 \"$1.wav\" synth 1 sine 440 && lame --quiet -b 128 \"$1.wav\" \"$1\""),
         "MP3", true},
        {Shell("a.ogg", {"sox", "oggenc"},
               "sox -n -r 44100 -c 2 -b 16 \"$1.wav\" synth 1 sine 550 && oggenc -Q -o \"$1\" \"$1.wav\""),
         "OGG", true},
        {Shell("a.cab", {"gcab"}, "cd \"$(dirname \"$1\")\" && seq 1 3000 > cab.txt && gcab -c \"$1\" cab.txt"), "CAB",
         true},
        {Shell("a.gz", {"gzip"}, "seq 1 3000 > \"$1.txt\" && gzip -9 -c \"$1.txt\" > \"$1\""), "GZ", false},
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

CarvingImage MakeCarvingImage(const fs::path& dir, std::uint64_t minBytes) {
    CarvingImage made;
    for (CarvingRow& row : CarvingRows()) {
        std::string why;
        auto bytes = row.make(dir, &why);
        if (!bytes) {
            std::printf("skipping the %s row: %s\n", row.extension.c_str(), why.c_str());
            continue;
        }
        // Samples and rows are appended together and only on success, so samples[i] always belongs
        // to rows[i].
        made.samples.push_back(std::move(*bytes));
        made.rows.push_back(row);
    }
    // With no rows the path stays empty and no image is written.
    if (made.rows.empty()) return made;
    // The first sample starts at byte 32768, after 64 sectors of zeros.
    SampleBytes image(64 * 512, 0);
    for (const SampleBytes& s : made.samples) {
        image.insert(image.end(), s.begin(), s.end());
        // Rounds up to a whole sector and adds 32 zero sectors, so each sample starts on a sector
        // boundary with a gap before it. A 1000-byte sample at 32768 ends at 33768, which rounds
        // to 33792 and grows to 50176.
        image.resize((image.size() + 511) / 512 * 512 + 32 * 512, 0);
    }
    made.path = dir / "carve.img";
    WriteFileBytes(made.path, image);
    std::error_code ec;
    // Only ever enlarges the file; an image already at least minBytes long keeps its size.
    if (image.size() < minBytes) fs::resize_file(made.path, minBytes, ec);
    // An empty path tells the caller that there is no usable image, even though rows and samples
    // are filled.
    if (ec) made.path.clear();
    return made;
}

void ExpectEverySampleRecovered(const CarvingImage& image, const fs::path& recovered, const std::string& context) {
    std::map<std::string, std::vector<SampleBytes>> byExtension;
    // The search goes into subfolders, so the folder layout of the recovered files does not
    // matter.
    for (const auto& entry : fs::recursive_directory_iterator(recovered))
        if (entry.is_regular_file()) byExtension[UpperExtension(entry.path())].push_back(ReadFileBytes(entry.path()));
    for (std::size_t i = 0; i < image.rows.size(); ++i) {
        const std::string& ext = image.rows[i].extension;
        // Indexing adds an empty list for an extension nobody recovered, so the count check below
        // reports 0 files.
        const auto& found = byExtension[ext];
        // A failed ASSERT leaves this function, so later rows go unchecked; the EXPECT checks
        // below let the loop go on.
        ASSERT_EQ(found.size(), 1u) << ext << "\n" << context;
        const SampleBytes& file = found.front();
        const SampleBytes& sample = image.samples[i];
        if (image.rows[i].exact) {
            // Comparing inside EXPECT_TRUE makes a failure print the two sizes, not the contents
            // of both files.
            EXPECT_TRUE(file == sample) << ext << ": " << file.size() << " bytes of " << sample.size();
        } else {
            // This must hold before std::equal runs, since that reads as many bytes from the
            // recovered file as the sample has.
            ASSERT_GE(file.size(), sample.size()) << ext;
            EXPECT_TRUE(std::equal(sample.begin(), sample.end(), file.begin())) << ext;
        }
    }
}

}  // namespace qvtest
