// qvscan over disk images served as a failing drive serves them: reads that
// touch chosen sectors fail with EIO under the tool (tests/support/
// FailingReads.c), so the disk device's own code meets them. Quick and deep
// recoveries from FAT32, NTFS and carving images must write every sector that
// reads, zeros only for the sectors that do not, name each file that holds
// such sectors with their number, total them, and not count those files as
// recovered.
#include "tests/support/FailingReads.h"
#include "tests/support/FuseImage.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using qvtest::FuseImage;
constexpr std::size_t kSector = 512;
constexpr int kExitStopped = 130;  // qvscan's status after Ctrl-C

#if defined(QVSCAN_PATH) && defined(QV_FAILING_READS_LIB)

// The content of file `id`: every sector starts with a tag naming the file
// and the sector, the rest a pattern, so each sector is unique in an image.
Bytes Content(unsigned id, std::size_t size) {
    Bytes out(size);
    std::uint32_t x = id * 2654435761u + 7;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    for (std::size_t s = 0; s * kSector < size; ++s) {
        char tag[32];
        const int n = std::snprintf(tag, sizeof tag, "file%03u sector%06zu", id, s);
        std::memcpy(&out[s * kSector], tag, std::min<std::size_t>(static_cast<std::size_t>(n), size - s * kSector));
    }
    return out;
}

// A bitmap of `size` bytes (its header states the length) whose pixels are
// the tagged content of file `id`.
Bytes Bitmap(unsigned id, std::uint32_t size) {
    Bytes b = Content(id, size);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const std::uint32_t width = 256, rowBytes = width * 3, height = (size - 54) / rowBytes;
    // The first sector's tag moves behind the header.
    std::copy_n(b.begin(), 20, b.begin() + 54);
    std::fill(b.begin(), b.begin() + 54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    put32(26, 1 | (24u << 16));
    put32(34, height * rowBytes);
    return b;
}

struct TestImage {
    fs::path path;
    std::map<std::string, Bytes> files;  // by name: what each file holds
    std::string skip;
};

// The files the FAT32 and NTFS volumes hold: five small ones and a large one
// written last (deleted on NTFS; on FAT32 all are deleted).
std::map<std::string, Bytes> VolumeFiles() {
    std::map<std::string, Bytes> files;
    for (unsigned i = 0; i < 5; ++i) files["keep" + std::to_string(i) + ".bin"] = Content(i, 40000 + 9000 * i);
    files["zbig.bin"] = Content(9, 700000);
    return files;
}

// Writes each file into `work` and copies it into a volume with the tool
// command `copy` gives for it; false when a copy fails.
bool CopyIn(const std::map<std::string, Bytes>& files, const fs::path& work,
            const std::function<std::vector<std::string>(const fs::path&, const std::string&)>& copy) {
    for (const auto& [name, bytes] : files)
        if (!qvtest::WriteFileBytes(work / name, bytes) || !qvtest::RunTool(copy(work / name, name)).Ok()) return false;
    return true;
}

const TestImage& FatImage() {
    static const TestImage image = [] {
        TestImage t;
        t.files = VolumeFiles();
        const qvtest::MadeImage& made = qvtest::CachedImage(
            "fat32 of six tagged files, all deleted", [&](const fs::path& img, const fs::path& work) {
                if (std::string missing = qvtest::MissingTools({"mkfs.fat", "mcopy", "mdel"}); !missing.empty())
                    return missing;
                if (!qvtest::MakeSparseFile(img, 40u << 20)) return std::string("cannot make the image");
                if (!qvtest::RunTool({"mkfs.fat", "-F", "32", "-S", "512", "-s", "1", "-n", "FAILING", img.string()}).Ok())
                    return std::string("mkfs.fat failed");
                if (!CopyIn(t.files, work, [&](const fs::path& from, const std::string& name) {
                        return std::vector<std::string>{"mcopy", "-i", img.string(), from.string(), "::/" + name};
                    }))
                    return std::string("mcopy failed");
                // All deleted, so that the quick scan lists them all.
                for (const auto& [name, bytes] : t.files)
                    if (!qvtest::RunTool({"mdel", "-i", img.string(), "::/" + name}).Ok()) return std::string("mdel failed");
                return std::string();
            });
        t.path = made.path;
        t.skip = made.skipReason;
        return t;
    }();
    return image;
}

// The byte offset of the NTFS file record that names "zbig.bin"; -1 when none does.
std::int64_t BigFileRecord(const Bytes& disk) {
    const char16_t name[] = u"zbig.bin";
    const Bytes wanted(reinterpret_cast<const std::uint8_t*>(name), reinterpret_cast<const std::uint8_t*>(name) + 16);
    for (std::size_t at = 0; at + 1024 <= disk.size(); at += 1024)
        if (std::memcmp(&disk[at], "FILE", 4) == 0 &&
            std::search(disk.begin() + at, disk.begin() + at + 1024, wanted.begin(), wanted.end()) != disk.begin() + at + 1024)
            return static_cast<std::int64_t>(at);
    return -1;
}

const TestImage& NtfsImage() {
    static const TestImage image = [] {
        TestImage t;
        t.files = VolumeFiles();
        const qvtest::MadeImage& made = qvtest::CachedImage(
            "ntfs of six tagged files, the large one deleted", [&](const fs::path& img, const fs::path& work) {
                if (std::string missing = qvtest::MissingTools({"mkntfs", "ntfscp"}); !missing.empty()) return missing;
                if (!qvtest::MakeSparseFile(img, 16u << 20)) return std::string("cannot make the image");
                if (!qvtest::RunTool({"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", "-L", "FAILING", img.string()}).Ok())
                    return std::string("mkntfs failed");
                if (!CopyIn(t.files, work, [&](const fs::path& from, const std::string& name) {
                        return std::vector<std::string>{"ntfscp", "-f", img.string(), from.string(), name};
                    }))
                    return std::string("ntfscp failed");
                // Deleted as the file system leaves it: the record's in-use flag cleared.
                Bytes bytes = qvtest::ReadFileBytes(img);
                const std::int64_t at = BigFileRecord(bytes);
                if (at < 0) return std::string("record of zbig.bin not found");
                bytes[static_cast<std::size_t>(at) + 22] &= static_cast<std::uint8_t>(~1u);
                return qvtest::WriteFileBytes(img, bytes) ? std::string() : std::string("cannot write the image");
            });
        t.path = made.path;
        t.skip = made.skipReason;
        return t;
    }();
    return image;
}

// Seven bitmaps with gaps between them on a disk of no file system, the last
// one ending four sectors before the disk's end.
const TestImage& CarvingImage() {
    static const TestImage image = [] {
        TestImage t;
        const std::uint32_t sizes[] = {262144, 200000, 700000, 262144, 150000, 300000, 262144};
        constexpr std::size_t kDiskBytes = 6u << 20;
        Bytes disk(kDiskBytes, 0);
        std::size_t at = 64 * kSector;
        for (unsigned i = 0; i < std::size(sizes); ++i) {
            const Bytes bmp = Bitmap(20 + i, sizes[i]);
            if (i + 1 == std::size(sizes)) at = (kDiskBytes - bmp.size()) / kSector * kSector - 4 * kSector;
            std::copy(bmp.begin(), bmp.end(), disk.begin() + static_cast<std::ptrdiff_t>(at));
            t.files["bitmap" + std::to_string(i)] = bmp;
            at = (at + bmp.size() + kSector - 1) / kSector * kSector + 40 * kSector;
        }
        const qvtest::MadeImage& made =
            qvtest::CachedImage("seven tagged bitmaps, the last near the end", [&](const fs::path& img, const fs::path&) {
                return qvtest::WriteFileBytes(img, disk) ? std::string() : std::string("cannot write the image");
            });
        t.path = made.path;
        t.skip = made.skipReason;
        return t;
    }();
    return image;
}

// A PDF of `size` bytes whose sectors each start with the tag of file `id`
// and sector: letters (no zero byte, no end marker) up to its last line,
// "%%EOF". `size` leaves zeros at its last sector's end.
Bytes Pdf(unsigned id, std::size_t size) {
    Bytes b(size);
    std::uint32_t x = id * 2654435761u + 11;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<std::uint8_t>('a' + (x >> 16) % 26);
    }
    for (std::size_t s = 0; s * kSector < size; ++s) {
        char tag[32];
        const int n = std::snprintf(tag, sizeof tag, "%sfile%03u sector%06zu\n", s == 0 ? "%PDF-1.4\n%" : "", id, s);
        std::memcpy(&b[s * kSector], tag, static_cast<std::size_t>(n));
    }
    const std::string end = "\n%%EOF\n";
    std::memcpy(&b[size - end.size()], end.data(), end.size());
    return b;
}

// A JFIF photo of `size` bytes tagged "file<id>" in a comment: a 2000 x 2000
// frame, a start of scan and coded bytes (never 00 or FF) up to its end
// marker. `size` leaves zeros at its last sector's end.
Bytes Jpeg(unsigned id, std::size_t size) {
    Bytes b;
    const std::uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    b.assign(std::begin(head), std::end(head));
    char tag[16];
    std::snprintf(tag, sizeof tag, "file%03u", id);
    const std::uint8_t comment[] = {0xFF, 0xFE, 0, 10};
    b.insert(b.end(), std::begin(comment), std::end(comment));
    b.insert(b.end(), tag, tag + 8);
    const std::uint8_t frame[] = {0xFF, 0xC0, 0, 17, 8, 0x07, 0xD0, 0x07, 0xD0, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    const std::uint8_t scan[] = {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3F, 0};
    b.insert(b.end(), std::begin(frame), std::end(frame));
    b.insert(b.end(), std::begin(scan), std::end(scan));
    std::uint32_t x = id * 2654435761u + 13;
    while (b.size() + 2 < size) {
        x = x * 1103515245u + 12345u;
        b.push_back(static_cast<std::uint8_t>(1 + (x >> 16) % 254));
    }
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
}

// Files found by their content around the places a failing disk loses: two
// PDFs and a photo near the start, the second PDF followed by room for a
// dead area; a band of room from 8 MiB to sector 33,000, where a disk
// stepping over a dead band reaches past the band's end only in the next
// 4 MiB block (the band's last block is then read as zeros), and bitmaps, a
// PDF and a photo right after the band.
struct PlacedFile {
    std::int64_t first = 0;  // image sector
    Bytes bytes;
};
struct DocumentImage {
    fs::path path;
    std::string skip;
    std::map<std::string, PlacedFile> files;
    static constexpr std::int64_t kBandFirst = 16384, kBandEnd = 33000;
};

const DocumentImage& DocumentsImage() {
    static const DocumentImage image = [] {
        DocumentImage t;
        Bytes disk(28u << 20, 0);
        std::int64_t at = 64;
        const auto place = [&](const std::string& name, Bytes bytes, std::int64_t gap) {
            std::copy(bytes.begin(), bytes.end(), disk.begin() + at * static_cast<std::ptrdiff_t>(kSector));
            const auto sectors = static_cast<std::int64_t>((bytes.size() + kSector - 1) / kSector);
            t.files[name] = {at, std::move(bytes)};
            at += sectors + gap;
        };
        place("pdf0", Pdf(40, 600 * kSector + 300), 40);
        place("jpeg0", Jpeg(41, 1200 * kSector + 200), 40);
        place("pdf1", Pdf(42, 400 * kSector + 300), 4096);
        at = DocumentImage::kBandEnd + 40;
        place("bitmap8", Bitmap(44, 600000), 40);
        place("pdf2", Pdf(45, 800 * kSector + 300), 40);
        place("bitmap9", Bitmap(46, 600000), 40);
        place("jpeg1", Jpeg(47, 1000 * kSector + 200), 40);
        const qvtest::MadeImage& made = qvtest::CachedImage(
            "two PDFs, photos and bitmaps around room for damage", [&](const fs::path& img, const fs::path&) {
                return qvtest::WriteFileBytes(img, disk) ? std::string() : std::string("cannot write the image");
            });
        t.path = made.path;
        t.skip = made.skipReason;
        return t;
    }();
    return image;
}

// Where a FAT32 volume's areas lie, from its boot sector (the image's first
// sector).
struct Fat32Layout {
    std::int64_t reserved = 0;     // sectors before the first FAT
    std::int64_t perFat = 0;       // sectors of one FAT copy
    std::int64_t dataStart = 0;    // the sector of cluster 2
    std::int64_t rootSector = 0;   // the root folder's first sector
};

Fat32Layout Fat32LayoutOf(const Bytes& disk) {
    const auto le = [&](std::size_t at, int n) {
        std::int64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | disk[at + static_cast<std::size_t>(i)];
        return v;
    };
    Fat32Layout l;
    l.reserved = le(14, 2);
    l.perFat = le(36, 4);
    l.dataStart = l.reserved + disk[16] * l.perFat;
    l.rootSector = l.dataStart + (le(44, 4) - 2) * disk[13];
    return l;
}

// The image sector that holds sector `index` of `content`; -1 when none does.
std::int64_t ImageSectorOf(const Bytes& image, const Bytes& content, std::size_t index) {
    const std::size_t n = std::min(kSector, content.size() - index * kSector);
    for (std::size_t at = 0; at + n <= image.size(); at += kSector)
        if (std::memcmp(&image[at], &content[index * kSector], n) == 0) return static_cast<std::int64_t>(at / kSector);
    return -1;
}

struct FailingRun {
    qvtest::ToolRun tool;
    long failedReads = -1;
    long failedAtInterrupt = -1;  // with `interruptAt`
};

// qvscan with reads of `sectors` of `image` failing with EIO; with
// `interruptAt`, the failing read of that number sends it Ctrl-C; `env`
// shapes the failing drive further (see FailingReads.c).
FailingRun RunFailing(const std::vector<std::string>& args, const fs::path& image, const std::string& list,
                      const fs::path& scratch, long interruptAt = 0, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {QVSCAN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    qvtest::ToolInput input;
    input.env = qvtest::FailingReadsEnv(QV_FAILING_READS_LIB, image, list, scratch / "failed-reads");
    // A run's own setting takes the place of the library's.
    std::erase_if(input.env, [&](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(env.begin(), env.end(), [&](const std::string& e) { return e.starts_with(name); });
    });
    input.env.insert(input.env.end(), env.begin(), env.end());
    if (interruptAt > 0) input.env.push_back("QV_FAILING_INTERRUPT_AT=" + std::to_string(interruptAt));
    FailingRun run;
    run.tool = qvtest::RunTool(argv, input);
    const Bytes count = qvtest::ReadFileBytes(scratch / "failed-reads");
    std::istringstream(std::string(count.begin(), count.end())) >> run.failedReads >> run.failedAtInterrupt;
    return run;
}

FailingRun RunFailing(const std::vector<std::string>& args, const fs::path& image, const std::set<std::int64_t>& sectors,
                      const fs::path& scratch, long interruptAt = 0) {
    // Runs go as ranges: the library holds a bounded number of them.
    std::string list;
    for (auto it = sectors.begin(); it != sectors.end();) {
        const std::int64_t first = *it;
        std::int64_t last = first;
        while (++it != sectors.end() && *it == last + 1) ++last;
        list += (list.empty() ? "" : ",") + std::to_string(first);
        if (last > first) list += "-" + std::to_string(last);
    }
    return RunFailing(args, image, list, scratch, interruptAt);
}

// Every regular file below `dir`, by its content's first tag ("file009").
std::map<std::string, Bytes> RecoveredByTag(const fs::path& dir) {
    std::map<std::string, Bytes> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        Bytes b = qvtest::ReadFileBytes(e.path());
        // A bitmap's tag lies after its header, in its first sector.
        const auto tagAt = std::search(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), kSector)),
                                       std::begin("file"), std::end("file") - 1);
        if (tagAt == b.end() || b.end() - tagAt < 7) continue;
        out[std::string(tagAt, tagAt + 7)] = std::move(b);
    }
    return out;
}

