// Carved files listed shorter than their header states: the device ends
// inside them, or a rebuilt volume's files begin inside them. qvscan deep
// --recover writes the bytes that are there, lists the file damaged and
// counts the bytes its header states past them as missing, on the file's
// line and in the totals. A format that states no length (a walked JPEG
// without its end marker) is damaged too, with no missing bytes claimed; so
// is a walked file (PNG, PDF, ZIP, GIF, TIFF, MP4) the device's end cuts,
// which is listed with the bytes up to that end rather than dropped.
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
#include <system_error>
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

void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A PNG of one IHDR chunk, one IDAT chunk of `data` bytes and IEND (chunk
// CRCs are not checked by a size walk, so they are left zero).
Bytes Png(std::size_t data) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto chunk = [&b](const char* type, const Bytes& body) {
        Bytes c(8);
        PutBe32(c, 0, static_cast<std::uint32_t>(body.size()));
        std::memcpy(c.data() + 4, type, 4);
        Append(c, body);
        c.resize(c.size() + 4);
        Append(b, c);
    };
    Bytes header(13);
    PutBe32(header, 0, 256);
    PutBe32(header, 4, 256);
    header[8] = 8;
    header[9] = 2;
    chunk("IHDR", header);
    chunk("IDAT", Noise(data, 15));
    chunk("IEND", {});
    return b;
}

// A PDF of plain text, its end marker on its last line.
Bytes Pdf(std::size_t size) {
    std::mt19937 random(16);
    Bytes b(size);
    for (auto& x : b) x = static_cast<std::uint8_t>('a' + random() % 26);
    std::memcpy(b.data(), "%PDF-1.4\n%", 10);
    std::memcpy(b.data() + size - 7, "\n%%EOF\n", 7);
    return b;
}

// A ZIP archive of one stored member of `data` bytes: local header, data,
// central directory, end record.
Bytes Zip(std::size_t data) {
    const std::string name = "member.bin";
    const auto header = [&](std::uint32_t signature, std::size_t fixed) {
        Bytes h(fixed);
        Put32(h, 0, signature);
        return h;
    };
    Bytes local = header(0x04034b50, 30);
    local[4] = 20;
    Put32(local, 18, static_cast<std::uint32_t>(data));
    Put32(local, 22, static_cast<std::uint32_t>(data));
    local[26] = static_cast<std::uint8_t>(name.size());
    local.insert(local.end(), name.begin(), name.end());
    Bytes central = header(0x02014b50, 46);
    central[4] = central[6] = 20;
    Put32(central, 20, static_cast<std::uint32_t>(data));
    Put32(central, 24, static_cast<std::uint32_t>(data));
    central[28] = static_cast<std::uint8_t>(name.size());
    central.insert(central.end(), name.begin(), name.end());
    Bytes end = header(0x06054b50, 22);
    end[8] = end[10] = 1;
    Put32(end, 12, static_cast<std::uint32_t>(central.size()));
    Put32(end, 16, static_cast<std::uint32_t>(local.size() + data));
    Bytes b = local;
    Append(b, Noise(data, 17));
    Append(b, central);
    Append(b, end);
    return b;
}

// A GIF of one image whose data sub-blocks hold at least `data` bytes.
Bytes Gif(std::size_t data) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 64, 0, 64, 0, 0, 0, 0, ',', 0, 0, 0, 0, 64, 0, 64, 0, 0, 8};
    for (std::size_t put = 0; put < data; put += 255) {
        b.push_back(255);
        Append(b, Noise(255, static_cast<unsigned>(put)));
    }
    b.push_back(0);
    b.push_back(';');
    return b;
}

