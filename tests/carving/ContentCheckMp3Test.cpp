// MPEG audio made by the real encoder (lame, and ffmpeg through it): a file
// is whole only when the check it carries (the music CRC of the encoder's
// info tag) matches its audio, a protected frame whose CRC does not match is
// damaged there, and a file that carries no check is structure only however
// well its frames chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/carving/ContentCheckCases.h"
#include "tests/carving/Mp3Samples.h"
#include "tests/support/FfmpegSample.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace qvtest {
namespace {

FileBytes Lame(const TempDir& dir, const std::string& wav, const std::string& file,
               std::vector<std::string> options) {
    options.insert(options.begin(), {"lame", "--quiet"});
    options.push_back((dir / wav).string());
    options.push_back((dir / file).string());
    const ToolRun run = RunTool(options);
    EXPECT_TRUE(run.Ok()) << file << ": " << run.Describe();
    return ReadFileBytes(dir / file);
}

// The frames after the first with their bytes after the header replaced by
// noise: the headers chain as before, the audio is another's.
FileBytes NoisePayloads(FileBytes mp3) {
    const std::vector<std::size_t> starts = FrameStarts(mp3);
    for (std::size_t i = 1; i + 1 < starts.size(); ++i) {
        const FileBytes noise = Noise(starts[i + 1] - starts[i] - 4, static_cast<std::uint32_t>(i));
        std::copy(noise.begin(), noise.end(), mp3.begin() + static_cast<std::ptrdiff_t>(starts[i] + 4));
    }
    return mp3;
}

// The first file's bytes up to `at`, the second's after it.
FileBytes Spliced(const FileBytes& first, const FileBytes& second, std::size_t at) {
    FileBytes bytes(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(at));
    bytes.insert(bytes.end(), second.begin() + static_cast<std::ptrdiff_t>(at), second.end());
    return bytes;
}

// An APEv2 footer alone, of one item, as a gain tool appends it after
// changing the audio's gain in place.
FileBytes GainToolTag() {
    const std::string item = std::string("\x0C\0\0\0\0\0\0\0MP3GAIN_UNDO\0", 21) + "+002,+002,N";
    FileBytes b(item.begin(), item.end());
    const std::string fixed = "APETAGEX";
    b.insert(b.end(), fixed.begin(), fixed.end());
    const std::uint32_t fields[] = {2000, static_cast<std::uint32_t>(item.size() + 32), 1, 0};
    for (const std::uint32_t v : fields)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    b.resize(b.size() + 8, 0);
    return b;
}

TEST(ContentCheckMp3, MpegAudioIsWholeOnlyWhereItsOwnCheckMatches) {
    QV_SKIP_WITHOUT_TOOLS("sox", "lame", "ffmpeg");
    const TempDir dir("qv-mp3check");
    for (const auto& [wav, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"pink.wav", {"-r", "22050", "-c", "2", "synth", "4", "pinknoise"}},
             {"brown.wav", {"-r", "22050", "-c", "2", "synth", "4", "brownnoise"}},
             {"low.wav", {"-r", "16000", "-c", "1", "synth", "3", "sine", "440"}}}) {
        std::vector<std::string> sox = {"sox", "-n", "-b", "16"};
        sox.insert(sox.end(), args.begin(), args.begin() + 4);
        sox.push_back((dir / wav).string());
        sox.insert(sox.end(), args.begin() + 4, args.end());
        const ToolRun run = RunTool(sox);
        ASSERT_TRUE(run.Ok()) << run.Describe();
    }
    const FileBytes cbr = Lame(dir, "pink.wav", "cbr.mp3", {"-b", "128"});
    const FileBytes other = Lame(dir, "brown.wav", "other.mp3", {"-b", "128"});
    const FileBytes vbr = Lame(dir, "pink.wav", "vbr.mp3", {"-V", "2"});
    const FileBytes guarded = Lame(dir, "pink.wav", "guarded.mp3", {"-p", "-b", "128"});
    const FileBytes guardedUntagged = Lame(dir, "pink.wav", "guarded-untagged.mp3", {"-p", "-t", "-b", "128"});
    const FileBytes untagged = Lame(dir, "pink.wav", "untagged.mp3", {"-t", "-b", "128"});
    std::string error;
    const auto ffmpeg =
        MakeWithFfmpeg(dir.path(), "ffmpeg.mp3",
                       {"-i", (dir / "pink.wav").string(), "-c:a", "libmp3lame", "-b:a", "128k"}, &error);
    ASSERT_TRUE(ffmpeg) << error;

