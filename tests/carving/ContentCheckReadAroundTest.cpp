// Files made by the real tools (sox, ffmpeg, ImageMagick, lame), checked
// intact and in the shapes a deleted file whose place is guessed takes when
// it is read around a live file: a walk of blocks never makes such a file
// whole, and MPEG audio is whole only when its frames cover it to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/carving/ContentCheckCases.h"
#include "tests/carving/Mp3Samples.h"
#include "tests/support/FfmpegSample.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace qvtest {
namespace {

constexpr std::size_t kCluster = 512;
// The live file written 40 clusters into the deleted file's run: 20,000
// bytes, the rest of its last cluster zeros.
constexpr std::size_t kLiveAt = 40 * kCluster;

FileBytes LiveFile() {
    const std::string text = SampleText(20000, 7);
    return Followed(FileBytes(text.begin(), text.end()), Zeros(480));
}

FileBytes ReadAround(const FileBytes& bytes) { return Overwritten(bytes, kLiveAt, LiveFile()); }

// Runs a tool that writes `file` in `dir` (its last argument); its bytes.
FileBytes Made(const TempDir& dir, const std::string& file, std::vector<std::string> args) {
    args.push_back((dir / file).string());
    const ToolRun run = RunTool(args);
    EXPECT_TRUE(run.Ok()) << file << ": " << run.Describe();
    return ReadFileBytes(dir / file);
}

FileBytes Lame(const TempDir& dir, const std::string& file, std::vector<std::string> options) {
    options.insert(options.begin(), {"lame", "--quiet"});
    options.push_back((dir / "noise.wav").string());
    return Made(dir, file, options);
}

// An APEv2 tag of one item, header and footer, as taggers append it.
FileBytes ApeTag() {
    const std::string item = std::string("\x05\0\0\0\0\0\0\0Title\0", 14) + "Songs";
    FileBytes b;
    const auto part = [&](bool header) {
        const std::string fixed = "APETAGEX";
        b.insert(b.end(), fixed.begin(), fixed.end());
        const std::uint32_t fields[] = {2000, static_cast<std::uint32_t>(item.size() + 32), 1, header ? 0xA0000000u : 0x80000000u};
        for (const std::uint32_t v : fields)
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        b.resize(b.size() + 8, 0);
    };
    part(true);
    b.insert(b.end(), item.begin(), item.end());
    part(false);
    return b;
}

struct Sample {
    std::string name;
    FileBytes bytes;
    std::string format;
    ContentVerdict intact;
};

TEST(ContentCheckReadAround, AFileReadAroundALiveFileIsNeverWhole) {
    QV_SKIP_WITHOUT_TOOLS("sox", "lame", "ffmpeg", "convert");
    const TempDir dir("qv-readaround");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "22050", "-b", "16", "-c", "2", (dir / "noise.wav").string(), "synth", "4",
                         "pinknoise"})
                    .Ok());
    const auto ffmpeg = [&](const std::string& file, std::vector<std::string> options) {
        std::string error;
        const auto bytes = MakeWithFfmpeg(dir.path(), file, options, &error);
        EXPECT_TRUE(bytes) << error;
        return bytes.value_or(FileBytes{});
    };
    const auto convert = [&](const std::string& file, const std::string& kind) {
        const ToolRun run = RunTool({"convert", "-size", "200x150", "xc:gray", "+noise", "Random",
                                     kind + ":" + (dir / file).string()});
        EXPECT_TRUE(run.Ok()) << file << ": " << run.Describe();
        return ReadFileBytes(dir / file);
    };
    const FileBytes cbr = Lame(dir, "cbr.mp3", {"-b", "128"});
    const std::vector<Sample> samples = {
        {"WAV, 16 bits with a LIST chunk",
         ffmpeg("list.wav", {"-f", "lavfi", "-i", "sine=frequency=300:duration=2", "-c:a", "pcm_s16le"}), "RIFF",
         ContentVerdict::kStructureOnly},
        {"WAV, 8 bits of an odd length",
         ffmpeg("odd.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=8", "-af",
                         "atrim=end_sample=60001", "-c:a", "pcm_u8", "-bitexact"}),
         "RIFF", ContentVerdict::kStructureOnly},
        {"WAV, 16 bits stereo", ReadFileBytes(dir / "noise.wav"), "RIFF", ContentVerdict::kStructureOnly},
        {"BMP, version 3 header", convert("v3.bmp", "BMP3"), "BMP", ContentVerdict::kStructureOnly},
        {"BMP, version 5 header", convert("v5.bmp", "BMP"), "BMP", ContentVerdict::kStructureOnly},
        {"BMP, OS/2 header", convert("os2.bmp", "BMP2"), "BMP", ContentVerdict::kStructureOnly},
        {"GIF", Made(dir, "noise.gif", {"convert", "-size", "300x200", "xc:gray", "+noise", "Random"}), "GIF",
         ContentVerdict::kWhole},
        {"MP4, its movie box first",
         ffmpeg("first.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-c:v", "mpeg4", "-q:v",
                              "2", "-movflags", "+faststart"}),
         "MP4", ContentVerdict::kStructureOnly},
        {"MP3, constant bit rate", cbr, "MP3", ContentVerdict::kWhole},
        {"MP3, ID3 tags", Lame(dir, "id3.mp3", {"-b", "128", "--add-id3v2", "--tt", "Title", "--ta", "Artist"}), "MP3",
         ContentVerdict::kWhole},
        {"MP3, variable bit rate with a Xing header", Lame(dir, "vbr.mp3", {"-V", "2"}), "MP3", ContentVerdict::kWhole},
        {"MP3, an APEv2 tag", Followed(cbr, ApeTag()), "MP3", ContentVerdict::kWhole},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        ASSERT_GT(s.bytes.size(), kLiveAt + LiveFile().size());
        const ContentCheckResult intact = CheckBytes(s.bytes);
        EXPECT_EQ(intact.verdict, s.intact);
        EXPECT_EQ(intact.format, s.format);
        const ContentCheckResult around = CheckBytes(ReadAround(s.bytes));
        EXPECT_NE(around.verdict, ContentVerdict::kWhole);
        // MPEG audio is damaged from no later than where the live file
        // starts: the encoder's music CRC sees the change, not where it is,
        // so from the first audio frame on.
        if (s.format == "MP3") {
            EXPECT_EQ(around.verdict, ContentVerdict::kBroken);
            EXPECT_EQ(around.stopsAt, static_cast<std::int64_t>(FrameStarts(s.bytes)[1]));
        }
    }
}