enum class Kind { kFat, kNtfs, kCarving };

struct Case {
    const char* name;
    Kind kind;
    const char* command;
    const char* file;                // the file whose sectors fail
    std::vector<std::size_t> inFile;  // which of its sectors fail
};

std::vector<std::size_t> Scattered(std::size_t count, std::size_t first, std::size_t stride) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(first + i * stride);
    return out;
}

std::vector<std::size_t> RunOf(std::size_t count, std::size_t first) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

// A run of `count` from `first` and one more sector `gap` sectors after it.
std::vector<std::size_t> RunAndOneAfter(std::size_t count, std::size_t first, std::size_t gap) {
    std::vector<std::size_t> out = RunOf(count, first);
    out.push_back(first + count + gap);
    return out;
}

// Runs of adjacent sectors in an ascending list.
long long RunsOf(const std::vector<std::size_t>& sectors) {
    long long runs = 0;
    for (std::size_t i = 0; i < sectors.size(); ++i) runs += i == 0 || sectors[i] != sectors[i - 1] + 1;
    return runs;
}

TEST(QvscanUnreadableSectors, OnlyTheSectorsThatDoNotReadAreLostAndTheirFilesAreNamed) {
    const Case cases[] = {
        {"fat32 quick, 1 sector", Kind::kFat, "quick", "zbig.bin", {700}},
        {"fat32 quick, 10 scattered", Kind::kFat, "quick", "zbig.bin", Scattered(10, 37, 131)},
        {"fat32 quick, a run of 1000", Kind::kFat, "quick", "zbig.bin", RunOf(1000, 200)},
        {"fat32 deep, 10 scattered", Kind::kFat, "deep", "zbig.bin", Scattered(10, 37, 131)},
        {"ntfs quick, 1 sector", Kind::kNtfs, "quick", "zbig.bin", {700}},
        {"ntfs quick, 10 scattered", Kind::kNtfs, "quick", "zbig.bin", Scattered(10, 5, 133)},
        {"ntfs deep, 1 sector", Kind::kNtfs, "deep", "zbig.bin", {1001}},
        {"ntfs deep, a run of 1000 and one sector just after it", Kind::kNtfs, "deep", "zbig.bin", RunAndOneAfter(1000, 200, 1)},
        {"carving deep, 1 sector", Kind::kCarving, "deep", "bitmap2", {900}},
        {"carving deep, 10 scattered", Kind::kCarving, "deep", "bitmap2", Scattered(10, 11, 130)},
        {"carving deep, a run of 1000", Kind::kCarving, "deep", "bitmap2", RunOf(1000, 300)},
        {"carving deep, near the disk's end", Kind::kCarving, "deep", "bitmap6", {510}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage& image = c.kind == Kind::kFat ? FatImage() : c.kind == Kind::kNtfs ? NtfsImage() : CarvingImage();
        if (!image.skip.empty()) {
            std::printf("skipping %s: %s\n", c.name, image.skip.c_str());
            continue;
        }
        ASSERT_FALSE(image.path.empty());
        const Bytes disk = qvtest::ReadFileBytes(image.path);
        const Bytes& damaged = image.files.at(c.file);
        std::set<std::int64_t> bad;
        for (const std::size_t s : c.inFile) {
            const std::int64_t at = ImageSectorOf(disk, damaged, s);
            ASSERT_GE(at, 0) << "sector " << s << " of " << c.file << " is not on the image";
            bad.insert(at);
        }

        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        const FailingRun run = RunFailing({c.command, image.path.string(), "--recover", out.string()}, image.path, bad, dir.path());
        EXPECT_GT(run.failedReads, 0) << "the reads did fail";
        EXPECT_EQ(run.tool.exitCode, 1) << "a damaged file is no clean recovery\n" << run.tool.out << run.tool.err;

        // Every file is there; those without bad sectors whole, the damaged
        // one with zeros exactly where its sectors did not read.
        const auto recovered = RecoveredByTag(out);
        for (const auto& [name, content] : image.files) {
            SCOPED_TRACE(name);
            Bytes expected = content;
            if (name == c.file)
                for (const std::size_t s : c.inFile)
                    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(s * kSector),
                                std::min(kSector, expected.size() - s * kSector), 0);
            char tag[8];
            std::memcpy(tag, &content[name.starts_with("bitmap") ? 54 : 0], 7);
            const auto it = recovered.find(std::string(tag, 7));
            ASSERT_NE(it, recovered.end()) << "not recovered";
            EXPECT_TRUE(it->second == expected) << "a sector that reads was lost, or a bad one kept";
        }

        // One line names the damaged file with its count, and the total says it.
        const std::string& listing = run.tool.out;
        std::size_t damagedLines = 0;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("# damaged\t")) continue;
            ++damagedLines;
            EXPECT_NE(line.find("\t" + std::to_string(c.inFile.size()) + " unreadable sectors written as zeros\t0 bytes missing"),
                      std::string::npos)
                << line;
        }
        EXPECT_EQ(damagedLines, 1u) << listing;
        EXPECT_NE(listing.find("# damaged 1 files, " + std::to_string(c.inFile.size()) +
                               " unreadable sectors written as zeros, 0 bytes missing\n"),
                  std::string::npos)
            << listing;
        if (std::string(c.command) == "quick") {
            // Every file written counts, the damaged one too.
            EXPECT_NE(listing.find("# recovered " + std::to_string(image.files.size()) + " files, 0 failed\n"),
                      std::string::npos)
                << listing;
        }
        if (std::string(c.command) == "deep") {
            // The scan says what it met: every sector of scattered damage; of
            // a damaged area, some sectors that did not read and the others
            // stepped over.
            long long unread = -1, areas = -1, stepped = -1;
            const std::size_t note = listing.find("# Unreadable areas met: ");
            ASSERT_NE(note, std::string::npos) << listing;
            ASSERT_EQ(std::sscanf(listing.c_str() + note,
                                  "# Unreadable areas met: %lld sectors did not read (%lld areas); %lld sectors",
                                  &unread, &areas, &stepped),
                      3);
            const auto bad = static_cast<long long>(c.inFile.size());
            const long long runs = RunsOf(c.inFile);
            if (runs < bad) {
                // Each sector once, each run one area.
                EXPECT_GE(unread, runs);
                EXPECT_EQ(unread + stepped, bad);
                EXPECT_EQ(areas, runs);
            } else {
                EXPECT_EQ(unread, bad);
                EXPECT_EQ(areas, bad);
                EXPECT_EQ(stepped, 0);
            }
        }
    }
}

// qvscan over an image served through FUSE (the kernel's own read path) whose
// chosen sectors the drive is slow to fail: each read of one is held, then
// fails with EIO (see SlowDrive). The slow-read time is none, so every
// failing read counts as slow, and the pauses are none, so a disk taken for a
// silent one would be given up at once.
struct SlowRun {
    qvtest::ToolRun tool;
    FuseImage::Status fuse;  // as the tool ended
    // The tool's main thread ended while the kernel still held a read of
    // it (the process then ends once the kernel lets that read go).
    bool endedWhileHeld = false;
    // Times the tool said on its error output that it waits for the disk.
    int saidWaiting = 0;
    // The held reads were let go after the long while the guard waits (the
    // tool neither ended nor said that it waits).
    bool gaveUpOnTheTool = false;
    std::string skip;
};

// How the drive of RunSlow behaves.
struct SlowDrive {
    // Held slow reads fail: once held (0), once the drive answered this many
    // reads beside them, or (kUntilSaid) once the tool has said on its error
    // output that it waits for the disk: a read that fails at no set time,
    // only after the tool showed it waits for it, so a tool that gives a
    // held read up after a while gives it up before it fails.
    static constexpr int kUntilSaid = -1;
    int asks = 0;
    // A drive that answers one request at a time: nothing is answered beside
    // a held slow read.
    bool oneAtATime = false;
    // A hang from the first read at or past this byte (reads held, unanswered
    // by the drive), answered once the tool has said that it waits.
    std::optional<std::uint64_t> hangsFrom;
    // Ctrl-C to the tool as the slow read of this number is held.
    int interruptAtSlowRead = 0;
};

// The process of thread `tid`; -1 when it is gone.
long ProcessOf(pid_t tid) {
    std::ifstream status("/proc/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Tgid:")) return std::strtol(line.c_str() + 5, nullptr, 10);
    return -1;
}

