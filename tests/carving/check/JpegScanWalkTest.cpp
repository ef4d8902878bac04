// The scan walk against libjpeg's decode: where the walk takes a frame its
// verdict is the check's, whole or damaged, and it finds damage wherever
// the decode does, no later; the frames it does not take get the decode's
// verdict and place. Intact pictures of every common shape are whole by the
// walk itself, so the decode is not what the check runs on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "carving/check/CheckedBytes.h"
#include "carving/check/JpegCheck.h"
#include "engine/scan/StopToken.h"
#include "tests/carving/ContentCheckCases.h"
#include "tests/carving/check/JpegScanSamples.h"

namespace qvtest {
namespace {

using Check = ContentCheckResult (*)(CheckedBytes&);

ContentCheckResult CheckWith(const FileBytes& bytes, Check check) {
    MemoryContentSource source(bytes);
    CheckedBytes checked(source, nullptr);
    return check(checked);
}

// The check's verdict is the walk's where the walk reads the frame to its
// end (never more lenient than the decode, finding its damage no later),
// the decode's elsewhere. Returns the walk's verdict (not checked where it
// leaves the frame to the decode).
ContentVerdict ExpectTheWalksVerdict(const std::string& name, const FileBytes& bytes) {
    SCOPED_TRACE(name);
    const ContentCheckResult decoded = CheckWith(bytes, CheckJpegByDecode);
    const ContentCheckResult checked = CheckWith(bytes, CheckJpeg);
    const ContentCheckResult walked = CheckWith(bytes, CheckJpegByWalk);
    const ContentCheckResult& expected = walked.verdict == ContentVerdict::kNotChecked ? decoded : walked;
    EXPECT_EQ(checked.verdict, expected.verdict);
    EXPECT_EQ(checked.stopsAt, expected.stopsAt);
    EXPECT_EQ(checked.endsAt, expected.endsAt);
    if (walked.verdict == ContentVerdict::kNotChecked) return walked.verdict;
    if (decoded.verdict == ContentVerdict::kBroken) {
        EXPECT_EQ(walked.verdict, ContentVerdict::kBroken);
        EXPECT_LE(walked.stopsAt, decoded.stopsAt);
    }
    if (walked.verdict == ContentVerdict::kWhole) {
        EXPECT_EQ(decoded.verdict, ContentVerdict::kWhole);
        EXPECT_EQ(walked.endsAt, decoded.endsAt);
    }
    return walked.verdict;
}

void ExpectWholeByTheWalk(const std::string& name, const FileBytes& bytes, std::int64_t end = -1) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExpectTheWalksVerdict(name, bytes), ContentVerdict::kWhole);
    EXPECT_EQ(CheckWith(bytes, CheckJpeg).endsAt, end < 0 ? static_cast<std::int64_t>(bytes.size()) : end);
}

void ExpectBrokenByTheWalk(const std::string& name, const FileBytes& bytes, std::int64_t at) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExpectTheWalksVerdict(name, bytes), ContentVerdict::kBroken);
    EXPECT_EQ(CheckWith(bytes, CheckJpeg).stopsAt, at);
}

FileBytes Inserted(FileBytes bytes, std::size_t at, const FileBytes& more) {
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
    return bytes;
}

// The restart markers in the scan data.
std::vector<std::size_t> RestartMarkers(const FileBytes& jpeg) {
    std::vector<std::size_t> at;
    for (std::size_t p = ScanDataStart(jpeg); p + 1 < jpeg.size(); ++p)
        if (jpeg[p] == 0xFF && jpeg[p + 1] >= 0xD0 && jpeg[p + 1] <= 0xD7) at.push_back(p);
    return at;
}