// A little-endian TIFF whose image data (`data` bytes) comes first and whose
// directory is written after it, as many writers lay one out.
Bytes TiffDirectoryLast(std::uint32_t data) {
    Bytes b = {'I', 'I', 42, 0, 0, 0, 0, 0};
    Put32(b, 4, 8 + data);
    Append(b, Noise(data, 18));
    const std::uint32_t entries[][3] = {{256, 4, 256}, {257, 4, data / 768}, {258, 3, 8},  {259, 3, 1},
                                        {262, 3, 2},   {273, 4, 8},          {277, 3, 3},  {278, 4, data / 768},
                                        {279, 4, data}};
    Bytes directory(2 + 12 * std::size(entries) + 4);
    directory[0] = static_cast<std::uint8_t>(std::size(entries));
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        const std::size_t at = 2 + 12 * i;
        directory[at] = static_cast<std::uint8_t>(entries[i][0]);
        directory[at + 1] = static_cast<std::uint8_t>(entries[i][0] >> 8);
        directory[at + 2] = static_cast<std::uint8_t>(entries[i][1]);
        Put32(directory, at + 4, 1);
        Put32(directory, at + 8, entries[i][2]);
    }
    Append(b, directory);
    return b;
}

// An MP4 movie: its "ftyp" box, an "mdat" box of `data` bytes, a "moov" box.
Bytes Mp4(std::uint32_t data) {
    Bytes b(24);
    PutBe32(b, 0, 24);
    std::memcpy(b.data() + 4, "ftypisom\0\0\2\0isomiso2", 20);
    Bytes mdat(8);
    PutBe32(mdat, 0, data + 8);
    std::memcpy(mdat.data() + 4, "mdat", 4);
    Append(mdat, Noise(data, 19));
    Append(b, mdat);
    const Bytes moov = {0, 0, 0, 16, 'm', 'o', 'o', 'v', 0, 0, 0, 8, 'f', 'r', 'e', 'e'};
    Append(b, moov);
    return b;
}

struct Case {
    const char* name;
    Bytes file;            // the whole file, as long as it states
    const char* extension; // of the recovered file
    bool volumeAfter;      // a FAT16 volume holding a file starts at sector 64
    bool statesLength;     // the format states its length in its header
    bool toTheCut = true;  // when cut, listed with every byte up to the cut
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
        {"a JPEG the device ends in, its length stated nowhere", JpegWithoutEnd(60000), ".JPG", false, false, false},
        // Walked formats the device's end cuts: each is listed with the
        // bytes up to the device's end, damaged; and whole when it fits.
        {"a PNG that fits", Png(20000), ".PNG", false, false},
        {"a PNG whose image data runs past the device's end", Png(100000), ".PNG", false, false},
        {"a PDF that fits", Pdf(20000), ".PDF", false, false},
        {"a plain-text PDF cut by the device's end", Pdf(100000), ".PDF", false, false},
        {"a ZIP that fits", Zip(20000), ".ZIP", false, false},
        {"a ZIP whose member runs past the device's end", Zip(100000), ".ZIP", false, false},
        {"a GIF that fits", Gif(20000), ".GIF", false, false},
        {"a GIF whose image data runs past the device's end", Gif(100000), ".GIF", false, false},
        {"a TIFF that fits", TiffDirectoryLast(20358), ".TIF", false, false},
        {"a TIFF whose directory lies past the device's end", TiffDirectoryLast(99840), ".TIF", false, false},
        {"an MP4 that fits", Mp4(20000), ".MP4", false, false},
        {"an MP4 whose media box runs past the device's end", Mp4(100000), ".MP4", false, false},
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
        std::error_code ignored;
        // No folder when nothing was listed to write.
        for (const auto& entry : fs::recursive_directory_iterator(out, fs::directory_options::none, ignored))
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
            // The samples' data is filler, which the check of a carved file's
            // bytes may call damaged; nothing of the file is missing.
            if (!listed.line.empty()) {
                EXPECT_NE(listed.line.find("\t0 unreadable sectors written as zeros\t0 bytes missing\tits content does not check"),
                          std::string::npos)
                    << listed.line;
                EXPECT_EQ(listed.line.find("records show it incomplete"), std::string::npos) << listed.line;
            }
            EXPECT_EQ(run.exitCode, listed.line.empty() ? 0 : 1) << run.out << run.err;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        ASSERT_FALSE(listed.line.empty()) << run.out;
        const std::size_t missing = c.statesLength ? c.file.size() - listed.written.size() : 0;
        // What the device holds of the file, to its end, whatever the format.
        if (c.toTheCut) {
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