// Whether the process of thread `tid` has no main thread any more: ended,
// but for threads the kernel holds in a read.
bool MainThreadEnded(pid_t tid) {
    const long tgid = ProcessOf(tid);
    if (tgid <= 0) return true;
    std::ifstream statFile("/proc/" + std::to_string(tgid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

// How many times `text` holds `words`.
int Occurrences(const std::string& text, const std::string& words) {
    int n = 0;
    for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + words.size())) ++n;
    return n;
}

SlowRun RunSlow(const std::vector<std::string>& args, const fs::path& image, const std::set<std::int64_t>& sectors,
                const SlowDrive& drive, const fs::path& scratch) {
    // The read a Ctrl-C comes in is held until the tool has ended.
    const int failingReads = drive.interruptAtSlowRead > 0 ? drive.interruptAtSlowRead - 1 : 1 << 30;
    SlowRun run;
    FuseImage fuse(image, scratch / "mnt");
    if (!fuse.SkipReason().empty()) {
        run.skip = fuse.SkipReason();
        return run;
    }
    fuse.SetOneAtATime(drive.oneAtATime);
    std::vector<FuseImage::SlowArea> areas;
    for (const std::int64_t s : sectors)
        areas.push_back({static_cast<std::uint64_t>(s) * kSector, static_cast<std::uint64_t>(s + 1) * kSector,
                         drive.asks, failingReads});
    const int interruptAt = drive.interruptAtSlowRead;
    fuse.SetSlowAreas(areas, [interruptAt](int number, std::uint32_t pid) {
        // To the process, as a terminal sends it (the thread that reads is
        // held in the kernel and could not act on it).
        if (number == interruptAt)
            if (const long process = ProcessOf(static_cast<pid_t>(pid)); process > 0)
                ::kill(static_cast<pid_t>(process), SIGINT);
    });
    if (drive.hangsFrom) fuse.Plan({FuseImage::Silence::kHang, 0, *drive.hangsFrom, std::chrono::milliseconds(0)});
    // Once the tool's main thread has ended with a read held, the held
    // reads fail (or, in a hang, are answered) so that its process ends.
    // Should the tool wait on a held read for ever without a word, they do
    // so once held for a long while (two minutes, against the few seconds
    // after which the tool says it waits), so that the test ends and says
    // so: no pass depends on that time. The end of a main thread is looked
    // at every few milliseconds.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    const auto letGo = [&] {
        fuse.FailSlowReads();
        fuse.Answer();
    };
    std::thread guard([&] {
        // When the reads held now began to be held (none: the epoch).
        std::chrono::steady_clock::time_point heldSince{};
        std::unique_lock hold(lock);
        while (!ended.wait_for(hold, std::chrono::milliseconds(10), [&] { return done; })) {
            const FuseImage::Status now = fuse.Now();
            const pid_t pid = static_cast<pid_t>(now.reader);
            if (pid != 0 && now.held > 0 && MainThreadEnded(pid)) {
                run.endedWhileHeld = true;
                letGo();
            }
            const auto time = std::chrono::steady_clock::now();
            if (now.held == 0) heldSince = {};
            else if (heldSince == decltype(heldSince){}) heldSince = time;
            if (heldSince != decltype(heldSince){} && time - heldSince >= std::chrono::minutes(2)) {
                run.gaveUpOnTheTool = true;
                letGo();
                heldSince = {};
            }
        }
    });
    std::vector<std::string> argv = {QVSCAN_PATH};
    for (const std::string& a : args) argv.push_back(a == "IMAGE" ? fuse.Path().string() : a);
    qvtest::ToolInput input;
    input.env = {"QUARVELTON_SLOW_READ_MS=0", "QUARVELTON_ASK_AGAIN_MS=0,0,0"};
    input.onError = [&](const std::string& err) {
        const int said = Occurrences(err, "waiting for the disk");
        if (said == run.saidWaiting) return;
        run.saidWaiting = said;
        if (drive.asks == SlowDrive::kUntilSaid) fuse.FailSlowReads();
        if (drive.hangsFrom) fuse.Answer();
    };
    run.tool = qvtest::RunTool(argv, input);
    run.fuse = fuse.Now();
    {
        std::lock_guard hold(lock);
        done = true;
    }
    ended.notify_all();
    guard.join();
    return run;
}

// A slow disk is not a silent one: one sector or ten of a file that the
// drive is slow to fail cost only themselves, each read at most twice, on
// the quick and deep roads, and the listing never says the disk stopped
// answering. A sector that fails only once the tool has said that it waits
// for it is waited for, on a drive that answers other reads beside it and
// on one that answers one request at a time (a USB stick, a hard disk
// retrying a sector), and so is a hang the drive answers later.
TEST(QvscanUnreadableSectors, ASectorTheDriveIsSlowToFailCostsOnlyItself) {
    struct SlowCase {
        const char* name;
        Kind kind;
        const char* command;
        std::vector<std::size_t> inFile;  // the slow sectors, or where the hang starts
        SlowDrive drive;
        bool hang = false;
    };
    constexpr int kUntilSaid = SlowDrive::kUntilSaid;
    const SlowCase cases[] = {
        {"fat32 quick, 1 sector", Kind::kFat, "quick", {700}, {}},
        {"ntfs quick, 1 sector", Kind::kNtfs, "quick", {1001}, {}},
        {"fat32 deep, 1 sector", Kind::kFat, "deep", {700}, {}},
        {"ntfs deep, 1 sector", Kind::kNtfs, "deep", {1001}, {}},
        {"fat32 deep, 10 scattered", Kind::kFat, "deep", Scattered(10, 37, 131), {}},
        {"fat32 deep, 1 sector failing once waited for", Kind::kFat, "deep", {700}, {kUntilSaid}},
        {"ntfs quick, 1 sector failing once waited for", Kind::kNtfs, "quick", {1001}, {kUntilSaid}},
        {"one at a time: fat32 deep, 1 sector failing once waited for", Kind::kFat, "deep", {700},
         {kUntilSaid, true}},
        {"one at a time: ntfs deep, 1 sector failing once waited for", Kind::kNtfs, "deep", {1001},
         {kUntilSaid, true}},
        {"one at a time: fat32 quick, 1 sector failing once waited for", Kind::kFat, "quick", {700},
         {kUntilSaid, true}},
        {"one at a time: ntfs quick, 1 sector failing once waited for", Kind::kNtfs, "quick", {1001},
         {kUntilSaid, true}},
        {"one at a time: fat32 deep, a hang answered once waited for", Kind::kFat, "deep", {700}, {0, true}, true},
    };
    for (const SlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage& image = c.kind == Kind::kFat ? FatImage() : NtfsImage();
        if (!image.skip.empty()) GTEST_SKIP() << image.skip;
        const Bytes disk = qvtest::ReadFileBytes(image.path);
        const Bytes& damaged = image.files.at("zbig.bin");
        std::set<std::int64_t> bad;
        for (const std::size_t s : c.inFile) bad.insert(ImageSectorOf(disk, damaged, s));
        ASSERT_FALSE(bad.count(-1));
        SlowDrive drive = c.drive;
        if (c.hang) {
            drive.hangsFrom = static_cast<std::uint64_t>(*bad.begin()) * kSector;
            bad.clear();
        }
        const std::size_t lost = c.hang ? 0 : c.inFile.size();

        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        const SlowRun run = RunSlow({c.command, "IMAGE", "--recover", out.string()}, image.path, bad, drive, dir.path());
        if (!run.skip.empty()) GTEST_SKIP() << run.skip;
        EXPECT_EQ(run.tool.exitCode, lost > 0 ? 1 : 0) << run.tool.out << run.tool.err;
        EXPECT_EQ(run.tool.out.find("stopped answering"), std::string::npos) << run.tool.out;
        EXPECT_EQ(run.tool.err.find("stopped answering"), std::string::npos) << run.tool.err;
        EXPECT_FALSE(run.endedWhileHeld) << "the tool ended with a read held";
        EXPECT_FALSE(run.gaveUpOnTheTool) << "the tool neither ended nor said that it waits for the disk";
        if (drive.asks == kUntilSaid || c.hang) {
            EXPECT_GE(run.saidWaiting, 1) << run.tool.err;
        }
        EXPECT_GE(run.fuse.slowReads, bad.size());
        EXPECT_LE(run.fuse.slowReads, 2 * bad.size()) << "a slow sector read more than twice";
        const auto recovered = RecoveredByTag(out);
        for (const auto& [name, content] : image.files) {
            SCOPED_TRACE(name);
            Bytes expected = content;
            if (name == "zbig.bin" && !c.hang)
                for (const std::size_t s : c.inFile)
                    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(s * kSector), kSector, 0);
            const auto it = recovered.find(std::string(reinterpret_cast<const char*>(content.data()), 7));
            // The other cases of the table go on.
            EXPECT_NE(it, recovered.end()) << "not recovered";
            if (it == recovered.end()) continue;
            EXPECT_TRUE(it->second == expected) << "a sector that reads was lost, or a bad one kept";
        }
        EXPECT_NE(run.tool.out.find("# damaged " + std::to_string(lost > 0 ? 1 : 0) + " files, " +
                                    std::to_string(lost) + " unreadable sectors written as zeros, 0 bytes missing\n"),
                  std::string::npos)
            << run.tool.out;
    }
}

// Ctrl-C while the drive holds a read: in a slow area's first read, and in
// its second: the tool ends
// at once as stopped, never waiting for the held read, which the kernel
// still holds as it ends (also under a sanitizer build's leak check, which
// would wait for it).
TEST(QvscanUnreadableSectors, CtrlCWhileTheDriveHoldsAReadEndsAtOnce) {
    struct StopCase {
        const char* name;
        const char* command;
        int interruptAt;  // the slow read of this number
    };
    const StopCase cases[] = {
        {"deep, a slow area's first read", "deep", 1},
        {"deep, a slow area read again", "deep", 2},
        {"quick, a slow area read again by the recovery", "quick", 2},
    };
    const TestImage& image = FatImage();
    if (!image.skip.empty()) GTEST_SKIP() << image.skip;
    const Bytes disk = qvtest::ReadFileBytes(image.path);
    const std::int64_t slow = ImageSectorOf(disk, image.files.at("zbig.bin"), 700);
    ASSERT_GE(slow, 0);
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        const SlowRun run =
            RunSlow({c.command, "IMAGE", "--recover", (dir.path() / "out").string()}, image.path, {slow},
                    {.interruptAtSlowRead = c.interruptAt}, dir.path());
        if (!run.skip.empty()) GTEST_SKIP() << run.skip;
        EXPECT_EQ(run.tool.exitCode, kExitStopped) << run.tool.out << run.tool.err;
        EXPECT_EQ(run.fuse.slowReads, static_cast<std::uint64_t>(c.interruptAt)) << "the slow area was read after the stop";
        EXPECT_TRUE(run.endedWhileHeld) << "the tool waited for the held read";
        EXPECT_NE(run.tool.out.find("stopped"), std::string::npos) << run.tool.out;
    }
}

