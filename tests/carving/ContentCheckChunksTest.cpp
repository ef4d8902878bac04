/*
 * Tables of intact and damaged samples for RIFF, MP4, GIF, BMP, MP3 and TIFF, each run by
 * ExpectCases. A test makes a sound sample, takes its length, derives damaged copies from it and
 * states the verdict with the offsets where the check may stop. Together the tables show what each
 * check can notice: replaced payload passes as structure only where just the blocks are walked,
 * and is broken where codes are decoded or a checksum covers it. Offsets are computed from the
 * sample's layout, so a change to a sample maker can move them.
 */
#include <gtest/gtest.h>

#include "tests/carving/ContentCheckCases.h"
#include "tests/carving/Mp3Samples.h"

namespace qvtest {
namespace {

std::vector<std::uint8_t> U32(std::uint32_t v, bool bigEndian = false) {
    std::vector<std::uint8_t> b;
    // Little-endian takes the lowest byte first, so 30000 (0x7530) becomes 30 75 00 00. Big-endian
    // starts with the shift by 24, so 4 becomes 00 00 00 04.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * (bigEndian ? 3 - i : i))));
    return b;
}

// A walk of blocks sees them but not their data: its best is structure only.
TEST(ContentCheckChunks, RiffChunksReachTheStatedEnd) {
    const FileBytes odd = MakeWavSample(5001);
    const FileBytes wav = MakeWavSample(20000);
    const auto n = static_cast<std::int64_t>(wav.size());
    const auto oddEnd = static_cast<std::int64_t>(odd.size());
    // Offset 40 is the length field of the chunk that starts at 36. The check is expected to
    // report the start of that chunk, not the field or the end of the file.
    const FileBytes longData = Overwritten(wav, 40, U32(30000));  // the data chunk's length past the RIFF length
    const FileBytes badId = Overwritten(wav, 36, {0x01, 0x02, 0x03, 0x04});
    // Zeros after the stated end are padding and leave no unknown tail, while noise there is
    // reported as a tail starting at the sample's end. A cut file stops at its new end, because
    // the last chunk runs past it.
    ExpectCases(
        {
            {"intact", wav, ContentVerdict::kStructureOnly},
            {"odd data without a pad byte", odd, ContentVerdict::kStructureOnly},
            {"zero padding after the RIFF length", Followed(odd, Zeros(700)), ContentVerdict::kStructureOnly},
            {"another file's bytes after the RIFF length", Followed(odd, Noise(700, 1)),
             ContentVerdict::kStructureOnly, oddEnd, oddEnd},
            {"samples another file's bytes replaced", Overwritten(wav, 4096, Noise(8192, 6)),
             ContentVerdict::kStructureOnly},
            {"cut short", Cut(wav, wav.size() - 100), ContentVerdict::kBroken, n - 100, n - 100},
            {"a chunk longer than the file's length", longData, ContentVerdict::kBroken, 36, 36},
            {"a chunk of no type where one should start", badId, ContentVerdict::kBroken, 36, 36},
        },
        "RIFF");
}

TEST(ContentCheckChunks, IsoBoxesToTheLastWithAMovieBox) {
    const FileBytes mp4 = MakeMp4Sample(30000);
    const auto n = static_cast<std::int64_t>(mp4.size());
    // The movie box is the last 116 bytes. Cutting there leaves only complete boxes, so that case
    // fails for the missing box alone and stops at the new end.
    const std::int64_t movie = n - 116;
    // 900 zeros pass as padding but 40,000 do not, so the amount matters as well as the value. A
    // box length of 4 cannot even cover the 8 bytes of length and type, and following it would put
    // the walk inside the box's own header.
    ExpectCases(
        {
            {"intact", mp4, ContentVerdict::kStructureOnly},
            {"zero padding after the last box", Followed(mp4, Zeros(900)), ContentVerdict::kStructureOnly},
            {"another file's bytes after the last box", Followed(mp4, Noise(900, 7)),
             ContentVerdict::kStructureOnly, n, n},
            {"more zeros after the last box than padding", Followed(mp4, Zeros(40000)), ContentVerdict::kBroken, n, n},
            {"media data another file's bytes replaced", Overwritten(mp4, 4096, Noise(8192, 6)),
             ContentVerdict::kStructureOnly},
            {"cut in the media data", Cut(mp4, 5000), ContentVerdict::kBroken, 5000, 5000},
            {"without its movie box", Cut(mp4, static_cast<std::size_t>(movie)), ContentVerdict::kBroken, movie, movie},
            {"a box length below its header", Overwritten(mp4, static_cast<std::size_t>(movie), U32(4, true)),
             ContentVerdict::kBroken, movie, movie},
        },
        "MP4");
}

// GIF's codes are decoded (their pixels counted, not made): verified.
TEST(ContentCheckChunks, GifCodesDecodeToEveryPixel) {
    const FileBytes gif = MakeGifSample(3000);
    const auto n = static_cast<std::int64_t>(gif.size());
    // Inside the first image's first sub-block, its length bytes kept.
    const std::size_t codes = 6 + 7 + 12 + 8 + 10 + 1 + 1 + 40;
    // Changed codes may go on decoding for a while before they fail, so those cases accept any
    // stop from the start of the damaged sub-block, or of the damage, to the end of the file.
    // Foreign bytes after the trailer lower even a fully decoded image to structure only.
    ExpectCases(
        {
            {"intact", gif, ContentVerdict::kWhole},
            {"a large image", MakeGifSample(200000), ContentVerdict::kWhole},
            {"zero padding after the trailer", Followed(gif, Zeros(500)), ContentVerdict::kWhole},
            {"another file's bytes after the trailer", Followed(gif, Noise(500, 2)),
             ContentVerdict::kStructureOnly, n, n},
            {"foreign bytes in the codes, the blocks kept", Overwritten(gif, codes, Noise(150, 8)),
             ContentVerdict::kBroken, static_cast<std::int64_t>(codes) - 41, n},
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
    // Width is at 18 and height at 22, both set to FF FF FF 7F, which is 2,147,483,647. At 4 bytes
    // a pixel the total is just under 2^64, about twice what a signed 64-bit integer holds. The
    // check must still say that the pixels run past the end of the file.
    for (const std::size_t at : {std::size_t{18}, std::size_t{22}}) {
        huge[at] = huge[at + 1] = huge[at + 2] = 0xFF;
        huge[at + 3] = 0x7F;
    }
    huge[28] = 32;
    huge[29] = 0;
    ExpectCases(
        {
            {"intact", bmp, ContentVerdict::kStructureOnly},
            {"zero padding after the pixels", Followed(bmp, Zeros(300)), ContentVerdict::kStructureOnly},
            {"another file's bytes after the pixels", Followed(bmp, Noise(300, 3)),
             ContentVerdict::kStructureOnly, n, n},
            {"pixels another file's bytes replaced", Overwritten(bmp, 1024, Noise(4096, 6)),
             ContentVerdict::kStructureOnly},
            {"cut in the pixels", Cut(bmp, bmp.size() - 10), ContentVerdict::kBroken, n - 10, n - 10},
            {"a size past any file", huge, ContentVerdict::kBroken, n, n},
        },
        "BMP");
}

FileBytes Text(std::size_t size, std::uint32_t seed) {
    const std::string text = SampleText(size, seed);
    return FileBytes(text.begin(), text.end());
}

// A Lyrics3 v2 block of one field.
FileBytes Lyrics3() {
    // These fields are 21 bytes long, so the size is written as 000021. It counts neither its own
    // six digits nor the closing LYRICS200.
    const std::string fields = "LYRICSBEGININD00002" "10";
    const std::string size = std::to_string(fields.size());
    const std::string block = fields + std::string(6 - size.size(), '0') + size + "LYRICS200";
    return FileBytes(block.begin(), block.end());
}

// MPEG audio's frames must cover the file to its trailers; they are verified
// by the music CRC of the encoder's info tag in the first frame, and
// without that tag the chain of frames is a walk of blocks.
TEST(ContentCheckChunks, Mp3FramesCoverTheFileToItsEnd) {
    const std::int64_t frames = 10 + 16;  // past the ID3v2 tag
    const FileBytes untagged = MakeMp3Sample(60, false);
    // The info tag is written over sound frames and the damage is done afterwards, so its CRC
    // still describes the undamaged audio. The frames run from 26 to 26 + 60 x 417 = 25,046.
    const FileBytes mp3 = WithInfoTag(MakeMp3Sample(60, true), frames, frames + 60 * 417);
    const FileBytes bare = WithInfoTag(untagged, 0, 60 * 417);
    const auto n = static_cast<std::int64_t>(mp3.size());
    const auto bareEnd = static_cast<std::int64_t>(bare.size());
    // 100 bytes into the frame that starts at 26 + 20 x 417 = 8,366, so that frame's header
    // survives and the chain first breaks at the next one.
    const std::int64_t block = frames + 20 * 417 + 100;
    // 200 bytes into the frame that starts at 12,510. Without an info tag the expected range,
    // 12,293 to 12,710, includes that start.
    const std::int64_t half = 30 * 417 + 200;
    // The ID3v1 tag, the last 128 bytes, kept so that the Lyrics3 case can put its block between
    // the frames and the tag.
    FileBytes tail(mp3.end() - 128, mp3.end());
    ExpectCases(
        {
            {"intact with its tags", mp3, ContentVerdict::kWhole},
            {"intact without tags", bare, ContentVerdict::kWhole},
            {"no info tag", untagged, ContentVerdict::kStructureOnly},
            {"no info tag, its ID3 tags", MakeMp3Sample(60, true), ContentVerdict::kStructureOnly},
            {"zero padding after the frames", Followed(bare, Zeros(3000)), ContentVerdict::kWhole},
            {"a Lyrics3 block before its ID3v1 tag", Followed(Followed(Cut(mp3, mp3.size() - 128), Lyrics3()), tail),
             ContentVerdict::kWhole},
            {"a byte of a frame's audio changed", Flipped(bare, 30 * 417 + 100), ContentVerdict::kBroken, 417, 417},
            {"a byte of a frame's audio changed, no info tag", Flipped(untagged, 30 * 417 + 100),
             ContentVerdict::kStructureOnly},
            {"another file's bytes after the frames", Followed(bare, Noise(3000, 5)), ContentVerdict::kBroken, bareEnd,
             bareEnd},
            {"more zeros after the frames than padding", Followed(bare, Zeros(20000)), ContentVerdict::kBroken, bareEnd,
             bareEnd},
            // The info tag's music CRC sees these, not where they are: from the first audio frame.
            {"its second half text", Overwritten(bare, half, Text(bare.size(), 4)), ContentVerdict::kBroken, 417, 417},
            {"its second half zeros", Overwritten(bare, half, Zeros(bare.size())), ContentVerdict::kBroken, 417, 417},
            {"no info tag, its second half text", Overwritten(untagged, half, Text(untagged.size(), 4)),
             ContentVerdict::kBroken, half - 417, half},
            {"cut in a frame", Cut(bare, 30 * 417 + 200), ContentVerdict::kBroken, 30 * 417 + 200, 30 * 417 + 200},
            {"cut in the ID3v1 tag", Cut(mp3, mp3.size() - 50), ContentVerdict::kBroken, n - 50, n - 50},
            {"a cluster of zeros over frames", Overwritten(mp3, static_cast<std::size_t>(block), Zeros(4096)),
             ContentVerdict::kBroken, frames + 417, frames + 417},
            {"no info tag, a cluster of zeros over frames",
             Overwritten(MakeMp3Sample(60, true), static_cast<std::size_t>(block), Zeros(4096)),
             ContentVerdict::kBroken, block - 417, block},
        },
        "MP3");
}

TEST(ContentCheckChunks, TiffDirectoriesPlaceTheirStripsInsideTheFile) {
    const FileBytes intel = MakeTiffSample(5, false);
    const FileBytes motorola = MakeTiffSample(5, true);
    const auto n = static_cast<std::int64_t>(intel.size());
    // The directory's next-directory field pointing past the file.
    const std::size_t next = 8 + 2 + 8 * 12;
    // Unlike in the RIFF, GIF and BMP tables, noise after the last strip is expected to leave no
    // unknown tail. A directory naming itself as the next must end as broken instead of being
    // walked again, with a stop between its start at 8 and the field at 106.
    ExpectCases(
        {
            {"intact, Intel order", intel, ContentVerdict::kStructureOnly},
            {"intact, Motorola order", motorola, ContentVerdict::kStructureOnly},
            {"one strip", MakeTiffSample(1, false), ContentVerdict::kStructureOnly},
            {"bytes after the last strip", Followed(intel, Noise(800, 4)), ContentVerdict::kStructureOnly},
            {"a strip another file's bytes replaced", Overwritten(intel, intel.size() - 900, Noise(500, 6)),
             ContentVerdict::kStructureOnly},
            {"a directory whose next is itself", Overwritten(intel, next, U32(8)), ContentVerdict::kBroken, 8, next},
            {"cut in the last strip", Cut(intel, intel.size() - 300), ContentVerdict::kBroken, n - 300, n - 300},
            {"a next directory past the file", Overwritten(intel, next, U32(0x7FFFFFF0)), ContentVerdict::kBroken, n, n},
            {"a directory of no entries", Overwritten(intel, 8, {0, 0}), ContentVerdict::kBroken, 8, 8},
        },
        "TIFF");
}

}  // namespace
}  // namespace qvtest
