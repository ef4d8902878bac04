// What libjpeg's decoder passes over without a word, and the check must
// not take as whole: a code longer than 16 bits (its fast path reads a
// zero), data bytes between the last block and the end marker (held in its
// bit buffer and dropped), each in a scan the walk reads with its look-ups
// and in one it reads a code at a time; an arithmetic-coded scan cut
// short (its decoder reads zeros at the marker). Where libjpeg's own
// program is installed, the code that is no code is placed where it reads
// it by its careful path, and reports it in its strict mode.
#include <gtest/gtest.h>

#include "carving/check/CheckedBytes.h"
#include "carving/check/JpegCheck.h"
#include "tests/carving/ContentCheckCases.h"
#include "tests/carving/check/JpegScanSamples.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace qvtest {
namespace {

ContentCheckResult Check(const FileBytes& bytes) {
    MemoryContentSource source(bytes);
    CheckedBytes checked(source, nullptr);
    return CheckJpeg(checked);
}

// Whether libjpeg's program in its strict mode reports the file corrupt;
// nothing when it is not installed.
std::optional<bool> StrictDecoderFails(const FileBytes& jpeg) {
    if (FindTool("djpeg").empty()) return std::nullopt;
    const TempDir dir("qvjpeg");
    const auto file = dir / "damaged.jpg";
    if (!WriteFileBytes(file, jpeg)) return std::nullopt;
    return !RunTool({"djpeg", "-strict", "-outfile", "/dev/null", file.string()}).Ok();
}

// Grey pictures of 18-bit blocks: DC codes 0 (no bits) and 10 (15 bits),
// one AC code 0 (end of block). Seventeen ones are no code: libjpeg reads
// them as a DC code, zero, on its fast path.
const std::string kBlock = "10" + std::string(15, '0') + "0";
const std::string kNoCode = std::string(17, '1') + "0";

FileBytes Grey(int width, int height, std::size_t noCodeAt) {
    std::vector<std::string> blocks(static_cast<std::size_t>(width / 8) * static_cast<std::size_t>(height / 8), kBlock);
    if (noCodeAt < blocks.size()) blocks[noCodeAt] = kNoCode;
    return WriteJpeg({.width = width, .height = height, .dc = {{1, 1}, {0, 15}}, .ac = {{1}, {0x00}},
                      .mcus = std::move(blocks)});
}

FileBytes BeforeTheEnd(FileBytes jpeg, const FileBytes& more) {
    jpeg.insert(jpeg.end() - 2, more.begin(), more.end());
    return jpeg;
}

struct Damage {
    std::string name;
    FileBytes jpeg;
    std::int64_t at;             // where the check finds it
    bool strictDecoderReports;  // libjpeg's program in its strict mode
};

// libjpeg's program reads a file 4,096 bytes at a time, and its decoder
// takes the careful path where fewer than 512 bytes are left of them.
constexpr std::size_t kCarefulPathAt = 4096 - 300;

std::vector<Damage> Damages() {
    std::vector<Damage> cases;
    // 73,728 bytes of scan data (walked with runs of codes looked up at
    // once) and 9,216 (walked a code at a time); the block that is no code (a 4-byte multiple
    // of blocks in) at the careful path's place, with more than the fast
    // path asks for after it.
    for (const auto& [size, width, height] : {std::tuple{"a large scan", 4096, 512}, {"a small scan", 1024, 256}}) {
        const std::string in = std::string(" in ") + size;
        const FileBytes intact = Grey(width, height, SIZE_MAX);
        const std::size_t start = ScanDataStart(intact);
        const std::size_t block = (kCarefulPathAt - start) / 9 * 4;  // 4 blocks: 9 bytes
        cases.push_back({"a code longer than 16 bits" + in, Grey(width, height, block),
                         static_cast<std::int64_t>(start + block / 4 * 9), true});
        const auto end = static_cast<std::int64_t>(intact.size()) - 2;
        cases.push_back({"a byte before the end marker" + in, BeforeTheEnd(intact, {0x3C}), end, false});
        cases.push_back({"three bytes before the end marker" + in, BeforeTheEnd(intact, {0x3C, 0x11, 0x7E}), end, false});
    }
    return cases;
}

TEST(JpegLeniency, WhatTheDecoderPassesOverIsDamage) {
    const bool haveDjpeg = !FindTool("djpeg").empty();
    if (!haveDjpeg) std::printf("djpeg is not installed: the damage is not held against its strict mode\n");
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.name);
        const ContentCheckResult result = Check(d.jpeg);
        EXPECT_EQ(result.verdict, ContentVerdict::kBroken);
        EXPECT_EQ(result.stopsAt, d.at);
        if (!d.strictDecoderReports) continue;
        if (const auto fails = StrictDecoderFails(d.jpeg)) EXPECT_TRUE(*fails);
    }
}

// An arithmetic-coded picture is decoded by libjpeg, which reads zeros
// once it meets a marker: cut short and closed with an end marker, it
// decodes without a warning. Such a frame is never whole, intact or cut;
// why is said.
TEST(JpegLeniency, ArithmeticCodedFramesAreNotCheckedWithWhy) {
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "sequential");
        const FileBytes jpeg = MakeJpegSample({.width = 320, .height = 240, .progressive = progressive, .arithmetic = true});
        const std::size_t start = ScanDataStart(jpeg);
        FileBytes cut = Cut(jpeg, start + (jpeg.size() - start) / 2);
        cut.insert(cut.end(), {0xFF, 0xD9});
        for (const auto& [name, bytes] : {std::pair{"intact", jpeg}, {"cut short, an end marker added", cut}}) {
            SCOPED_TRACE(name);
            const ContentCheckResult result = Check(bytes);
            EXPECT_EQ(result.verdict, ContentVerdict::kNotChecked);
            EXPECT_EQ(ContentNotCheckedText(result, false),
                      "its JPEG is arithmetic-coded, whose decoder does not tell a scan cut short from a whole one");
        }
    }
}

}  // namespace
}  // namespace qvtest