TEST(QvscanUnreadableSectors, FilesFoundByTheirContentPassShortDamageAndNothingReadableAfterABandIsLost) {
    // Damage inside files found by their content, and dead areas beside and
    // before them: every file is found; a file is written whole but for the
    // sectors that did not read, which are zeros, and its line gives their
    // true number; a file the damage does not touch is whole and has no line.
    struct Damage {
        const char* file;  // null: `inFile` are image sectors
        std::vector<std::size_t> inFile;
    };
    struct Case {
        const char* name;
        std::vector<Damage> damage;
    };
    const DocumentImage& image = DocumentsImage();
    if (!image.skip.empty()) GTEST_SKIP() << image.skip;
    const auto endOf = [&](const char* name) {
        const PlacedFile& f = image.files.at(name);
        return static_cast<std::size_t>(f.first) + (f.bytes.size() + kSector - 1) / kSector;
    };
    const Case cases[] = {
        {"one sector in the middle of a PDF", {{"pdf0", {300}}}},
        {"one sector in a photo", {{"jpeg0", {700}}}},
        {"sectors scattered over both PDFs and the photo", {{"pdf0", {50, 450}}, {"jpeg0", {100, 600, 1100}}, {"pdf1", {200}}}},
        {"two areas 100 sectors apart in a PDF", {{"pdf0", {200, 201, 202, 303, 304, 305}}}},
        {"two areas 100 sectors apart in a photo", {{"jpeg0", {500, 501, 502, 603, 604, 605}}}},
        {"a run of 1,000 in a photo", {{"jpeg0", RunOf(1000, 100)}}},
        {"a readable PDF ending just before a dead area", {{nullptr, RunOf(3000, endOf("pdf1"))}}},
        {"a dead band before files",
         {{nullptr, RunOf(DocumentImage::kBandEnd - DocumentImage::kBandFirst, DocumentImage::kBandFirst)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::int64_t> bad;
        std::map<std::string, std::set<std::size_t>> badOf;  // by file, its sectors
        for (const Damage& d : c.damage) {
            for (const std::size_t s : d.inFile) {
                if (!d.file) {
                    bad.insert(static_cast<std::int64_t>(s));
                    continue;
                }
                badOf[d.file].insert(s);
                bad.insert(image.files.at(d.file).first + static_cast<std::int64_t>(s));
            }
        }
        for (const auto& [name, file] : image.files)
            for (std::size_t s = 0; s * kSector < file.bytes.size(); ++s)
                if (bad.count(file.first + static_cast<std::int64_t>(s))) badOf[name].insert(s);

        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        const FailingRun run = RunFailing({"deep", image.path.string(), "--recover", out.string()}, image.path, bad, dir.path());
        EXPECT_GT(run.failedReads, 0) << "the reads did fail";
        const std::string& listing = run.tool.out;

        // Every file is there: whole but for zeros where its sectors did not read.
        const auto recovered = RecoveredByTag(out);
        std::multiset<std::int64_t> lost;  // per damaged file: its sectors written as zeros
        for (const auto& [name, file] : image.files) {
            SCOPED_TRACE(name);
            const Bytes& content = file.bytes;
            const std::size_t tagAt = name.starts_with("bitmap") ? 54 : name.starts_with("pdf") ? 10 : 24;
            const auto it = recovered.find(std::string(reinterpret_cast<const char*>(&content[tagAt]), 7));
            if (it == recovered.end() || it->second.size() != content.size()) {
                ADD_FAILURE() << (it == recovered.end() ? "not recovered\n" : "recovered cut or too long\n") << listing;
                continue;
            }
            const Bytes& got = it->second;
            const std::set<std::size_t>& badHere = badOf[name];
            std::int64_t zeroed = 0;
            for (std::size_t s = 0; s * kSector < content.size(); ++s) {
                const std::size_t n = std::min(kSector, content.size() - s * kSector);
                const auto from = static_cast<std::ptrdiff_t>(s * kSector);
                const bool same = std::equal(got.begin() + from, got.begin() + from + static_cast<std::ptrdiff_t>(n),
                                             content.begin() + from);
                const bool zeros = std::all_of(got.begin() + from, got.begin() + from + static_cast<std::ptrdiff_t>(n),
                                               [](std::uint8_t b) { return b == 0; });
                if (badHere.count(s)) {
                    EXPECT_TRUE(zeros) << "sector " << s << " did not read and is not zeros";
                } else {
                    EXPECT_TRUE(same) << "readable sector " << s << " written wrong";
                }
                zeroed += !same;
            }
            if (!badHere.empty()) lost.insert(zeroed);
        }

        // A line for each damaged file, with the number of its sectors written
        // as zeros; none for the others; the total says them all.
        std::multiset<std::int64_t> said;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("# damaged\t")) continue;
            long long n = -1;
            const std::size_t count = line.find('\t', 10);
            ASSERT_NE(count, std::string::npos) << line;
            ASSERT_EQ(std::sscanf(line.c_str() + count + 1, "%lld unreadable sectors written as zeros\t0 bytes missing", &n), 1)
                << line;
            EXPECT_NE(line.find("\t0 bytes missing"), std::string::npos) << line;
            // The samples' data is filler: a carved file whose bytes alone
            // do not check lost nothing to the disk.
            if (n == 0 && line.find("\tits content does not check") != std::string::npos) continue;
            said.insert(n);
        }
        EXPECT_EQ(said, lost) << listing;
        const std::int64_t total = std::accumulate(lost.begin(), lost.end(), std::int64_t{0});
        EXPECT_NE(listing.find(" files, " + std::to_string(total) + " unreadable sectors written as zeros, 0 bytes missing\n"),
                  std::string::npos)
            << listing;
    }
}

TEST(QvscanUnreadableSectors, CtrlCDuringAFailingReadEndsTheDeepScanWithoutReadingTheDamageOn) {
    // A dying drive takes seconds over each failing read (0.25 s here): after
    // Ctrl-C the scan ends within 5 s, and the files found so far are listed,
    // whatever the damage and wherever the stop finds the reads.
    constexpr long kSlowDriveReadsIn5s = 20;
    struct Case {
        const char* name;
        Kind kind;
        std::int64_t from, every;  // every `every`-th sector from `from` to the image's end fails
        long interruptAt;
    };
    const Case cases[] = {
        {"carving, a dead tail, at its first failing read", Kind::kCarving, 4000, 1, 1},
        {"carving, one sector in every 64, while narrowing one down", Kind::kCarving, 2000, 64, 3},
        {"ntfs, one sector in every 64, while narrowing one down", Kind::kNtfs, 2000, 64, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage& image = c.kind == Kind::kNtfs ? NtfsImage() : CarvingImage();
        if (!image.skip.empty()) {
            std::printf("skipping %s: %s\n", c.name, image.skip.c_str());
            continue;
        }
        const auto sectors = static_cast<std::int64_t>(fs::file_size(image.path) / kSector);
        std::set<std::int64_t> bad;
        for (std::int64_t s = c.from; s < sectors; s += c.every) bad.insert(s);
        qvtest::TempDir dir;
        const FailingRun run = RunFailing({"deep", image.path.string()}, image.path, bad, dir.path(), c.interruptAt);
        ASSERT_EQ(run.failedAtInterrupt, c.interruptAt) << run.tool.err;
        EXPECT_NE(run.tool.err.find("qvscan deep: stopped after"), std::string::npos) << run.tool.err;
        EXPECT_LE(run.failedReads - run.failedAtInterrupt, kSlowDriveReadsIn5s);
        // At most the read under way follows the stop.
        EXPECT_LE(run.failedReads - run.failedAtInterrupt, 1) << "failing reads after the stop";
        // The listing says where the scan stopped, before its totals, and
        // the exit status that it did not end.
        const std::size_t note = run.tool.out.find("\n# Stopped at sector ");
        EXPECT_NE(note, std::string::npos) << run.tool.out;
        EXPECT_LT(note, run.tool.out.find(" files, ", note == std::string::npos ? 0 : note)) << run.tool.out;
        EXPECT_EQ(run.tool.exitCode, kExitStopped) << run.tool.out;
        if (c.every > 1) {
            const FailingRun whole = RunFailing({"deep", image.path.string()}, image.path, bad, dir.path());
            EXPECT_GT(whole.failedReads, c.interruptAt + kSlowDriveReadsIn5s) << "the case needs the stop to be quick";
        }
    }
}

// Every `every`-th sector of the FAT copies of the FAT32 volume starting at
// `volume` (a sector of `disk`), the second copy's half a stride on, so that
// each entry reads in one of them.
std::set<std::int64_t> ScatteredInFats(const Bytes& disk, std::int64_t volume, std::int64_t every) {
    const std::uint8_t* boot = disk.data() + volume * static_cast<std::int64_t>(kSector);
    const std::int64_t reserved = boot[14] | (boot[15] << 8);
    const std::int64_t perFat =
        boot[36] | (boot[37] << 8) | (boot[38] << 16) | (std::int64_t{boot[39]} << 24);  // FAT32's field
    std::set<std::int64_t> bad;
    for (std::int64_t s = 0; s < perFat; s += every) {
        bad.insert(volume + reserved + s);
        if (s + every / 2 < perFat) bad.insert(volume + reserved + perFat + s + every / 2);
    }
    return bad;
}

// Every second sector of the root folder of the FAT16 volume starting at
// `volume` (a sector of `disk`), from its second on.
std::set<std::int64_t> ScatteredInFat16Root(const Bytes& disk, std::int64_t volume) {
    const std::uint8_t* boot = disk.data() + volume * static_cast<std::int64_t>(kSector);
    const std::int64_t reserved = boot[14] | (boot[15] << 8), perFat = boot[22] | (boot[23] << 8);
    const std::int64_t root = volume + reserved + boot[16] * perFat, sectors = (boot[17] | (boot[18] << 8)) * 32 / 512;
    std::set<std::int64_t> bad;
    for (std::int64_t s = 1; s < sectors; s += 2) bad.insert(root + s);
    return bad;
}

// A disk of two FAT16 partitions, each holding tagged files copied in and
// deleted one after the other (each taking the last one's entry). Clusters
// of one sector, or of four: the volume's label is then looked for in the
// root folder four sectors at a time, which reads past its first sector
// while the partitions are recognised.
const qvtest::MadeImage& TwoFat16Partitions(bool wideClusters) {
    const auto make = [wideClusters]() -> const qvtest::MadeImage& {
        qvtest::DiskRecipe recipe;
        recipe.bytes = 40u << 20;
        recipe.script = "label: dos\nstart=2048, size=32768, type=6\nstart=36864, size=32768, type=6\n";
        for (const char* label : {"FIRST", "SECOND"}) {
            qvtest::VolumeRecipe fat{16u << 20,
                                     {"mkfs.fat", "-F", "16", "-s", wideClusters ? "4" : "1", "-S", "512", "-n", label}};
            fat.fillName = "three tagged files, deleted";
            fat.fill = [](const fs::path& image, const fs::path& work) -> std::string {
                for (unsigned i = 0; i < 3; ++i) {
                    const std::string name = "keep" + std::to_string(i) + ".bin";
                    if (!qvtest::WriteFileBytes(work / name, Content(i, 40000 + 9000 * i)) ||
                        !qvtest::RunTool({"mcopy", "-i", image.string(), (work / name).string(), "::/" + name}).Ok() ||
                        !qvtest::RunTool({"mdel", "-i", image.string(), "::/" + name}).Ok())
                        return "mtools failed";
                }
                return {};
            };
            recipe.volumes.push_back(fat);
        }
        return qvtest::Disk(recipe);
    };
    static const qvtest::MadeImage& narrow = make();
    if (!wideClusters) return narrow;
    static const qvtest::MadeImage& wide = make();
    return wide;
}

TEST(QvscanUnreadableSectors, CtrlCDuringTheQuickScanListsWhatItFoundAndSaysItStopped) {
    // The quick scan reads the file system's own records, which a dying
    // drive takes seconds over where they do not read: Ctrl-C at a failing
    // read ends the scan within a few more, lists what was found until then,
    // says that the scan stopped (on a whole disk, which partitions were not
    // scanned), totals, and exits with the status of a stop.
    constexpr long kSlowDriveReadsIn5s = 20;
    enum class Where { kFat32Fats, kNtfsMft, kFirstOfTwoPartitions, kFirstOfTwoPartitionsWide };
    struct Case {
        const char* name;
        Where where;
        long interruptAt;
        std::vector<const char*> says;  // what the listing holds besides
        bool scanned = true;            // a scan had begun: its listing, stop and totals are printed
    };
    const Case cases[] = {
        {"fat32: one sector in every 16 of both FAT copies dead", Where::kFat32Fats, 3, {}},
        {"ntfs: one sector in every 4 of the $MFT's records dead", Where::kNtfsMft, 3, {}},
        // The entry in the root folder's first sector is found before the stop.
        {"a disk of two FAT16 partitions, every second sector of the first one's root folder dead",
         Where::kFirstOfTwoPartitions, 3,
         {"\n#eep2.bin\t", "\n# partition 1: not scanned: the quick scan was stopped\n"}},
        {"the same, four-sector clusters: Ctrl-C while the partitions' volumes are recognised",
         Where::kFirstOfTwoPartitionsWide, 1,
         {"\n# partition 0: not scanned: the quick scan was stopped\n",
          "\n# partition 1: not scanned: the quick scan was stopped\n"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path;
        std::set<std::int64_t> bad;
        if (c.where == Where::kFirstOfTwoPartitions || c.where == Where::kFirstOfTwoPartitionsWide) {
            const qvtest::MadeImage& disk = TwoFat16Partitions(c.where == Where::kFirstOfTwoPartitionsWide);
            if (!disk.Ok()) {
                std::printf("skipping %s: %s\n", c.name, disk.skipReason.c_str());
                continue;
            }
            path = disk.path;
            bad = ScatteredInFat16Root(qvtest::ReadFileBytes(path), 2048);
        } else {
            const TestImage& image = c.where == Where::kNtfsMft ? NtfsImage() : FatImage();
            if (!image.skip.empty()) {
                std::printf("skipping %s: %s\n", c.name, image.skip.c_str());
                continue;
            }
            path = image.path;
            const Bytes disk = qvtest::ReadFileBytes(path);
            if (c.where == Where::kFat32Fats) {
                bad = ScatteredInFats(disk, 0, 16);
            } else {
                // Records 12 to 75 from the $MFT's first cluster (4 KiB clusters).
                std::int64_t mftCluster = 0;
                std::memcpy(&mftCluster, disk.data() + 48, 8);
                for (std::int64_t s = mftCluster * 8 + 24; s < mftCluster * 8 + 152; s += 4) bad.insert(s);
            }
        }
        qvtest::TempDir dir;
        const FailingRun run = RunFailing({"quick", path.string()}, path, bad, dir.path(), c.interruptAt);
        const std::string& listing = run.tool.out;
        ASSERT_EQ(run.failedAtInterrupt, c.interruptAt) << run.tool.err;
        EXPECT_LE(run.failedReads - run.failedAtInterrupt, kSlowDriveReadsIn5s);
        EXPECT_EQ(run.tool.exitCode, kExitStopped) << listing << run.tool.err;
        // What was found, then that the scan stopped, then the totals.
        const std::size_t header = listing.find("# path\t");
        const std::size_t stopped = listing.find("\n# Stopped: the quick scan did not finish; ");
        if (c.scanned) {
            EXPECT_NE(header, std::string::npos) << listing;
            EXPECT_NE(stopped, std::string::npos) << listing;
            EXPECT_LT(header, stopped) << listing;
            EXPECT_NE(listing.find(" nodes in ", stopped == std::string::npos ? 0 : stopped), std::string::npos)
                << listing;
        }
        for (const char* words : c.says) EXPECT_NE(listing.find(words), std::string::npos) << words << "\n" << listing;
        // Not a file system the stop made look unreadable.
        EXPECT_EQ(run.tool.err.find("cannot read the file system"), std::string::npos) << run.tool.err;
        const FailingRun whole = RunFailing({"quick", path.string()}, path, bad, dir.path());
        EXPECT_GT(whole.failedReads, c.interruptAt + kSlowDriveReadsIn5s) << "the case needs the stop to be quick";
    }
}

TEST(QvscanUnreadableSectors, AnImageCutShortListsTheFilesPastItsEndAsMissingData) {
    // The NTFS volume cut inside the deleted file: its data past the cut is
    // not on the disk. Nothing is written for it, and it is said.
    const TestImage& image = NtfsImage();
    if (!image.skip.empty()) GTEST_SKIP() << image.skip;
    const Bytes disk = qvtest::ReadFileBytes(image.path);
    const Bytes& big = image.files.at("zbig.bin");
    const std::int64_t first = ImageSectorOf(disk, big, 0);
    ASSERT_GT(first, 0);
    qvtest::TempDir dir;
    const fs::path cut = dir.path() / "cut.img";
    const std::size_t keptSectors = 300;
    const Bytes head(disk.begin(), disk.begin() + static_cast<std::ptrdiff_t>((first + keptSectors) * kSector));
    ASSERT_TRUE(qvtest::WriteFileBytes(cut, head));
    for (const char* command : {"quick", "deep"}) {
        SCOPED_TRACE(command);
        const fs::path out = dir.path() / command;
        const auto run = qvtest::RunTool({QVSCAN_PATH, command, cut.string(), "--recover", out.string()});
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        const auto recovered = RecoveredByTag(out);
        const auto it = recovered.find("file009");
        ASSERT_NE(it, recovered.end()) << run.out;
        // What the disk holds is written; nothing is made up past it.
        EXPECT_EQ(it->second.size(), keptSectors * kSector);
        EXPECT_TRUE(std::equal(it->second.begin(), it->second.end(), big.begin()));
        const std::string missing = std::to_string(big.size() - keptSectors * kSector) + " bytes missing";
        EXPECT_NE(run.out.find("big.bin\t0 unreadable sectors written as zeros\t" + missing), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("# damaged 1 files, 0 unreadable sectors written as zeros, " + missing), std::string::npos)
            << run.out;
    }
}


// FAT32 with 512-byte clusters holding a deleted file in two pieces with a
// live file between them: after a live file that takes the FAT's first
// sector of entries, "hole" is copied, then "live", "hole" deleted and
// the volume's next-free hint put back to the start, so that "split" fills
// the hole and goes on after "live"; "split" is deleted last. `fatSectors`
// are the sectors of the first FAT copy that hold "live"'s entries, `root`
// the root folder's first sector, `copyDistance` how far the second copy lies.
struct SplitFatImage {
    fs::path path;
    std::string skip;
    Bytes split, live;
    std::vector<std::int64_t> fatSectors;
    std::int64_t copyDistance = 0;
    std::int64_t root = 0;
};

const SplitFatImage& SplitImage() {
    static const SplitFatImage image = [] {
        SplitFatImage t;
        const Bytes hole = Content(30, 20480);
        t.live = Content(31, 30000);
        t.split = Content(32, 50000);
        const qvtest::MadeImage& made = qvtest::CachedImage(
            "fat32 of 512-byte clusters, a deleted file split around a live one", [&](const fs::path& img, const fs::path& work) {
                if (std::string missing = qvtest::MissingTools({"mkfs.fat", "mcopy", "mdel"}); !missing.empty())
                    return missing;
                if (!qvtest::MakeSparseFile(img, 40u << 20)) return std::string("cannot make the image");
                if (!qvtest::RunTool({"mkfs.fat", "-F", "32", "-S", "512", "-s", "1", "-n", "SPLIT", img.string()}).Ok())
                    return std::string("mkfs.fat failed");
                const auto copy = [&](const Bytes& bytes, const std::string& name) {
                    return qvtest::WriteFileBytes(work / name, bytes) &&
                           qvtest::RunTool({"mcopy", "-i", img.string(), (work / name).string(), "::/" + name}).Ok();
                };
                if (!copy(Content(33, 70000), "filler.bin") || !copy(hole, "hole.bin") || !copy(t.live, "live.bin"))
                    return std::string("mcopy failed");
                if (!qvtest::RunTool({"mdel", "-i", img.string(), "::/hole.bin"}).Ok()) return std::string("mdel failed");
                Bytes bytes = qvtest::ReadFileBytes(img);
                const std::size_t fsInfo = bytes[48] | (bytes[49] << 8);
                bytes[fsInfo * kSector + 492] = 2;
                std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(fsInfo * kSector + 493), 3, 0);
                if (!qvtest::WriteFileBytes(img, bytes)) return std::string("cannot write the image");
                if (!copy(t.split, "split.bin")) return std::string("mcopy failed");
                return qvtest::RunTool({"mdel", "-i", img.string(), "::/split.bin"}).Ok() ? std::string()
                                                                                           : std::string("mdel failed");
            });
        t.path = made.path;
        t.skip = made.skipReason;
        if (!t.skip.empty()) return t;
        const Bytes disk = qvtest::ReadFileBytes(t.path);
        const Fat32Layout layout = Fat32LayoutOf(disk);
        const std::int64_t reserved = layout.reserved;
        const std::int64_t dataStart = layout.dataStart;
        t.copyDistance = layout.perFat;
        t.root = dataStart;  // the root folder is cluster 2
        std::set<std::int64_t> sectors;
        for (std::size_t s = 0; s * kSector < t.live.size(); ++s)
            if (const std::int64_t at = ImageSectorOf(disk, t.live, s); at >= dataStart)
                sectors.insert(reserved + (at - dataStart + 2) * 4 / static_cast<std::int64_t>(kSector));
        // Two sectors, as a failing area takes them.
        if (!sectors.empty()) sectors.insert(*sectors.rbegin() + 1);
        t.fatSectors.assign(sectors.begin(), sectors.end());
        return t;
    }();
    return image;
}

TEST(QvscanUnreadableSectors, TheFileSystemsOwnRecordsThatDoNotReadAreNeverGuessedFrom) {
    enum class Bad { kFirstFatCopy, kBothFatCopies, kRootFolder };
    enum class Split { kWhole, kDamaged, kNotListed };
    struct Case {
        const char* name;
        const char* command;
        Bad bad;
        Split split;
    };
    const Case cases[] = {
        {"quick, the first FAT copy's sectors of the live file", "quick", Bad::kFirstFatCopy, Split::kWhole},
        {"deep, the first FAT copy's sectors of the live file", "deep", Bad::kFirstFatCopy, Split::kWhole},
        {"quick, those sectors in both copies", "quick", Bad::kBothFatCopies, Split::kDamaged},
        {"deep, those sectors in both copies", "deep", Bad::kBothFatCopies, Split::kDamaged},
        {"quick, the root folder's first sector", "quick", Bad::kRootFolder, Split::kNotListed},
    };
    const SplitFatImage& image = SplitImage();
    if (!image.skip.empty()) GTEST_SKIP() << image.skip;
    ASSERT_FALSE(image.fatSectors.empty());
    {
        // The volume is as the cases need it: the deleted file lies in two
        // pieces around the live one.
        const Bytes disk = qvtest::ReadFileBytes(image.path);
        const std::int64_t firstPieceEnd = ImageSectorOf(disk, image.split, 39);
        ASSERT_EQ(ImageSectorOf(disk, image.live, 0), firstPieceEnd + 1);
        ASSERT_GT(ImageSectorOf(disk, image.split, 40), ImageSectorOf(disk, image.live, 58));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::int64_t> bad;
        if (c.bad == Bad::kRootFolder) bad.insert(image.root);
        for (const std::int64_t s : c.bad == Bad::kRootFolder ? std::vector<std::int64_t>{} : image.fatSectors) {
            bad.insert(s);
            if (c.bad == Bad::kBothFatCopies) bad.insert(s + image.copyDistance);
        }
        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        const FailingRun run = RunFailing({c.command, image.path.string(), "--recover", out.string()}, image.path, bad, dir.path());
        const std::string& listing = run.tool.out;
        EXPECT_GT(run.failedReads, 0);
        // The scan says that records did not read, and its exit status too.
        EXPECT_NE(listing.find("# Unreadable areas met: "), std::string::npos) << listing;
        EXPECT_EQ(run.tool.exitCode, 1) << listing << run.tool.err;

        const auto recovered = RecoveredByTag(out);
        const auto it = recovered.find("file032");
        bool named = false;  // a "# damaged" line names the deleted file
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);)
            named = named || (line.starts_with("# damaged\t") && line.find("plit.bin\t") != std::string::npos);
        switch (c.split) {
        case Split::kWhole:
            ASSERT_NE(it, recovered.end()) << listing;
            EXPECT_TRUE(it->second == image.split) << "the deleted file holds other bytes";
            EXPECT_FALSE(named) << listing;
            break;
        case Split::kDamaged:
            ASSERT_NE(it, recovered.end()) << listing;
            EXPECT_TRUE(named) << "a file read over clusters of unknown use is damaged\n" << listing;
            break;
        case Split::kNotListed:
            EXPECT_EQ(it, recovered.end());
            break;
        }
    }
}

// The figures of the note's "# Unreadable areas met: " line: sectors that did
// not read, areas, sectors stepped over; all -1 without the line.
struct NoteFigures {
    long long unread = -1, areas = -1, stepped = -1;
};

NoteFigures UnreadableAreasMet(const std::string& listing) {
    NoteFigures f;
    const std::size_t note = listing.find("# Unreadable areas met: ");
    if (note != std::string::npos)
        std::sscanf(listing.c_str() + note, "# Unreadable areas met: %lld sectors did not read (%lld areas); %lld sectors",
                    &f.unread, &f.areas, &f.stepped);
    return f;
}

// FAT32 of 2 KiB clusters (4 sectors) holding the tagged files; `root` is
// the root folder's cluster, its first sector.
struct WideClusterFat {
    fs::path path;
    std::string skip;
    std::int64_t root = 0;
};

const WideClusterFat& WideClusterImage() {
    static const WideClusterFat image = [] {
        WideClusterFat t;
        const auto files = VolumeFiles();
        const qvtest::MadeImage& made = qvtest::CachedImage(
            "fat32 of 2 KiB clusters, six tagged files", [&](const fs::path& img, const fs::path& work) {
                if (std::string missing = qvtest::MissingTools({"mkfs.fat", "mcopy"}); !missing.empty()) return missing;
                if (!qvtest::MakeSparseFile(img, 160u << 20)) return std::string("cannot make the image");
                if (!qvtest::RunTool({"mkfs.fat", "-F", "32", "-S", "512", "-s", "4", "-n", "WIDE", img.string()}).Ok())
                    return std::string("mkfs.fat failed");
                if (!CopyIn(files, work, [&](const fs::path& from, const std::string& name) {
                        return std::vector<std::string>{"mcopy", "-i", img.string(), from.string(), "::/" + name};
                    }))
                    return std::string("mcopy failed");
                return std::string();
            });
        t.path = made.path;
        t.skip = made.skipReason;
        if (!t.skip.empty()) return t;
        t.root = Fat32LayoutOf(qvtest::ReadFileBytes(t.path)).rootSector;
        return t;
    }();
    return image;
}

TEST(QvscanUnreadableSectors, DeadAreasOfTheFileSystemsRecordsCostFewFailingReadsAndAreSaid) {
    // Dead areas where the quick scan reads the volume's own records: each
    // costs a few failing reads, not one per sector; the note counts the
    // sectors met, each once; what the records lost is said.
    enum class Where { kBothFatCopies, kMftRecords, kFat32RootCluster };
    struct Case {
        const char* name;
        Where where;
        long maxFailedReads;
        long long sectors;  // the note's sectors, those that did not read and those stepped over
        long long areas;
        const char* says;   // a line the listing holds; null: none
        bool allListed;     // every file listed and recovered whole
    };
    const Case cases[] = {
        {"fat32: 200 dead sectors in each FAT copy", Where::kBothFatCopies, 50, 400, 2, nullptr, true},
        {"ntfs: 64 dead $MFT records", Where::kMftRecords, 30, 128, 1,
         "# File records that did not read: 64; the files they held are not listed\n", false},
        {"fat32: the root folder's cluster of 4 sectors", Where::kFat32RootCluster, 12, 4, 1,
         "# Folders that did not read: 1, the root folder among them; the files they held are not listed\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path;
        std::set<std::int64_t> bad;
        std::map<std::string, Bytes> files;
        if (c.where == Where::kFat32RootCluster) {
            const WideClusterFat& image = WideClusterImage();
            if (!image.skip.empty()) {
                std::printf("skipping %s: %s\n", c.name, image.skip.c_str());
                continue;
            }
            path = image.path;
            for (std::int64_t s = image.root; s < image.root + 4; ++s) bad.insert(s);
        } else {
            const TestImage& image = c.where == Where::kMftRecords ? NtfsImage() : FatImage();
            if (!image.skip.empty()) {
                std::printf("skipping %s: %s\n", c.name, image.skip.c_str());
                continue;
            }
            path = image.path;
            files = image.files;
            const Bytes disk = qvtest::ReadFileBytes(path);
            if (c.where == Where::kMftRecords) {
                // Records 12 to 75 (1 KiB each, the last ones of the $MFT's
                // data) from its first cluster (4 KiB clusters).
                std::int64_t mftCluster = 0;
                std::memcpy(&mftCluster, disk.data() + 48, 8);
                for (std::int64_t s = mftCluster * 8 + 24; s < mftCluster * 8 + 152; ++s) bad.insert(s);
            } else {
                const Fat32Layout layout = Fat32LayoutOf(disk);
                const std::int64_t reserved = layout.reserved, perFat = layout.perFat;
                ASSERT_GE(perFat, 500);
                // Apart in the two copies: every entry reads in one of them.
                for (std::int64_t s = 100; s < 300; ++s) {
                    bad.insert(reserved + s);
                    bad.insert(reserved + perFat + s + 200);
                }
            }
        }
        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        const FailingRun run = RunFailing({"quick", path.string(), "--recover", out.string()}, path, bad, dir.path());
        const std::string& listing = run.tool.out;
        EXPECT_GT(run.failedReads, 0);
        EXPECT_LE(run.failedReads, c.maxFailedReads) << listing;
        EXPECT_EQ(run.tool.exitCode, 1) << listing << run.tool.err;
        const NoteFigures met = UnreadableAreasMet(listing);
        EXPECT_EQ(met.unread + met.stepped, c.sectors) << listing;
        EXPECT_EQ(met.areas, c.areas) << listing;
        if (c.says) {
            EXPECT_NE(listing.find(c.says), std::string::npos) << listing;
        }
        if (c.allListed) {
            const auto recovered = RecoveredByTag(out);
            for (const auto& [name, content] : files) {
                SCOPED_TRACE(name);
                char tag[8];
                std::memcpy(tag, content.data(), 7);
                const auto it = recovered.find(std::string(tag, 7));
                ASSERT_NE(it, recovered.end()) << listing;
                EXPECT_TRUE(it->second == content);
            }
        }
    }
}

TEST(QvscanUnreadableSectors, AnMftRecordThatDoesNotReadIsSaidNotDroppedSilently) {
    const TestImage& image = NtfsImage();
    if (!image.skip.empty()) GTEST_SKIP() << image.skip;
    const Bytes disk = qvtest::ReadFileBytes(image.path);
    // The deleted file's record.
    const std::int64_t at = BigFileRecord(disk);
    ASSERT_GE(at, 0);
    const std::int64_t record = at / static_cast<std::int64_t>(kSector);
    struct Case {
        const char* command;
        const char* says;  // a line the listing holds
    };
    const Case cases[] = {
        {"quick", "# File records that did not read: 1; the files they held are not listed\n"},
        {"quick", "# Unreadable areas met: 1 sectors did not read (1 areas)"},
        {"deep", "# Unreadable areas met: 1 sectors did not read (1 areas)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + ": " + c.says);
        qvtest::TempDir dir;
        const FailingRun run =
            RunFailing({c.command, image.path.string()}, image.path, std::set<std::int64_t>{record + 1}, dir.path());
        EXPECT_GT(run.failedReads, 0);
        EXPECT_NE(run.tool.out.find(c.says), std::string::npos) << run.tool.out;
        EXPECT_EQ(run.tool.exitCode, 1) << run.tool.out << run.tool.err;
    }
}

TEST(QvscanUnreadableSectors, MarginalSectorsOfAFileAreTriedAgainUntilTheyRead) {
    // Sectors of which each read fails with probability 1/2 (the draws from
    // a fixed seed, one run per seed): the recovery after a quick scan tries
    // a lone one and a short run of them again, each sector alone, and more
    // often once one of them read on a later try, where before a run's
    // sectors were never tried again and were written as zeros. With more
    // than one spot, 99 in 100 come back (before: 80 of 90); a disk whose
    // only marginal sectors are one short run has shown no marginal read
    // yet, so each gets three tries in all, and 95 in 100 come back (before:
    // 36 of 40).
    struct MarginalCase {
        Case c;
        std::size_t percentDelivered;
    };
    const MarginalCase cases[] = {
        {{"ntfs quick, a run of 4", Kind::kNtfs, "quick", "zbig.bin", RunOf(4, 300)}, 95},
        {{"ntfs quick, two runs of 4 and one lone sector", Kind::kNtfs, "quick", "zbig.bin",
          {300, 301, 302, 303, 600, 601, 602, 603, 900}},
         99},
        {{"fat32 quick, a run of 4", Kind::kFat, "quick", "zbig.bin", RunOf(4, 300)}, 95},
    };
    constexpr int kSeeds = 10;
    for (const auto& [c, percentDelivered] : cases) {
        SCOPED_TRACE(c.name);
        const TestImage& image = c.kind == Kind::kFat ? FatImage() : NtfsImage();
        if (!image.skip.empty()) {
            std::printf("skipping %s: %s\n", c.name, image.skip.c_str());
            continue;
        }
        const Bytes disk = qvtest::ReadFileBytes(image.path);
        const Bytes& content = image.files.at(c.file);
        std::string list;
        for (const std::size_t s : c.inFile) {
            const std::int64_t at = ImageSectorOf(disk, content, s);
            ASSERT_GE(at, 0) << "sector " << s << " of " << c.file << " is not on the image";
            list += (list.empty() ? "" : ",") + std::to_string(at);
        }
        std::size_t delivered = 0, marginal = 0;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            qvtest::TempDir dir;
            const fs::path out = dir.path() / "out";
            const FailingRun run = RunFailing({c.command, image.path.string(), "--recover", out.string()}, image.path, list,
                                              dir.path(), 0, {"QV_FAILING_MARGINAL=" + std::to_string(seed)});
            const auto recovered = RecoveredByTag(out);
            char tag[8];
            std::memcpy(tag, content.data(), 7);
            const auto it = recovered.find(std::string(tag, 7));
            ASSERT_NE(it, recovered.end()) << "not recovered\n" << run.tool.out << run.tool.err;
            ASSERT_EQ(it->second.size(), content.size());
            // A sector is delivered right or written as zeros, never wrong.
            for (std::size_t s = 0; s * kSector < content.size(); ++s) {
                const std::size_t n = std::min(kSector, content.size() - s * kSector);
                const bool right = std::memcmp(&it->second[s * kSector], &content[s * kSector], n) == 0;
                const bool isMarginal = std::find(c.inFile.begin(), c.inFile.end(), s) != c.inFile.end();
                if (!isMarginal) {
                    ASSERT_TRUE(right) << "sector " << s;
                    continue;
                }
                ++marginal;
                delivered += right;
                if (!right) {
                    EXPECT_TRUE(std::all_of(&it->second[s * kSector], &it->second[s * kSector] + n, [](auto b) { return b == 0; }))
                        << "sector " << s;
                }
            }
        }
        EXPECT_GE(delivered * 100, marginal * percentDelivered) << delivered << " of " << marginal << " marginal sectors delivered";
    }
}

// Seven bitmaps 5 MiB apart on a 40 MiB disk of no file system: a scan that
// ends in the middle has found some of them and not the others.
const TestImage& SpreadImage() {
    static const TestImage image = [] {
        TestImage t;
        constexpr std::size_t kDiskBytes = 40u << 20;
        Bytes disk(kDiskBytes, 0);
        for (unsigned i = 0; i < 7; ++i) {
            const Bytes bmp = Bitmap(40 + i, 300000 + 10000 * i);
            std::copy(bmp.begin(), bmp.end(), disk.begin() + static_cast<std::ptrdiff_t>((1u << 20) + i * (5u << 20)));
            t.files["spread" + std::to_string(i)] = bmp;
        }
        const qvtest::MadeImage& made =
            qvtest::CachedImage("seven tagged bitmaps 5 MiB apart", [&](const fs::path& img, const fs::path&) {
                return qvtest::WriteFileBytes(img, disk) ? std::string() : std::string("cannot write the image");
            });
        t.path = made.path;
        t.skip = made.skipReason;
        return t;
    }();
    return image;
}

// The files a listing names (its lines that are neither notes nor folders).
std::size_t ListedFiles(const std::string& listing) {
    std::size_t files = 0;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.starts_with("# ")) continue;
        const std::string path = line.substr(0, line.find('\t'));
        files += !path.ends_with("/");
    }
    return files;
}