// The rest of a file that is not the file's: text, zeros, or (an MP4's media
// data after its index) zeros that a walk of boxes cannot tell from data.
TEST(ContentCheckReadAround, AFileWhoseLastPartIsNotItsOwnIsBroken) {
    QV_SKIP_WITHOUT_TOOLS("sox", "lame", "ffmpeg");
    const TempDir dir("qv-readaround");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "22050", "-b", "16", "-c", "2", (dir / "noise.wav").string(), "synth", "4",
                         "pinknoise"})
                    .Ok());
    const FileBytes mp3 = Lame(dir, "cbr.mp3", {"-b", "128"});
    const std::size_t half = mp3.size() / 2 / kCluster * kCluster;
    const auto audio = static_cast<std::int64_t>(FrameStarts(mp3)[1]);
    const std::string text = SampleText(mp3.size() - half, 3);
    std::string error;
    const auto mp4 = MakeWithFfmpeg(dir.path(), "first.mp4",
                                    {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v", "mpeg4",
                                     "-q:v", "3", "-movflags", "+faststart"},
                                    &error);
    ASSERT_TRUE(mp4) << error;
    // The movie box is the second box: everything after it zeroed.
    const std::size_t ftyp = (std::size_t{(*mp4)[0]} << 24) | ((*mp4)[1] << 16) | ((*mp4)[2] << 8) | (*mp4)[3];
    const std::size_t moovEnd =
        ftyp + ((std::size_t{(*mp4)[ftyp]} << 24) | ((*mp4)[ftyp + 1] << 16) | ((*mp4)[ftyp + 2] << 8) | (*mp4)[ftyp + 3]);
    ASSERT_TRUE(std::equal(mp4->begin() + static_cast<std::ptrdiff_t>(ftyp) + 4,
                           mp4->begin() + static_cast<std::ptrdiff_t>(ftyp) + 8, "moov"));
    const struct {
        std::string name;
        FileBytes bytes;
        std::int64_t stopsFrom, stopsTo;
    } cases[] = {
        // The encoder's music CRC sees the change, not where it is: from the first audio frame.
        {"MP3, its second half text", Overwritten(mp3, half, FileBytes(text.begin(), text.end())), audio, audio},
        {"MP3, its second half zeros", Overwritten(mp3, half, Zeros(mp3.size() - half)), audio, audio},
        {"MP4, everything after its movie box zeros", Overwritten(*mp4, moovEnd, Zeros(mp4->size() - moovEnd)),
         static_cast<std::int64_t>(moovEnd), static_cast<std::int64_t>(moovEnd) + 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ContentCheckResult result = CheckBytes(c.bytes);
        EXPECT_EQ(result.verdict, ContentVerdict::kBroken);
        EXPECT_GE(result.stopsAt, c.stopsFrom);
        EXPECT_LE(result.stopsAt, c.stopsTo);
    }
}