// Damage of every kind the scan data takes: cut, bytes flipped, restart
// markers renumbered, dropped or doubled, bytes between the last MCU and the
// end marker, the end marker lost.
std::vector<std::pair<std::string, FileBytes>> Damaged(const FileBytes& jpeg) {
    std::vector<std::pair<std::string, FileBytes>> cases;
    const std::size_t start = ScanDataStart(jpeg);
    const std::size_t n = jpeg.size();
    const std::size_t data = n - 2 - start;
    for (std::size_t cut : {start, start + 1, start + data / 3, start + data / 2, n - 3, n - 2, n - 1})
        if (cut > start - 1 && cut < n) cases.emplace_back("cut at " + std::to_string(cut), Cut(jpeg, cut));
    for (std::size_t k = 0; k <= 7; ++k) {
        const std::size_t at = start + std::min(data - 1, data * k / 7);
        cases.emplace_back("byte flipped at " + std::to_string(at), Flipped(jpeg, at));
        FileBytes low = jpeg;
        low[at] ^= 1;
        cases.emplace_back("low bit flipped at " + std::to_string(at), low);
    }
    const std::vector<std::size_t> restarts = RestartMarkers(jpeg);
    if (!restarts.empty()) {
        for (std::size_t at : {restarts.front(), restarts.back()}) {
            FileBytes renumbered = jpeg;
            renumbered[at + 1] = static_cast<std::uint8_t>(0xD0 + ((renumbered[at + 1] - 0xD0 + 1) & 7));
            cases.emplace_back("restart marker renumbered at " + std::to_string(at), renumbered);
            FileBytes dropped = jpeg;
            dropped.erase(dropped.begin() + static_cast<std::ptrdiff_t>(at), dropped.begin() + static_cast<std::ptrdiff_t>(at) + 2);
            cases.emplace_back("restart marker dropped at " + std::to_string(at), dropped);
            cases.emplace_back("restart marker doubled at " + std::to_string(at),
                               Inserted(jpeg, at, {jpeg[at], jpeg[at + 1]}));
            cases.emplace_back("a byte before the restart marker at " + std::to_string(at), Inserted(jpeg, at, {0x00}));
        }
    }
    cases.emplace_back("a byte before the end marker", Inserted(jpeg, n - 2, {0x55}));
    cases.emplace_back("a stuffed FF before the end marker", Inserted(jpeg, n - 2, {0xFF, 0x00}));
    cases.emplace_back("a comment before the end marker", Inserted(jpeg, n - 2, {0xFF, 0xFE, 0x00, 0x04, 'h', 'i'}));
    cases.emplace_back("a restart marker before the end marker", Inserted(jpeg, n - 2, {0xFF, 0xD3}));
    cases.emplace_back("another image's start for the end marker", Overwritten(jpeg, n - 1, {0xD8}));
    cases.emplace_back("a second scan before the end marker", Inserted(jpeg, n - 2, {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0}));
    return cases;
}

// What libjpeg reads as the same data: FFs filling before a marker, more
// FFs before a stuffed FF's 00, bytes after the end marker (not the JPEG's).
void ExpectVariationsWholeByTheWalk(const FileBytes& jpeg) {
    const std::size_t n = jpeg.size();
    ExpectWholeByTheWalk("fill before the end marker", Inserted(jpeg, n - 2, {0xFF, 0xFF, 0xFF}));
    ExpectWholeByTheWalk("other bytes after the end marker", Followed(jpeg, Noise(300, 7)),
                         static_cast<std::int64_t>(n));
    const std::vector<std::size_t> restarts = RestartMarkers(jpeg);
    if (!restarts.empty())
        for (std::size_t at : {restarts.front(), restarts.back()})
        ExpectWholeByTheWalk("fill before the restart marker at " + std::to_string(at), Inserted(jpeg, at, {0xFF, 0xFF}));
    for (std::size_t p = ScanDataStart(jpeg); p + 1 < n; ++p) {
        if (jpeg[p] != 0xFF || jpeg[p + 1] != 0x00) continue;
        ExpectWholeByTheWalk("more FFs before the stuffed FF at " + std::to_string(p), Inserted(jpeg, p, {0xFF, 0xFF}));
        break;
    }
}

struct NamedShape {
    std::string name;
    JpegSampleShape shape;
};