std::size_t LinesStartingWith(const std::string& listing, const std::string& start) {
    std::size_t n = 0;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) n += line.starts_with(start);
    return n;
}

TEST(QvscanUnreadableSectors, AStopOrADiskThatStopsAnsweringEndsTheRecoveryWithTheTruth) {
    // Whatever ends the run early, no file is left looking whole that is
    // not: every file written is byte for byte right, the others are named
    // as not written, the totals are printed, the words say why, and the
    // exit status is not 0; a slow drive (0.25 s per failing read) is not
    // read on for long.
    enum class Image { kCarving, kFat, kSpread };
    struct Case {
        const char* name;
        Image image;
        const char* command;
        const char* sectors;  // "bitmap2:900": that sector of that file; else a list of image sectors
        bool fromRecovery;    // the sectors fail only once the recovery made its folder
        std::vector<std::string> env;
        bool copyImage;       // the run may remove the image
        long interruptAt;
        int exitCode;
        std::vector<const char*> says;
        long maxFailedReads;  // after the interrupt, when there is one
    };
    const std::string all = "0-99999999";
    const Case cases[] = {
        {"Ctrl-C during the recovery, in the middle of a file", Image::kCarving, "deep", "bitmap2:900", true, {}, false, 1,
         kExitStopped, {"# not written\t", "\n# not written ", " files: the recovery was stopped\n"}, 20},
        {"Ctrl-C during a quick scan's recovery", Image::kFat, "quick", "zbig.bin:300", true, {}, false, 1, kExitStopped,
         {"\n# not written 1 files: the recovery was stopped\n"}, 20},
        {"a disk that stops answering from the first recovered file on", Image::kCarving, "deep", all.c_str(), true, {},
         false, 0, 1, {"\n# not written 7 files: the disk stopped answering\n"}, 40},
        {"the same under the quick scan", Image::kFat, "quick", all.c_str(), true, {}, false, 0, 1,
         {"\n# not written 6 files: the disk stopped answering\n"}, 40},
        {"the disk goes away from the first recovered file on", Image::kCarving, "deep", all.c_str(), true,
         {"QV_FAILING_DIES=1", "QV_FAILING_UNLINK=1", "QV_FAILING_ERRNO=ENODEV"}, true, 0, 1,
         {"\n# not written 7 files: the disk stopped answering\n"}, 40},
        {"the disk dies in the middle of the scan", Image::kSpread, "deep", "49152", false, {"QV_FAILING_DIES=1"}, false,
         0, 1, {"# The scan ended at sector ", "\n# The disk stopped answering", " files: the disk stopped answering\n"},
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage& image =
            c.image == Image::kFat ? FatImage() : c.image == Image::kSpread ? SpreadImage() : CarvingImage();
        if (!image.skip.empty()) {
            std::printf("skipping %s: %s\n", c.name, image.skip.c_str());
            continue;
        }
        qvtest::TempDir dir;
        fs::path disk = image.path;
        if (c.copyImage) {
            disk = dir.path() / "disk.img";
            fs::copy_file(image.path, disk);
        }
        std::string sectors = c.sectors;
        if (const std::size_t colon = sectors.find(':'); colon != std::string::npos) {
            const std::int64_t at = ImageSectorOf(qvtest::ReadFileBytes(disk), image.files.at(sectors.substr(0, colon)),
                                                  std::stoul(sectors.substr(colon + 1)));
            ASSERT_GE(at, 0);
            sectors = std::to_string(at);
        }
        const fs::path out = dir.path() / "out";
        std::vector<std::string> env = c.env;
        if (c.fromRecovery) env.push_back("QV_FAILING_FROM_WHEN=" + out.string());
        const FailingRun run =
            RunFailing({c.command, disk.string(), "--recover", out.string()}, disk, sectors, dir.path(), c.interruptAt, env);
        const std::string& listing = run.tool.out;
        EXPECT_EQ(run.tool.exitCode, c.exitCode) << listing << run.tool.err;
        for (const char* words : c.says) EXPECT_NE(listing.find(words), std::string::npos) << words << "\n" << listing;
        EXPECT_GT(run.failedReads, 0);
        if (c.interruptAt > 0) {
            EXPECT_EQ(run.failedAtInterrupt, c.interruptAt);
            EXPECT_LE(run.failedReads - run.failedAtInterrupt, c.maxFailedReads);
        } else {
            EXPECT_LE(run.failedReads, c.maxFailedReads);
        }

        // Every file written is right; every listed file is written or named.
        std::size_t written = 0;
        if (fs::exists(out))
            for (const auto& e : fs::recursive_directory_iterator(out)) written += e.is_regular_file();
        const auto recovered = RecoveredByTag(out);
        EXPECT_EQ(recovered.size(), written) << "a file written holds none of its own bytes";
        for (const auto& [name, content] : image.files) {
            char tag[8];
            std::memcpy(tag, &content[name.starts_with("bitmap") || name.starts_with("spread") ? 54 : 0], 7);
            const auto it = recovered.find(std::string(tag, 7));
            if (it != recovered.end()) {
                EXPECT_TRUE(it->second == content) << name << " is not whole";
            }
        }
        const std::size_t notWritten = LinesStartingWith(listing, "# not written\t");
        EXPECT_GT(notWritten, 0u) << listing;
        EXPECT_EQ(written + notWritten, ListedFiles(listing)) << listing;
        EXPECT_NE(listing.find("# recovered " + std::to_string(written) + " files, 0 failed\n"), std::string::npos)
            << listing;
        if (c.image == Image::kSpread) {
            // The scan found the files before the place where the disk died.
            EXPECT_GE(ListedFiles(listing), 4u) << listing;
            EXPECT_LT(ListedFiles(listing), image.files.size()) << listing;
        }
    }
}

TEST(QvscanUnreadableSectors, ADiskThatAnswersAgainAfterAnOutageLosesNoFile) {
    // Every read fails for a while (a USB reset), then the disk answers
    // again: the scan goes on and the recovery writes every file whole; a
    // disk that never comes back is given up after being asked again, with
    // the words of a disk that stopped answering.
    struct Case {
        const char* name;
        const TestImage& (*image)();
        const char* command;
        const char* sectors;  // where the disk dies
        bool fromRecovery;    // it dies only once the recovery made its folder
        std::vector<std::string> env;
        bool comesBack;
    };
    const std::string all = "0-99999999";
    // Failed reads the outage lasts: found out, then back at the third
    // question.
    const std::string outage = "QV_FAILING_OUTAGE_READS=" + std::to_string(CDiskDevice::kFailuresBeforeCheck + 6);
    const Case cases[] = {
        {"an outage in the middle of the deep scan", SpreadImage, "deep", "49152", false,
         {"QV_FAILING_DIES=1", outage}, true},
        {"an outage from the first recovered file on", CarvingImage, "deep", all.c_str(), true,
         {"QV_FAILING_DIES=1", outage}, true},
        {"the device gone for a while from the first recovered file on", CarvingImage, "deep", all.c_str(), true,
         {"QV_FAILING_DIES=1", "QV_FAILING_ERRNO=ENODEV", "QV_FAILING_OUTAGE_PAUSES=2",
          "QUARVELTON_ASK_AGAIN_MS=1,1,1,1,1"},
         true},
        {"an outage in the quick scan's recovery", FatImage, "quick", all.c_str(), true,
         {"QV_FAILING_DIES=1", outage}, true},
        // The outage ends with the second pause (3 s in): the disk answers
        // the question after it, whatever the load.
        {"a 3-second outage with the pauses of a real run", CarvingImage, "deep", all.c_str(), true,
         {"QV_FAILING_DIES=1", "QV_FAILING_OUTAGE_PAUSES=2", "QUARVELTON_ASK_AGAIN_MS=1000,2000,4000,8000,15000"}, true},
        {"a disk that never comes back", SpreadImage, "deep", "49152", false, {"QV_FAILING_DIES=1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage& image = c.image();
        if (!image.skip.empty()) {
            std::printf("skipping %s: %s\n", c.name, image.skip.c_str());
            continue;
        }
        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        std::vector<std::string> env = c.env;
        if (c.fromRecovery) env.push_back("QV_FAILING_FROM_WHEN=" + out.string());
        const FailingRun run =
            RunFailing({c.command, image.path.string(), "--recover", out.string()}, image.path, c.sectors, dir.path(), 0, env);
        const std::string& listing = run.tool.out;
        EXPECT_GT(run.failedReads, 0) << "the disk died";
        const auto recovered = RecoveredByTag(out);
        // Sectors whose reads failed only while the disk was silent are
        // never said to be unreadable, whether or not it comes back.
        EXPECT_EQ(listing.find("Unreadable areas met"), std::string::npos) << listing;
        if (!c.comesBack) {
            EXPECT_EQ(run.tool.exitCode, 1) << listing << run.tool.err;
            EXPECT_NE(listing.find("# The disk stopped answering"), std::string::npos) << listing;
            EXPECT_LT(recovered.size(), image.files.size()) << listing;
            continue;
        }
        EXPECT_EQ(run.tool.exitCode, 0) << listing << run.tool.err;
        EXPECT_EQ(listing.find("stopped answering"), std::string::npos) << listing;
        EXPECT_EQ(LinesStartingWith(listing, "# not written"), 0u) << listing;
        EXPECT_NE(listing.find("\n# damaged 0 files, 0 unreadable sectors"), std::string::npos)
            << "no sector is said lost\n" << listing;
        for (const auto& [name, content] : image.files) {
            char tag[8];
            std::memcpy(tag, &content[name.starts_with("bitmap") || name.starts_with("spread") ? 54 : 0], 7);
            const auto it = recovered.find(std::string(tag, 7));
            ASSERT_NE(it, recovered.end()) << name << " is not written\n" << listing;
            EXPECT_TRUE(it->second == content) << name << " is not whole";
        }
    }
}

// 64 PDFs of about 0.9 MiB on a 64 MiB disk of no file system, the last
// ending before sector 127,001 (97 % of the disk): files whose length only
// their walk to "%%EOF" tells.
struct PdfDiskImage {
    fs::path path;
    std::string skip;
    std::vector<PlacedFile> files;
    static constexpr std::int64_t kSectors = 131072, kDiesAt = 127001;
};

const PdfDiskImage& SixtyFourPdfs() {
    static const PdfDiskImage image = [] {
        PdfDiskImage t;
        Bytes disk(static_cast<std::size_t>(PdfDiskImage::kSectors) * kSector, 0);
        for (unsigned i = 0; i < 64; ++i) {
            const std::int64_t at = 64 + std::int64_t{i} * 1980;
            Bytes pdf = Pdf(100 + i, (1800 + i) * kSector + 200);
            std::copy(pdf.begin(), pdf.end(), disk.begin() + at * static_cast<std::ptrdiff_t>(kSector));
            t.files.push_back({at, std::move(pdf)});
        }
        const qvtest::MadeImage& made =
            qvtest::CachedImage("64 tagged PDFs on 64 MiB", [&](const fs::path& img, const fs::path&) {
                return qvtest::WriteFileBytes(img, disk) ? std::string() : std::string("cannot write the image");
            });
        t.path = made.path;
        t.skip = made.skipReason;
        return t;
    }();
    return image;
}

TEST(QvscanUnreadableSectors, WhatTheDeepScanFoundIsListedWhenTheDiskStopsAnsweringOrAStopCutsAFailingRead) {
    // The files found are sized from what the scan read: a disk that stops
    // answering, or a Ctrl-C that lands during a failing read, ends the
    // search, never the list. A Ctrl-C is followed by at most the read under
    // way, the damage met is said, and nothing is written after it.
    struct Case {
        const char* name;
        std::vector<std::string> env;
        long interruptAt;
        int exitCode;
        std::vector<const char*> says;
    };
    const Case cases[] = {
        {"the disk stops answering at 97 %", {"QV_FAILING_DIES=at-sector"}, 0, 1,
         {"# Unreadable areas met: ", "\n# not written 64 files: the disk stopped answering\n"}},
        // A slow drive (0.25 s a failing read): the scan waits on the tail.
        {"Ctrl-C during the 4th failing read of a dead tail at 97 %", {"QV_FAILING_DELAY_MS=250"}, 4, kExitStopped,
         {"\n# Stopped at sector ", "# Unreadable areas met: ", "\n# not recovered: the scan was stopped"}},
    };
    const PdfDiskImage& image = SixtyFourPdfs();
    if (!image.skip.empty()) GTEST_SKIP() << image.skip;
    const std::string tail = std::to_string(PdfDiskImage::kDiesAt) + "-" + std::to_string(PdfDiskImage::kSectors - 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        const FailingRun run = RunFailing({"deep", image.path.string(), "--recover", out.string()}, image.path, tail,
                                          dir.path(), c.interruptAt, c.env);
        const std::string& listing = run.tool.out;
        EXPECT_GT(run.failedReads, 0);
        EXPECT_EQ(run.tool.exitCode, c.exitCode) << listing << run.tool.err;
        for (const char* words : c.says) EXPECT_NE(listing.find(words), std::string::npos) << words << "\n" << listing;
        // The search ends where the disk died, or where the reading was
        // when the stop came: a stop ends the reading, not the search.
        std::int64_t searched = PdfDiskImage::kDiesAt;
        if (const std::size_t at = listing.find("\n# Stopped at sector "); at != std::string::npos)
            searched = std::atoll(listing.c_str() + at + 21);
        // Every PDF before it is listed with its own length, and every one
        // listed has its own length or is marked damaged.
        std::multiset<long long> listed, expected, all;
        std::size_t damaged = 0;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("# ") || line.find(".PDF\t") == std::string::npos) continue;
            const std::size_t tab = line.find('\t');
            if (line.find("damaged", tab) != std::string::npos)
                ++damaged;
            else
                listed.insert(std::atoll(line.c_str() + tab + 1));
        }
        for (const PlacedFile& f : image.files) {
            all.insert(static_cast<long long>(f.bytes.size()));
            if (f.first + static_cast<std::int64_t>(f.bytes.size() / kSector) < searched)
                expected.insert(static_cast<long long>(f.bytes.size()));
        }
        // The reading got to the dead tail, where the stop or the death
        // came, and every block it read was searched, however far the
        // search trailed the reading when it came.
        EXPECT_GE(searched, PdfDiskImage::kDiesAt) << listing;
        EXPECT_EQ(expected.size(), image.files.size()) << listing;
        EXPECT_TRUE(std::includes(listed.begin(), listed.end(), expected.begin(), expected.end())) << listing;
        EXPECT_TRUE(std::includes(all.begin(), all.end(), listed.begin(), listed.end())) << listing;
        EXPECT_LE(damaged, 1u) << listing;
        if (c.interruptAt > 0) {
            ASSERT_EQ(run.failedAtInterrupt, c.interruptAt);
            EXPECT_LE(run.failedReads - run.failedAtInterrupt, 1) << "reads of the damage went on after the stop";
            EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out)) << "files written after a stop";
        }
    }
}