// A PDF as ghostscript writes it: its pages' streams deflated and verified,
// but its XMP metadata stream raw text, which nothing verifies: structure
// only. A deflated stream's bytes changed break it there.
TEST(ContentCheckReadAround, APdfWithARawStreamIsStructureOnly) {
    QV_SKIP_WITHOUT_TOOLS("ps2pdf");
    const TempDir dir("qv-readaround");
    const std::string ps = "%!PS\n/Helvetica findfont 14 scalefont setfont\n"
                           "1 1 30 { 72 exch 20 mul 100 add moveto (A page of text made by a test) show } for\n"
                           "showpage\n72 720 moveto (Second page) show showpage\n";
    const auto source = dir.Write("text.ps", ps);
    const ToolRun run = RunTool({"ps2pdf", source.string(), (dir / "text.pdf").string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    const FileBytes pdf = ReadFileBytes(dir / "text.pdf");
    const std::string marker = "stream\n";
    const auto stream = std::search(pdf.begin(), pdf.end(), marker.begin(), marker.end()) - pdf.begin() +
                        static_cast<std::ptrdiff_t>(marker.size());
    ASSERT_LT(stream + 20, static_cast<std::ptrdiff_t>(pdf.size()));
    const ContentCheckResult intact = CheckBytes(pdf);
    EXPECT_EQ(intact.verdict, ContentVerdict::kStructureOnly);
    EXPECT_EQ(intact.format, "PDF");
    const ContentCheckResult changed = CheckBytes(Overwritten(pdf, static_cast<std::size_t>(stream) + 10, Zeros(8)));
    EXPECT_EQ(changed.verdict, ContentVerdict::kBroken);
    EXPECT_EQ(changed.stopsAt, stream);
}

// Photos a PDF holds as JPEG data (/DCTDecode), as ghostscript writes them
// from JPEG files (the data copied into the stream): each image is decoded
// to its end-of-image marker, so a PDF of deflated and JPEG-coded streams is
// whole, and zeros inside an image's data break it there. With its XMP
// metadata (raw text) the same PDF is structure only.
TEST(ContentCheckReadAround, APdfsJpegImagesAreDecoded) {
    QV_SKIP_WITHOUT_TOOLS("gs", "convert");
    const TempDir dir("qv-readaround");
    for (const std::string interlace : {"None", "Plane"}) {
        SCOPED_TRACE("interlace " + interlace);
        const FileBytes photo =
            Made(dir, "photo-" + interlace + ".jpg",
                 {"convert", "-size", "300x200", "xc:gray", "+noise", "Random", "-interlace", interlace});
        const auto pdf = [&](const std::string& file, bool metadata) {
            std::vector<std::string> args = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite"};
            if (!metadata) args.push_back("-dOmitXMP");
            args.insert(args.end(), {"--permit-file-read=" + dir.path().string() + "/", "-o", (dir / file).string(),
                                     "viewjpeg.ps", "-c",
                                     "(" + (dir / ("photo-" + interlace + ".jpg")).string() + ") viewJPEG showpage"});
            const ToolRun run = RunTool(args);
            EXPECT_TRUE(run.Ok()) << run.Describe();
            return ReadFileBytes(dir / file);
        };
        const FileBytes bare = pdf("bare-" + interlace + ".pdf", false);
        const auto image = std::search(bare.begin(), bare.end(), photo.begin(), photo.end()) - bare.begin();
        ASSERT_LT(image, static_cast<std::ptrdiff_t>(bare.size())) << "the photo's data is not in the PDF";
        const ContentCheckResult intact = CheckBytes(bare);
        EXPECT_EQ(intact.verdict, ContentVerdict::kWhole);
        EXPECT_EQ(intact.format, "PDF");
        const auto middle = static_cast<std::size_t>(image) + photo.size() / 2;
        const ContentCheckResult zeroed = CheckBytes(Overwritten(bare, middle, Zeros(512)));
        EXPECT_EQ(zeroed.verdict, ContentVerdict::kBroken);
        EXPECT_GE(zeroed.stopsAt, static_cast<std::int64_t>(middle) - 2048);
        EXPECT_LE(zeroed.stopsAt, static_cast<std::int64_t>(image) + static_cast<std::int64_t>(photo.size()));
        EXPECT_EQ(CheckBytes(pdf("xmp-" + interlace + ".pdf", true)).verdict, ContentVerdict::kStructureOnly);
    }
}

// UTF-16 text (a registry export) whose first letter completes a valid MPEG
// audio frame header after the byte-order mark.
TEST(ContentCheckReadAround, Utf16TextIsNeverMpegAudio) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    while (text.size() < 40000) text += "[HKEY_CURRENT_USER\\Software\\Test]\r\n\"Value\"=dword:00000001\r\n";
    FileBytes little = {0xFF, 0xFE};
    FileBytes big = {0xFE, 0xFF};
    for (const char c : text) {
        little.insert(little.end(), {static_cast<std::uint8_t>(c), 0});
        big.insert(big.end(), {0, static_cast<std::uint8_t>(c)});
    }
    // FF FE 57 00: an MPEG-1 Layer I frame header, 160 bytes long.
    ASSERT_EQ(little[2], 'W');
    for (const FileBytes& bytes : {little, big, ReadAround(little)}) {
        const ContentCheckResult result = CheckBytes(bytes);
        EXPECT_EQ(result.verdict, ContentVerdict::kNotChecked);
        EXPECT_EQ(result.format, "");
    }
}

}  // namespace
}  // namespace qvtest