    const std::vector<std::size_t> starts = FrameStarts(cbr);
    const std::vector<std::size_t> vbrStarts = FrameStarts(vbr);
    const std::vector<std::size_t> guardedStarts = FrameStarts(guarded);
    const std::vector<std::size_t> guardedUntaggedStarts = FrameStarts(guardedUntagged);
    ASSERT_GT(starts.size(), 100u);
    ASSERT_GT(vbrStarts.size(), 100u);
    ASSERT_GT(guardedStarts.size(), 100u);
    ASSERT_GT(guardedUntaggedStarts.size(), 100u);
    // Two encodings of one length at one bit rate: their frames lie alike.
    ASSERT_EQ(FrameStarts(other), starts);
    const auto frame = [](const std::vector<std::size_t>& s, std::size_t i) { return static_cast<std::int64_t>(s[i]); };
    // A bit of a protected frame's side information (after its header and CRC).
    const auto sideInfoFlipped = [](const FileBytes& mp3, const std::vector<std::size_t>& s) {
        return Flipped(mp3, s[60] + 6 + 3);
    };
    ExpectCases(
        {
            {"constant bit rate", cbr, ContentVerdict::kWhole},
            {"variable bit rate", vbr, ContentVerdict::kWhole},
            {"ID3v2 and ID3v1 tags",
             Lame(dir, "pink.wav", "id3.mp3", {"-b", "128", "--add-id3v2", "--tt", "Title", "--ta", "Artist"}),
             ContentVerdict::kWhole},
            {"written by ffmpeg", *ffmpeg, ContentVerdict::kWhole},
            {"protected frames", guarded, ContentVerdict::kWhole},
            {"the audio replaced by noise, the headers kept", NoisePayloads(cbr), ContentVerdict::kBroken,
             frame(starts, 1), frame(starts, 1)},
            {"variable bit rate, the audio replaced by noise", NoisePayloads(vbr), ContentVerdict::kBroken,
             frame(vbrStarts, 1), frame(vbrStarts, 1)},
            {"the second half another encoding's frames", Spliced(cbr, other, starts[starts.size() / 2]),
             ContentVerdict::kBroken, frame(starts, 1), frame(starts, 1)},
            {"one byte of audio changed", Flipped(cbr, starts[80] + 200), ContentVerdict::kBroken, frame(starts, 1),
             frame(starts, 1)},
            {"protected frames, a bit of side information changed", sideInfoFlipped(guarded, guardedStarts),
             ContentVerdict::kBroken, frame(guardedStarts, 60), frame(guardedStarts, 60)},
            {"protected frames without a tag, a bit of side information changed",
             sideInfoFlipped(guardedUntagged, guardedUntaggedStarts), ContentVerdict::kBroken,
             frame(guardedUntaggedStarts, 60), frame(guardedUntaggedStarts, 60)},
            // Nothing in these files checks their audio.
            {"protected frames without a tag", guardedUntagged, ContentVerdict::kStructureOnly},
            {"no tag", untagged, ContentVerdict::kStructureOnly},
            {"no tag, the audio replaced by noise", NoisePayloads(untagged), ContentVerdict::kStructureOnly},
            {"frames too small for the tag", Lame(dir, "low.wav", "low.mp3", {}), ContentVerdict::kStructureOnly},
            // A gain tool changes the audio in place and notes it: the
            // encoder's CRC no longer speaks for it.
            {"audio another's, a gain tool's note after it", Followed(NoisePayloads(cbr), GainToolTag()),
             ContentVerdict::kStructureOnly},
        },
        "MP3");
}

// A file read over clusters not its own: damaged from no later than its
// first byte that differs, where the check can see it. The encoder's music
// CRC sees every audio byte but cannot say which differs: damaged from the
// first audio frame. Without it the chain of headers is all the check
// sees: damaged from the last frame whose header chained (its length may be
// what is wrong), never from the header that failed after it.
TEST(ContentCheckMp3, DamageIsPlacedNoLaterThanTheFirstByteThatDiffers) {
    QV_SKIP_WITHOUT_TOOLS("sox", "lame");
    const TempDir dir("qv-mp3place");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", (dir / "pink.wav").string(), "synth", "8",
                         "pinknoise"})
                    .Ok());
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", (dir / "brown.wav").string(), "synth",
                         "8", "brownnoise"})
                    .Ok());
    const FileBytes cbr = Lame(dir, "pink.wav", "cbr.mp3", {"-b", "128"});
    const FileBytes other = Lame(dir, "brown.wav", "other.mp3", {"-b", "128"});
    const FileBytes vbr = Lame(dir, "pink.wav", "vbr.mp3", {"-V", "2"});
    const FileBytes untagged = Lame(dir, "pink.wav", "untagged.mp3", {"-t", "-b", "128"});
    constexpr std::size_t kCluster = 4096;
    constexpr std::size_t kFrom = 5 * kCluster;  // the first byte that differs
    ASSERT_GT(cbr.size(), 20 * kCluster);
    const auto audio = static_cast<std::int64_t>(FrameStarts(cbr)[1]);
    const auto vbrAudio = static_cast<std::int64_t>(FrameStarts(vbr)[1]);
    const auto from = static_cast<std::int64_t>(kFrom);
    // Five clusters of another encoding, whose frames lie as this one's,
    // then this file's own bytes a hundred further on: its frames chain
    // through the other's and stop only after them.
    FileBytes foreign(cbr.begin(), cbr.begin() + kFrom);
    foreign.insert(foreign.end(), other.begin() + kFrom, other.begin() + 2 * kFrom);
    foreign.insert(foreign.end(), cbr.begin() + 2 * kFrom + 100, cbr.end());
    // Ten clusters and a bit left out from `at`: the rest of the file read from further on.
    const auto skipped = [&](const FileBytes& mp3, std::size_t at) {
        FileBytes bytes(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(at));
        bytes.insert(bytes.end(), mp3.begin() + static_cast<std::ptrdiff_t>(at + 10 * kCluster + 300), mp3.end());
        return bytes;
    };
    // Inside a frame (at 128 kbit/s and 44.1 kHz, 49 frames fill five clusters exactly).
    const std::size_t inFrame = kFrom + 1000;
    const auto in = static_cast<std::int64_t>(inFrame);
    ExpectCases(
        {
            {"another encoding's frames, then its own shifted", foreign, ContentVerdict::kBroken, audio, audio},
            {"variable bit rate, clusters left out", skipped(vbr, kFrom), ContentVerdict::kBroken, vbrAudio, from},
            {"no tag, clusters left out", skipped(untagged, inFrame), ContentVerdict::kBroken, in - 418, in},
            {"no tag, text from inside a frame on",
             Overwritten(untagged, inFrame, FileBytes(untagged.size() - inFrame, static_cast<std::uint8_t>('t'))),
             ContentVerdict::kBroken, in - 418, in},
        },
        "MP3");
}

}  // namespace
}  // namespace qvtest