// The PDFs of the listing: their listed lengths, and how many are marked damaged.
struct ListedPdfs {
    std::multiset<long long> whole;
    std::size_t damaged = 0;
};

ListedPdfs PdfsListed(const std::string& listing) {
    ListedPdfs out;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("# ") || line.find(".PDF\t") == std::string::npos) continue;
        const std::size_t tab = line.find('\t');
        if (line.find("damaged", tab) != std::string::npos)
            ++out.damaged;
        else
            out.whole.insert(std::atoll(line.c_str() + tab + 1));
    }
    return out;
}

TEST(QvscanUnreadableSectors, AStopOrADeadDiskEndsTheReadingNeverTheSearching) {
    // Whatever ends the reading (a Ctrl-C during a failing read or during a
    // pause before a silent disk is asked again, or on a healthy disk, a
    // disk dying after a read that answered short), every block read
    // before it is searched: each PDF lying in the sectors read is listed
    // with its own length, the listing says the sector the reading reached,
    // and the damage met is said. Each stop comes at an event of the
    // failing drive (a failing read, a pause, a read reaching a byte), never
    // after a time.
    constexpr const char* kThreeSpots = "23500-23503,61500-61503,100000-100003";
    struct Case {
        const char* name;
        std::string sectors;            // that fail
        std::vector<std::string> env;   // more of the failing drive
        long interruptAt;               // the failing read Ctrl-C lands on; 0: none or another event
        std::int64_t readAtLeast;       // the sector the reading reached at least
        int exitCode;
        std::vector<const char*> says;
    };
    const std::string tail = std::to_string(PdfDiskImage::kDiesAt) + "-" + std::to_string(PdfDiskImage::kSectors - 1);
    const Case cases[] = {
        {"Ctrl-C during the 1st failing read of three damaged spots", kThreeSpots, {}, 1, 16384, kExitStopped,
         {"\n# Stopped at sector ", "# Unreadable areas met: "}},
        {"Ctrl-C during the 5th failing read of three damaged spots", kThreeSpots, {}, 5, 16384, kExitStopped,
         {"\n# Stopped at sector ", "# Unreadable areas met: "}},
        {"Ctrl-C during the 14th failing read of three damaged spots", kThreeSpots, {}, 14, 57344, kExitStopped,
         {"\n# Stopped at sector ", "# Unreadable areas met: "}},
        {"Ctrl-C during the pause before a disk silent from 32 MiB is asked again", "65536-99999999",
         {"QV_FAILING_DIES=1", "QV_FAILING_INTERRUPT_IN_PAUSE=1", "QUARVELTON_ASK_AGAIN_MS=60000,60000,60000"}, 0,
         65536, kExitStopped, {"\n# Stopped at sector "}},
        {"Ctrl-C on a healthy disk once the reading reached 40 MiB", "999999999",
         {"QV_FAILING_INTERRUPT_AT_BYTE=41943040"}, 0, 81920, kExitStopped, {"\n# Stopped at sector "}},
        {"a disk that dies at 97 % after its last read answered short", tail,
         {"QV_FAILING_DIES=at-sector", "QV_FAILING_SHORT=1"}, 0, PdfDiskImage::kDiesAt, 1,
         {"# The scan ended at sector 127001 of 131072", "rescue copier"}},
    };
    const PdfDiskImage& image = SixtyFourPdfs();
    if (!image.skip.empty()) GTEST_SKIP() << image.skip;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        const FailingRun run =
            RunFailing({"deep", image.path.string()}, image.path, c.sectors, dir.path(), c.interruptAt, c.env);
        const std::string& listing = run.tool.out;
        EXPECT_EQ(run.tool.exitCode, c.exitCode) << listing << run.tool.err;
        for (const char* words : c.says) EXPECT_NE(listing.find(words), std::string::npos) << words << "\n" << listing;
        if (c.interruptAt > 0) {
            ASSERT_EQ(run.failedAtInterrupt, c.interruptAt) << run.tool.err;
            EXPECT_LE(run.failedReads - run.failedAtInterrupt, 1) << "failing reads after the stop";
        } else if (run.failedAtInterrupt >= 0) {
            // A stop in a pause: the dead disk is read no more.
            EXPECT_EQ(run.failedReads, run.failedAtInterrupt) << "failing reads after the stop";
        }
        // Where the reading ended: the stop's sector, or the silent disk's.
        std::int64_t reached = PdfDiskImage::kSectors;
        for (const char* words : {"\n# Stopped at sector ", "\n# The scan ended at sector "})
            if (const std::size_t at = listing.find(words); at != std::string::npos)
                reached = std::min<std::int64_t>(reached, std::atoll(listing.c_str() + at + std::strlen(words)));
        EXPECT_GE(reached, c.readAtLeast) << "the reading got that far before it ended\n" << listing;
        // The failing sectors, from "a-b,c" (a healthy disk's lie past its end).
        std::vector<std::pair<std::int64_t, std::int64_t>> failing;
        for (std::istringstream list(c.sectors); list.good();) {
            std::string range;
            std::getline(list, range, ',');
            const std::int64_t first = std::atoll(range.c_str());
            const std::size_t dash = range.find('-');
            failing.emplace_back(first, dash == std::string::npos ? first : std::atoll(range.c_str() + dash + 1));
        }
        const ListedPdfs listed = PdfsListed(listing);
        std::multiset<long long> expected, all;
        std::size_t holdingDamage = 0;
        for (const PlacedFile& f : image.files) {
            all.insert(static_cast<long long>(f.bytes.size()));
            const std::int64_t end = f.first + static_cast<std::int64_t>(f.bytes.size() / kSector) + 1;
            const bool damaged = std::any_of(failing.begin(), failing.end(),
                                             [&](const auto& r) { return r.first < end && r.second >= f.first; });
            holdingDamage += damaged;
            if (end <= reached && !damaged) expected.insert(static_cast<long long>(f.bytes.size()));
        }
        EXPECT_FALSE(expected.empty());
        EXPECT_TRUE(std::includes(listed.whole.begin(), listed.whole.end(), expected.begin(), expected.end()))
            << expected.size() << " PDFs lie in the sectors read\n" << listing;
        EXPECT_TRUE(std::includes(all.begin(), all.end(), listed.whole.begin(), listed.whole.end())) << listing;
        // Only a file the damage or the end of the reading cuts is damaged.
        EXPECT_LE(listed.damaged, holdingDamage + 1) << listing;
    }
}

