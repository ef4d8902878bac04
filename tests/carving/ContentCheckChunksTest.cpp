#include <gtest/gtest.h>

#include "tests/carving/ContentCheckCases.h"

namespace qvtest {
namespace {

std::vector<std::uint8_t> U32(std::uint32_t v, bool bigEndian = false) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * (bigEndian ? 3 - i : i))));
    return b;
}

TEST(ContentCheckChunks, RiffChunksReachTheStatedEnd) {
    const FileBytes odd = MakeWavSample(5001);
    const FileBytes wav = MakeWavSample(20000);
    const auto n = static_cast<std::int64_t>(wav.size());
    const FileBytes longData = Overwritten(wav, 40, U32(30000));  // the data chunk's length past the RIFF length
    const FileBytes badId = Overwritten(wav, 36, {0x01, 0x02, 0x03, 0x04});
    ExpectCases(
        {
            {"intact", wav, ContentVerdict::kWhole},
            {"odd data without a pad byte", odd, ContentVerdict::kWhole},
            {"slack after the RIFF length", Followed(odd, Noise(700, 1)), ContentVerdict::kWhole},
            {"cut short", Cut(wav, wav.size() - 100), ContentVerdict::kBroken, n - 100, n - 100},
            {"a chunk longer than the file's length", longData, ContentVerdict::kBroken, 36, 36},
            {"a chunk of no type where one should start", badId, ContentVerdict::kBroken, 36, 36},
        },
        "RIFF");
}

TEST(ContentCheckChunks, IsoBoxesToTheLastWithAMovieBox) {
    const FileBytes mp4 = MakeMp4Sample(30000);
    const auto n = static_cast<std::int64_t>(mp4.size());
    const std::int64_t movie = n - 116;
    ExpectCases(
        {
            {"intact", mp4, ContentVerdict::kWhole},
            {"slack of zeros after the last box", Followed(mp4, Zeros(900)), ContentVerdict::kWhole},
            {"cut in the media data", Cut(mp4, 5000), ContentVerdict::kBroken, 5000, 5000},
            {"without its movie box", Cut(mp4, static_cast<std::size_t>(movie)), ContentVerdict::kBroken, movie, movie},
            {"a box length below its header", Overwritten(mp4, static_cast<std::size_t>(movie), U32(4, true)),
             ContentVerdict::kBroken, movie, movie},
        },
        "MP4");
}

TEST(ContentCheckChunks, GifBlocksToTheTrailer) {
    const FileBytes gif = MakeGifSample(3000);
    const auto n = static_cast<std::int64_t>(gif.size());
    ExpectCases(
        {
            {"intact", gif, ContentVerdict::kWhole},
            {"slack after the trailer", Followed(gif, Noise(500, 2)), ContentVerdict::kWhole},
            {"cut before the trailer", Cut(gif, gif.size() - 1), ContentVerdict::kBroken, n - 1, n - 1},
            {"cut in the image data", Cut(gif, 2000), ContentVerdict::kBroken, 2000, 2000},
            {"a foreign cluster over the blocks", Overwritten(gif, 1024, Zeros(2048)), ContentVerdict::kBroken, 1024,
             n},
        },
        "GIF");
}

TEST(ContentCheckChunks, BmpPixelsInsideTheFile) {
    const FileBytes bmp = MakeBmpSample(61, 40);
    const auto n = static_cast<std::int64_t>(bmp.size());
    // A header stating the largest width and height at 32 bits a pixel: its
    // rows times its height would not fit in 64 bits.
    FileBytes huge = bmp;
    for (const std::size_t at : {std::size_t{18}, std::size_t{22}}) {
        huge[at] = huge[at + 1] = huge[at + 2] = 0xFF;
        huge[at + 3] = 0x7F;
    }
    huge[28] = 32;
    huge[29] = 0;
    ExpectCases(
        {
            {"intact", bmp, ContentVerdict::kWhole},
            {"slack after the pixels", Followed(bmp, Noise(300, 3)), ContentVerdict::kWhole},
            {"cut in the pixels", Cut(bmp, bmp.size() - 10), ContentVerdict::kBroken, n - 10, n - 10},
            {"a size past any file", huge, ContentVerdict::kBroken, n, n},
        },
        "BMP");
}

TEST(ContentCheckChunks, Mp3FramesChainToTheLast) {
    const FileBytes mp3 = MakeMp3Sample(60, true);
    const FileBytes bare = MakeMp3Sample(60, false);
    const auto n = static_cast<std::int64_t>(mp3.size());
    const std::int64_t frames = 10 + 16;  // past the ID3v2 tag
    const std::int64_t block = frames + 20 * 417 + 100;
    ExpectCases(
        {
            {"intact with its tags", mp3, ContentVerdict::kWhole},
            {"intact without tags", bare, ContentVerdict::kWhole},
            {"slack of zeros after the frames", Followed(bare, Zeros(3000)), ContentVerdict::kWhole},
            {"cut in a frame", Cut(bare, 30 * 417 + 200), ContentVerdict::kBroken, 30 * 417 + 200, 30 * 417 + 200},
            {"cut in the ID3v1 tag", Cut(mp3, mp3.size() - 50), ContentVerdict::kBroken, n - 50, n - 50},
            {"a cluster of zeros over frames", Overwritten(mp3, static_cast<std::size_t>(block), Zeros(4096)),
             ContentVerdict::kBroken, block, block + 417},
        },
        "MP3");
}

TEST(ContentCheckChunks, TiffDirectoriesPlaceTheirStripsInsideTheFile) {
    const FileBytes intel = MakeTiffSample(5, false);
    const FileBytes motorola = MakeTiffSample(5, true);
    const auto n = static_cast<std::int64_t>(intel.size());
    // The directory's next-directory field pointing past the file.
    const std::size_t next = 8 + 2 + 8 * 12;
    ExpectCases(
        {
            {"intact, Intel order", intel, ContentVerdict::kWhole},
            {"intact, Motorola order", motorola, ContentVerdict::kWhole},
            {"one strip", MakeTiffSample(1, false), ContentVerdict::kWhole},
            {"slack after the last strip", Followed(intel, Noise(800, 4)), ContentVerdict::kWhole},
            {"cut in the last strip", Cut(intel, intel.size() - 300), ContentVerdict::kBroken, n - 300, n - 300},
            {"a next directory past the file", Overwritten(intel, next, U32(0x7FFFFFF0)), ContentVerdict::kBroken, n, n},
            {"a directory of no entries", Overwritten(intel, 8, {0, 0}), ContentVerdict::kBroken, 8, 8},
        },
        "TIFF");
}

}  // namespace
}  // namespace qvtest
