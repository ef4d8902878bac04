// Carved files listed shorter than their header states: the device ends
// inside them, or a rebuilt volume's files begin inside them. qvscan deep
// --recover writes the bytes that are there, lists the file damaged and
// counts the bytes its header states past them as missing, on the file's
// line and in the totals. A format that states no length (a walked JPEG
// without its end marker) is damaged too, with no missing bytes claimed.
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = 512;
// Every image: 8 sectors of zeros, the file at sector 8, and the carved
// area ends at sector 64 (the device's end, or the volume appended there).
constexpr std::size_t kStart = 8;
constexpr std::size_t kAreaSectors = 64;

#ifdef QVSCAN_PATH

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bytes that are neither zero nor 0xFF, so no marker of any format lies
// inside them.
Bytes Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(size);
    for (auto& x : b) x = static_cast<std::uint8_t>(random() % 254 + 1);
    return b;
}

// A 24-bit bitmap whose header states `size` bytes.
Bytes Bitmap(std::uint32_t size) {
    Bytes b = Noise(size, 11);
    std::fill_n(b.begin(), 54, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, size);
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, 256);
    Put32(b, 22, (size - 54) / 768);
    Put32(b, 26, 1 | (24u << 16));
    return b;
}

// A WAVE file whose RIFF chunk states `size` bytes in all.
Bytes Wave(std::uint32_t size) {
    Bytes b = Noise(size, 12);
    std::memcpy(b.data(), "RIFF", 4);
    Put32(b, 4, size - 8);
    std::memcpy(b.data() + 8, "WAVEfmt ", 8);
    return b;
}

// A baseline JPEG whose scan data runs on without an end marker.
Bytes JpegWithoutEnd(std::size_t size) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    Bytes quant = {0xFF, 0xDB, 0, 67, 0};
    for (int i = 1; i <= 64; ++i) quant.push_back(static_cast<std::uint8_t>(i));
    const Bytes frame = {0xFF, 0xC0, 0, 17, 8, 0, 64, 0, 64, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    Bytes huffman = {0xFF, 0xC4, 0, 31, 0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) huffman.push_back(static_cast<std::uint8_t>(i));
    const Bytes scan = {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3F, 0};
    for (const Bytes* part : std::initializer_list<const Bytes*>{&quant, &frame, &huffman, &scan}) b.insert(b.end(), part->begin(), part->end());
    const Bytes data = Noise(size - b.size(), 13);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

struct Case {
    const char* name;
    Bytes file;            // the whole file, as long as it states
    const char* extension; // of the recovered file
    bool volumeAfter;      // a FAT16 volume holding a file starts at sector 64
    bool statesLength;     // the format states its length in its header
};

struct Listed {
    std::string line;  // the file's "# damaged" line; empty when whole
    Bytes written;
};

// The image: the file from sector 8, cut at sector 64, then the volume.
Bytes Image(const Case& c, const fs::path& dir) {
    Bytes image(kAreaSectors * kSector, 0);
    const std::size_t room = (kAreaSectors - kStart) * kSector;
    std::copy_n(c.file.begin(), std::min(room, c.file.size()), image.begin() + kStart * kSector);
    if (c.volumeAfter) {
        const fs::path volume = dir / "volume.img";
        const fs::path member = dir / "member.bin";
        if (!qvtest::RunTool({"mkfs.fat", "-C", "-F", "16", "-S", "512", "-s", "1", "-n", "AFTER", volume.string(), "8192"})
                 .Ok() ||
            !qvtest::WriteFileBytes(member, Noise(20000, 14)) ||
            !qvtest::RunTool({"mcopy", "-i", volume.string(), member.string(), "::/member.bin"}).Ok())
            return {};
        const Bytes v = qvtest::ReadFileBytes(volume);
        image.insert(image.end(), v.begin(), v.end());
    }
    return image;
}

TEST(QvscanCarvedCutShort, AFileListedShorterThanItsHeaderStatesCountsTheBytesItMisses) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy");
    const std::vector<Case> cases = {
        {"a bitmap that fits", Bitmap(20000), ".BMP", false, true},
        {"a bitmap stating more than the device holds", Bitmap(100000), ".BMP", false, true},
        {"a WAVE file stating more than the device holds", Wave(100000), ".WAV", false, true},
        {"a bitmap a rebuilt volume's files begin inside", Bitmap(300000), ".BMP", true, true},
        {"a JPEG the device ends in, its length stated nowhere", JpegWithoutEnd(60000), ".JPG", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        const Bytes image = Image(c, dir.path());
        ASSERT_FALSE(image.empty());
        const fs::path path = dir.path() / "disk.img";
        ASSERT_TRUE(qvtest::WriteFileBytes(path, image));
        const fs::path out = dir.path() / "out";
        const auto run = qvtest::RunTool({QVSCAN_PATH, "deep", path.string(), "--recover", out.string()});

        Listed listed;
        std::size_t carved = 0;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file() && entry.path().extension() == c.extension) {
                ++carved;
                listed.written = qvtest::ReadFileBytes(entry.path());
            }
        ASSERT_EQ(carved, 1u) << run.out << run.err;
        std::size_t at = 0;
        for (std::string line; at < run.out.size(); at += line.size() + 1) {
            line = run.out.substr(at, run.out.find('\n', at) - at);
            if (line.starts_with("# damaged\t") && line.find(c.extension) != std::string::npos) listed.line = line;
        }

        // What the device holds of the file is written, nothing else.
        const std::size_t room = (kAreaSectors - kStart) * kSector;
        ASSERT_LE(listed.written.size(), c.file.size());
        EXPECT_TRUE(std::equal(listed.written.begin(), listed.written.end(), c.file.begin()));
        if (c.file.size() <= room) {
            EXPECT_EQ(listed.written.size(), c.file.size());
            EXPECT_TRUE(listed.line.empty()) << run.out;
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        ASSERT_FALSE(listed.line.empty()) << run.out;
        const std::size_t missing = c.statesLength ? c.file.size() - listed.written.size() : 0;
        if (c.statesLength) {
            EXPECT_EQ(listed.written.size(), room);
        }
        const std::string said = "\t0 unreadable sectors written as zeros\t" + std::to_string(missing) + " bytes missing";
        EXPECT_NE(listed.line.find(said), std::string::npos) << listed.line;
        EXPECT_NE(run.out.find("# damaged 1 files, 0 unreadable sectors written as zeros, " + std::to_string(missing) +
                               " bytes missing\n"),
                  std::string::npos)
            << run.out;
    }
}

#endif

}  // namespace