TEST(QvscanUnreadableSectors, AFileTheDiskDiesInTheMiddleOfSaysWhichSectorsWereNeverRead) {
    // The drive dies at a sector of a file being recovered: what read before
    // it is written, and the sectors after it, never tried, are said as not
    // read because the disk stopped answering, not as unreadable sectors.
    struct Case {
        const char* name;
        Kind kind;
        const char* command;
        const char* file;
        std::size_t diesAt;  // its sector
    };
    const Case cases[] = {
        {"a carved bitmap", Kind::kCarving, "deep", "bitmap2", 900},
        {"a deleted FAT32 file", Kind::kFat, "quick", "zbig.bin", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage& image = c.kind == Kind::kFat ? FatImage() : CarvingImage();
        if (!image.skip.empty()) {
            std::printf("skipping %s: %s\n", c.name, image.skip.c_str());
            continue;
        }
        const Bytes& content = image.files.at(c.file);
        const std::int64_t at = ImageSectorOf(qvtest::ReadFileBytes(image.path), content, c.diesAt);
        ASSERT_GE(at, 0);
        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        const FailingRun run =
            RunFailing({c.command, image.path.string(), "--recover", out.string()}, image.path, std::to_string(at),
                       dir.path(), 0, {"QV_FAILING_DIES=at-sector", "QV_FAILING_FROM_WHEN=" + out.string()});
        const std::string& listing = run.tool.out;
        EXPECT_EQ(run.tool.exitCode, 1) << listing << run.tool.err;
        long long unreadable = -1, notRead = -1;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("# damaged\t")) continue;
            const std::size_t count = line.find('\t', 10);
            ASSERT_NE(count, std::string::npos) << line;
            std::sscanf(line.c_str() + count + 1, "%lld unreadable sectors written as zeros", &unreadable);
            const std::size_t words = line.find(" sectors not read: the disk stopped answering");
            ASSERT_NE(words, std::string::npos) << line;
            notRead = std::atoll(line.c_str() + line.rfind('\t', words) + 1);
        }
        const auto sectors = static_cast<long long>((content.size() + kSector - 1) / kSector);
        EXPECT_GT(notRead, 0) << listing;
        // The read that met the silence failed on a disk that no longer
        // answered: none of its sectors is unreadable.
        EXPECT_EQ(unreadable, 0) << "sectors that failed only on a silent disk counted as unreadable\n" << listing;
        EXPECT_EQ(unreadable + notRead, sectors - static_cast<long long>(c.diesAt)) << listing;
        // The totals count them apart too, never as unreadable sectors.
        EXPECT_NE(listing.find(" files, 0 unreadable sectors written as zeros, " + std::to_string(notRead) +
                               " sectors not read (the disk stopped answering) written as zeros, "),
                  std::string::npos)
            << listing;
    }
}