const std::vector<NamedShape>& Shapes() {
    static const std::vector<NamedShape> shapes = {
        {"4:2:0", {.width = 320, .height = 240}},
        {"4:4:4", {.width = 333, .height = 251, .lumaH = 1, .lumaV = 1}},
        {"4:2:2", {.width = 200, .height = 120, .lumaH = 2, .lumaV = 1}},
        {"4:4:0", {.width = 120, .height = 200, .lumaH = 1, .lumaV = 2}},
        {"grey", {.width = 257, .height = 129, .grey = true}},
        {"1x1 colour", {.width = 1, .height = 1}},
        {"1x1 grey", {.width = 1, .height = 1, .grey = true}},
        {"17x9", {.width = 17, .height = 9}},
        {"1000x3", {.width = 1000, .height = 3}},
        {"3x1000 grey", {.width = 3, .height = 1000, .grey = true}},
        {"optimised tables", {.width = 500, .height = 375, .optimized = true}},
        {"a restart every MCU", {.width = 160, .height = 120, .restartMcus = 1}},
        {"a restart every 7 MCUs", {.width = 99, .height = 77, .restartMcus = 7, .lumaH = 1, .lumaV = 1}},
        {"grey, a restart every 13 MCUs", {.width = 130, .height = 90, .restartMcus = 13, .grey = true}},
        {"quality 100", {.width = 256, .height = 256, .lumaH = 1, .lumaV = 1, .quality = 100}},
        {"large, restarts", {.width = 1600, .height = 1200, .restartMcus = 64}},
        {"large grey, optimised, quality 98", {.width = 1200, .height = 1200, .grey = true, .optimized = true,
         .quality = 98}},
    };
    return shapes;
}

TEST(JpegScanWalk, IntactPicturesAreWholeByTheWalk) {
    for (const auto& [name, shape] : Shapes()) {
        SCOPED_TRACE(name);
        const FileBytes jpeg = MakeJpegSample(shape);
        ExpectWholeByTheWalk("intact", jpeg);
        ExpectVariationsWholeByTheWalk(jpeg);
    }
}

TEST(JpegScanWalk, DamagedPicturesAreBrokenByTheWalkWhereverTheDecodeIs) {
    for (const auto& [shapeName, shape] : Shapes()) {
        SCOPED_TRACE(shapeName);
        const FileBytes jpeg = MakeJpegSample(shape);
        for (const auto& [name, bytes] : Damaged(jpeg)) ExpectTheWalksVerdict(name, bytes);
        // Data bytes between the last block and the end marker: libjpeg
        // may hold them in its bit buffer and drop them.
        const auto end = static_cast<std::int64_t>(jpeg.size() - 2);
        ExpectBrokenByTheWalk("a byte before the end marker", Inserted(jpeg, jpeg.size() - 2, {0x55}), end);
        ExpectBrokenByTheWalk("a stuffed FF before the end marker", Inserted(jpeg, jpeg.size() - 2, {0xFF, 0x00}), end);
    }
}

// A picture without Huffman tables (Motion-JPEG): libjpeg puts in the
// standard ones, and so does the walk.
TEST(JpegScanWalk, TablesLibjpegPutsInAreWalked) {
    FileBytes jpeg = MakeJpegSample(64, 48, false);
    for (std::size_t p = 2; p + 4 < jpeg.size();) {
        const std::size_t length = static_cast<std::size_t>(jpeg[p + 2] << 8 | jpeg[p + 3]);
        if (jpeg[p + 1] == 0xDA) break;
        if (jpeg[p + 1] == 0xC4) {
            jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(p), jpeg.begin() + static_cast<std::ptrdiff_t>(p + 2 + length));
            continue;
        }
        p += 2 + length;
    }
    ExpectWholeByTheWalk("no Huffman tables", jpeg);
}

// Tables of the written JPEGs: DC codes 0 (a difference of 0 bits) and 10
// (15 bits), one AC code 0 (end of block); a block is then "00", or 18
// bits with 15 ones (an FF byte wherever it falls) or 15 zeros.
HuffmanSpec DcZeroOr15() { return {{1, 1}, {0, 15}}; }
HuffmanSpec AcEndOnly() { return {{1}, {0x00}}; }
const std::string kEmpty = "00";
const std::string kOnes = "10" + std::string(15, '1') + "0";
const std::string kZeros = "10" + std::string(15, '0') + "0";

