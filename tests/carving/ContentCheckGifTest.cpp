#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carving/check/CheckedBytes.h"
#include "tests/carving/ContentCheckCases.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace qvtest {
namespace {

void PutLe16(FileBytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A comment extension that ends exactly at `to`, its sub-blocks of `fill`.
void PutCommentTo(FileBytes& b, std::size_t to, std::uint8_t fill) {
    b.insert(b.end(), {0x21, 0xFE});
    while (b.size() + 1 < to) {
        const std::size_t n = std::min<std::size_t>(255, to - b.size() - 2);
        b.push_back(static_cast<std::uint8_t>(n));
        b.insert(b.end(), n, fill);
    }
    b.push_back(0);
}

// An image of 16 by 16 pixels with its own table of 256 colours, a frame
// of an animation, its codes one a pixel.
void PutFrame(FileBytes& b, std::uint8_t seed) {
    b.insert(b.end(), {0x21, 0xF9, 4, 0, 20, 0, 0, 0});
    b.push_back(0x2C);
    for (const std::uint32_t v : {0, 0, 16, 16}) PutLe16(b, v);
    b.push_back(0x87);
    for (int i = 0; i < 768; ++i) b.push_back(static_cast<std::uint8_t>(i));
    std::vector<std::uint8_t> pixels(256);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * seed);
    PutGifCodes(b, 8, pixels);
}

struct Animation {
    FileBytes bytes;
    std::size_t lastCodes = 0;  // where the last frame's first sub-block starts
};

// Three frames, the second one's descriptor 100 bytes before the end of the
// check's first window, so its codes start in the next one; a long comment
// of 0xFF bytes after it, where a descriptor read from a window that has
// moved on would find its size.
Animation ThreeFrames() {
    Animation a;
    FileBytes& b = a.bytes;
    b = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe16(b, 16);
    PutLe16(b, 16);
    b.insert(b.end(), {0x80, 0, 0});  // a global table of 2 colours
    b.insert(b.end(), {0, 0, 0, 255, 255, 255});
    b.insert(b.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
    PutFrame(b, 3);
    PutCommentTo(b, CheckedBytes::kWindow - 100 - 8, 'c');
    PutFrame(b, 5);
    PutCommentTo(b, b.size() + 2 * CheckedBytes::kWindow, 0xFF);
    a.lastCodes = b.size() + 8 + 10 + 768 + 1;
    PutFrame(b, 7);
    b.push_back(0x3B);
    return a;
}

// The 9-bit code at `index` of the codes from `at` (the first sub-block's
// length byte) set to `code`.
FileBytes CodeSet(FileBytes bytes, std::size_t at, std::size_t index, std::uint32_t code) {
    for (std::size_t bit = 0; bit < 9; ++bit) {
        const std::size_t p = index * 9 + bit;
        std::uint8_t& byte = bytes.at(at + 1 + p / 8);
        const auto mask = static_cast<std::uint8_t>(1u << (p % 8));
        byte = static_cast<std::uint8_t>(((code >> bit) & 1) ? byte | mask : byte & ~mask);
    }
    return bytes;
}

// An animation as ImageMagick writes it: three frames of 721 x 961 (a
// plasma, a swirled gradient, noise), each with its own colour table.
FileBytes ImageMagickAnimation() {
    if (!MissingTools({"convert"}).empty()) return {};
    TempDir dir("qvgif");
    const auto path = dir / "animation.gif";
    const ToolRun run = RunTool({"convert", "-seed", "7", "-size", "721x961", "plasma:fractal", "(", "gradient:red-blue",
                                 "-swirl", "180", ")", "(", "xc:", "+noise", "Random", ")", "-delay", "20", "-loop", "0",
                                 path.string()});
    EXPECT_TRUE(run.Ok()) << run.Describe();
    return run.Ok() ? ReadFileBytes(path) : FileBytes{};
}

// Every frame's size is taken from its descriptor before its codes are
// read, wherever the windows of the check fall; past a frame's last pixel
// only its end code may come. An animation is whole, its cut or changed
// copies damaged.
TEST(ContentCheckGif, AnAnimationIsWholeAndItsDamagedCopiesAreNot) {
    const Animation built = ThreeFrames();
    const FileBytes& gif = built.bytes;
    const auto last = static_cast<std::int64_t>(built.lastCodes);
    const auto n = static_cast<std::int64_t>(gif.size());
    std::vector<ContentCase> cases{
        {"intact", gif, ContentVerdict::kWhole},
        {"cut in its last frame", Cut(gif, built.lastCodes + 100), ContentVerdict::kBroken, last, last + 100},
        {"its trailer gone", Cut(gif, gif.size() - 1), ContentVerdict::kBroken, n - 1, n - 1},
        // Its third code, a pixel, changed into the two pixels of the entry the second made.
        {"a code of its last frame changed", CodeSet(gif, built.lastCodes, 2, 258), ContentVerdict::kBroken, last,
         n - 2},
    };
    // The same from ImageMagick, when it is installed.
    if (const FileBytes real = ImageMagickAnimation(); !real.empty()) {
        const auto size = static_cast<std::int64_t>(real.size());
        cases.push_back({"ImageMagick's", real, ContentVerdict::kWhole});
        cases.push_back({"ImageMagick's, cut in its last frame", Cut(real, real.size() - 5000), ContentVerdict::kBroken,
                         size - 5000, size - 5000});
        cases.push_back({"ImageMagick's, a sector in its frames zeroed", Overwritten(real, real.size() / 2, Zeros(512)),
                         ContentVerdict::kBroken, 0, size / 2 + 512});
    }
    ExpectCases(cases, "GIF");
}

}  // namespace
}  // namespace qvtest