TEST(QvscanUnreadableSectors, SectorsThatFailedForTheScanAndReadForTheRecoveryLeaveNoFileDamaged) {
    // A sector inside each of three PDFs (whose lengths their walks find)
    // fails while the deep scan reads it and reads once the recovery made its
    // folder: the files lack nothing, so they are written byte for byte and
    // listed as on a disk where nothing failed, never damaged by records
    // that "show it incomplete".
    const PdfDiskImage& image = SixtyFourPdfs();
    if (!image.skip.empty()) GTEST_SKIP() << image.skip;
    // The lines that say what the listing found: the files' and the damaged ones.
    const auto said = [](const std::string& listing) {
        std::vector<std::string> out;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with("#") || line.starts_with("# damaged")) out.push_back(line);
        return out;
    };
    std::set<std::int64_t> failing;
    for (const auto& [file, sector] : {std::pair{5, 300}, {20, 900}, {40, 1500}})
        failing.insert(image.files[file].first + sector);
    std::string list;
    for (const std::int64_t s : failing) list += (list.empty() ? "" : ",") + std::to_string(s);
    qvtest::TempDir dir;
    // The same disk with nothing failing: the folder the sectors wait for is there.
    const fs::path clean = dir.path() / "clean";
    const FailingRun control = RunFailing({"deep", image.path.string(), "--recover", clean.string()}, image.path, list,
                                          dir.path(), 0, {"QV_FAILING_UNTIL=" + dir.path().string()});
    EXPECT_EQ(control.failedReads, 0);
    const fs::path out = dir.path() / "out";
    const FailingRun run = RunFailing({"deep", image.path.string(), "--recover", out.string()}, image.path, list,
                                      dir.path(), 0, {"QV_FAILING_UNTIL=" + out.string()});
    const std::string& listing = run.tool.out;
    EXPECT_GE(run.failedReads, static_cast<long>(failing.size())) << "the scan met the failing sectors";
    EXPECT_EQ(run.tool.exitCode, control.tool.exitCode) << listing << run.tool.err;
    EXPECT_EQ(listing.find("records show it incomplete"), std::string::npos) << listing;
    EXPECT_EQ(said(listing), said(control.tool.out)) << listing << "\nwith nothing failing:\n" << control.tool.out;
    const auto recovered = RecoveredByTag(out);
    for (const PlacedFile& f : image.files) {
        const auto it = recovered.find(std::string(reinterpret_cast<const char*>(&f.bytes[10]), 7));
        ASSERT_NE(it, recovered.end()) << "a PDF at sector " << f.first << " is not written\n" << listing;
        EXPECT_TRUE(it->second == f.bytes) << "the PDF at sector " << f.first << " is not whole";
    }
}

TEST(QvscanUnreadableSectors, CtrlCAtAnyMomentEndsWithWordsAndTheStatusOfAStop) {
    // Ctrl-C while the target is still being opened (its first sector, which
    // says what the target holds, takes a dying drive's time to fail).
    struct Case {
        const char* name;
        const char* command;
    };
    const Case cases[] = {
        {"quick, while the target is opened", "quick"},
        {"deep, while the target is opened", "deep"},
    };
    const TestImage& image = FatImage();
    if (!image.skip.empty()) GTEST_SKIP() << image.skip;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        const FailingRun run = RunFailing({c.command, image.path.string()}, image.path, "0", dir.path(), 1,
                                          {"QV_FAILING_DELAY_MS=100"});
        ASSERT_EQ(run.failedAtInterrupt, 1) << run.tool.err;
        EXPECT_EQ(run.tool.exitCode, kExitStopped) << run.tool.out << run.tool.err;
        EXPECT_NE(run.tool.out.find("# Stopped"), std::string::npos) << run.tool.out;
        EXPECT_NE(run.tool.err.find("stopped"), std::string::npos) << run.tool.err;
    }
}

#endif

}  // namespace