std::vector<std::string> Blocks(std::initializer_list<std::pair<std::size_t, std::string>> runs) {
    std::vector<std::string> blocks;
    for (const auto& [count, bits] : runs) blocks.insert(blocks.end(), count, bits);
    return blocks;
}

WrittenJpeg Grey(int width, int height, std::vector<std::string> mcus, unsigned restart = 0) {
    return {.width = width, .height = height, .dc = DcZeroOr15(), .ac = AcEndOnly(), .restartMcus = restart,
            .mcus = std::move(mcus)};
}

// The walk reads the scan data a window (64 KiB) at a time from its start:
// a stuffed FF, the end marker and a restart marker each split by the
// window's edge.
TEST(JpegScanWalk, BytesSplitByTheReadWindowAreRead) {
    constexpr std::size_t kEdge = CheckedBytes::kWindow;
    struct Case {
        std::string name;
        FileBytes jpeg;
        std::uint8_t second;  // the byte after the FF at the window's last byte
    };
    // 2 bits a block: 262139 blocks end 2 bits short of the edge, where the
    // ones of the next block start.
    const std::vector<Case> cases = {
        {"a stuffed FF", WriteJpeg(Grey(4096, 4096, Blocks({{262139, kEmpty}, {1, kOnes}, {4, kEmpty}}))), 0x00},
        {"the end marker", WriteJpeg(Grey(8160, 2056, Blocks({{262140, kEmpty}}))), 0xD9},
        // 24576 blocks of 18 bits and 40956 of 2 fill the window to its
        // edge, where the first interval ends.
        {"a restart marker",
         WriteJpeg(Grey(4128, 1024, Blocks({{24576, kZeros}, {40956, kEmpty}, {516, kEmpty}}), 65532)), 0xD0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t start = ScanDataStart(c.jpeg);
        ASSERT_EQ(c.jpeg.at(start + kEdge - 1), 0xFF);
        ASSERT_EQ(c.jpeg.at(start + kEdge), c.second);
        ExpectWholeByTheWalk(c.name, c.jpeg);
        ExpectVariationsWholeByTheWalk(c.jpeg);
        for (const auto& [name, bytes] : Damaged(c.jpeg)) ExpectTheWalksVerdict(name, bytes);
        ExpectTheWalksVerdict("cut at the edge", Cut(c.jpeg, start + kEdge));
        ExpectTheWalksVerdict("flipped at the edge", Flipped(c.jpeg, start + kEdge));
    }
}

// AC codes of the written JPEGs: 00 end of block, 01 one coefficient, 100
// sixteen zeros, 101 fourteen zeros and a coefficient, 110 fifteen zeros
// and a coefficient (each coefficient one bit after its code).
HuffmanSpec AcRuns() { return {{0, 2, 3}, {0x00, 0x01, 0xF0, 0xE1, 0xF1}}; }
WrittenJpeg Runs(std::vector<std::string> blocks) {
    const int width = static_cast<int>(blocks.size()) * 8;
    return {.width = width, .height = 8, .dc = {{1}, {0}}, .ac = AcRuns(), .mcus = std::move(blocks)};
}

// Blocks that reach their 64th coefficient end there without an
// end-of-block code: the next block's DC code follows. libjpeg lets a run
// past the 64th pass without a word; the walk finds it damaged, as it does
// bits that are no code.
TEST(JpegScanWalk, BlocksEndAtTheirLastCoefficient) {
    const std::string full = "0" + [] {
        std::string s;
        for (int i = 0; i < 63; ++i) s += "011";
        return s;
    }();
    const std::string runToLast = "0" "100" "100" "100" "1011";
    const std::string end = "000";
    const std::string runPastLast = "0" "100" "100" "100" "1101";
    const std::string zerosPastLast = "0" "100" "100" "100" "100";
    const std::string noCode = "0" "111";
    ExpectWholeByTheWalk("every coefficient", WriteJpeg(Runs({full, end, full, full, end})));
    ExpectWholeByTheWalk("a run to the last coefficient", WriteJpeg(Runs({runToLast, end, runToLast, runToLast})));
    ExpectWholeByTheWalk("mixed", WriteJpeg(Runs({end, full, runToLast, end, "0" "011" "101" "1" "00", full})));
    const auto start = static_cast<std::int64_t>(ScanDataStart(WriteJpeg(Runs({end}))));
    ExpectBrokenByTheWalk("a run past the last coefficient", WriteJpeg(Runs({runPastLast, end})), start);
    ExpectBrokenByTheWalk("sixteen zeros past the last", WriteJpeg(Runs({zerosPastLast, end})), start);
    ExpectBrokenByTheWalk("bits that are no code", WriteJpeg(Runs({end, end, end, noCode, end})), start + 1);
}

// Scans of random codes from tables of short codes (sixteen zeros in one
// bit, so a look-up holds runs that pass a block's end), each block coded as
// libjpeg reads it: runs may end a block at its 64th coefficient or pass it.
// The walk finds damage wherever the decode does, intact and with a bit
// flipped; those whose runs all end in their block are whole.
TEST(JpegScanWalk, RandomScansOfShortCodesGetTheDecodesVerdict) {
    const HuffmanSpec dc{{1, 1, 1}, {0, 1, 3}};  // 0, 10 (one bit), 110 (three bits)
    // 0 sixteen zeros, 10 end of block, 110 one coefficient, 1110 a zero and
    // one, 11110 fourteen zeros and one, 111110 fifteen zeros and two bits.
    const HuffmanSpec ac{{1, 1, 1, 1, 1, 1}, {0xF0, 0x00, 0x01, 0x11, 0xE1, 0xF2}};
    struct Code {
        std::string bits;
        int extra;
        int step;  // 0: the end of the block
    };
    const std::vector<Code> codes = {{"0", 0, 16},    {"10", 0, 0},     {"110", 1, 1},
                                     {"1110", 1, 2}, {"11110", 1, 15}, {"111110", 2, 16}};
    std::uint32_t seed = 5;
    auto next = [&seed](std::uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    int wholeByWalk = 0;
    for (int image = 0; image < 300; ++image) {
        const int blocks = 1 + static_cast<int>(next(12));
        std::vector<std::string> mcus;
        for (int b = 0; b < blocks; ++b) {
            const int dcCode = static_cast<int>(next(3));
            std::string bits = std::vector<std::string>{"0", "10" "1", "110" "101"}[static_cast<std::size_t>(dcCode)];
            for (int k = 1; k < 64;) {
                const Code& code = codes[next(static_cast<std::uint32_t>(codes.size()))];
                bits += code.bits;
                for (int e = 0; e < code.extra; ++e) bits += next(2) != 0 ? '1' : '0';
                if (code.step == 0) break;
                k += code.step;
            }
            mcus.push_back(bits);
        }
        WrittenJpeg written{.width = blocks * 8, .height = 8, .dc = dc, .ac = ac, .mcus = mcus};
        written.restartMcus = image % 3 == 0 ? 2 : 0;
        const FileBytes jpeg = WriteJpeg(written);
        SCOPED_TRACE("image " + std::to_string(image));
        wholeByWalk += ExpectTheWalksVerdict("intact", jpeg) == ContentVerdict::kWhole ? 1 : 0;
        const std::size_t start = ScanDataStart(jpeg);
        FileBytes flipped = jpeg;
        flipped[start + next(static_cast<std::uint32_t>(jpeg.size() - 2 - start))] ^= static_cast<std::uint8_t>(1u << next(8));
        ExpectTheWalksVerdict("a bit flipped", flipped);
    }
    // Most blocks pass their end somewhere (damage the decode lets pass); a
    // good share do not.
    EXPECT_GT(wholeByWalk, 20);
}

// Frames and tables libjpeg refuses once it starts the decode (after the
// header the walk starts from): the walk leaves each to it.
TEST(JpegScanWalk, FramesTheDecodeRefusesAreLeftToIt) {
    WrittenJpeg fractional = Grey(48, 8, std::vector<std::string>(2, std::string(12, '0')));
    fractional.components = {{2, 1}, {3, 1}, {1, 1}};  // 3:2 across: libjpeg upsamples by whole factors
    WrittenJpeg tooManyBlocks = Grey(32, 16, std::vector<std::string>(1, std::string(24, '0')));
    tooManyBlocks.components = {{2, 2}, {2, 2}, {2, 2}};
    WrittenJpeg dcTooLong = Grey(8, 8, {"000"});
    dcTooLong.dc = {{1, 1}, {0, 16}};
    WrittenJpeg allOnes = Grey(8, 8, {"00"});
    allOnes.ac = {{2}, {0x00, 0x01}};
    const std::vector<std::pair<std::string, WrittenJpeg>> cases = {
        {"sampling of no whole factor", fractional},
        {"twelve blocks in an MCU", tooManyBlocks},
        {"a DC code of 16 bits", dcTooLong},
        {"a table whose code is all ones", allOnes},
    };
    for (const auto& [name, jpeg] : cases) {
        const FileBytes bytes = WriteJpeg(jpeg);
        EXPECT_EQ(ExpectTheWalksVerdict(name, bytes), ContentVerdict::kNotChecked) << name;
        EXPECT_EQ(CheckWith(bytes, CheckJpegByDecode).verdict, ContentVerdict::kBroken) << name;
    }
}

// libjpeg keeps a DC prediction past the range of an int without a word;
// the walk need not follow the values.
TEST(JpegScanWalk, DcDifferencesPastAnIntAreWhole) {
    ExpectWholeByTheWalk("65792 blocks of +32767", WriteJpeg(Grey(2056, 2048, Blocks({{65792, kOnes}}))));
}

// The bytes of a file whose reader asks for a stop once a read reaches
// `stopAt`, and counts the reads after it.
class StoppingSource final : public IContentSource {
public:
    StoppingSource(const FileBytes& bytes, std::int64_t stopAt, StopToken& stop)
        : bytes_(bytes), stopAt_(stopAt), stop_(stop) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    bool Read(std::int64_t offset, std::span<std::uint8_t> out) override {
        if (stop_.IsStopped()) ++readsAfterStop_;
        if (offset + static_cast<std::int64_t>(out.size()) > stopAt_) stop_.RequestStop();
        std::copy_n(bytes_.begin() + offset, out.size(), out.begin());
        return true;
    }
    int ReadsAfterStop() const { return readsAfterStop_; }

private:
    const FileBytes& bytes_;
    std::int64_t stopAt_;
    StopToken& stop_;
    int readsAfterStop_ = 0;
};

// A stop asked for while the walk reads ends the check there, not checked;
// a read that fails is not checked either, never broken.
TEST(JpegScanWalk, AStopOrAFailedReadTellsNothing) {
    const FileBytes jpeg = MakeJpegSample(1600, 1200, false);
    const auto start = static_cast<std::int64_t>(ScanDataStart(jpeg));
    ASSERT_GT(jpeg.size(), static_cast<std::size_t>(start) + 3 * CheckedBytes::kWindow);
    StopToken stop;
    StoppingSource source(jpeg, start + 2 * static_cast<std::int64_t>(CheckedBytes::kWindow), stop);
    CheckedBytes bytes(source, &stop);
    EXPECT_EQ(CheckJpeg(bytes).verdict, ContentVerdict::kNotChecked);
    EXPECT_EQ(source.ReadsAfterStop(), 0);

    struct FailingRead final : IContentSource {
        const FileBytes& bytes;
        std::int64_t failsAt;
        FailingRead(const FileBytes& b, std::int64_t at) : bytes(b), failsAt(at) {}
        std::int64_t Size() const override { return static_cast<std::int64_t>(bytes.size()); }
        bool Read(std::int64_t offset, std::span<std::uint8_t> out) override {
            if (offset + static_cast<std::int64_t>(out.size()) > failsAt) return false;
            std::copy_n(bytes.begin() + offset, out.size(), out.begin());
            return true;
        }
    } failing(jpeg, start + 2 * static_cast<std::int64_t>(CheckedBytes::kWindow));
    CheckedBytes unreadable(failing, nullptr);
    EXPECT_EQ(CheckJpeg(unreadable).verdict, ContentVerdict::kNotChecked);
}

}  // namespace
}  // namespace qvtest
