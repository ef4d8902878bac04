// The whole listing of qvscan deep over a small mixed disk, pinned line by
// line: a FAT16 volume and an NTFS volume where an MBR would put them, with
// sector 0 zeroed so that both must be rebuilt from what the scan finds, a
// few folders and files in each (one deleted in each), and carved files in
// the space before, after and inside the volumes. The expected listing is
// DeepListingPin.txt beside this file; a change to the deep pass that moves
// any node, size or state shows here as a diff.
//
// The image is the same on every machine and every run: fixed volume serials,
// NTFS made with its times zeroed and the files' times set to fixed values,
// FAT times written from fixed host times in UTC, fixed contents; qvscan
// runs in UTC too.
#include "tests/carving/ZipBuilder.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

#ifdef QVSCAN_PATH

namespace fs = std::filesystem;

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kDiskSectors = 49152;  // 24 MiB
constexpr std::uint64_t kFatStart = 2048;
constexpr std::uint64_t kFatSectors = 16384;   // 8 MiB
constexpr std::uint64_t kNtfsStart = kFatStart + kFatSectors;
constexpr std::uint64_t kNtfsSectors = 24576;  // 12 MiB

// 2021-03-04 05:06:08 UTC, the base of every time the volumes hold.
constexpr std::int64_t kUnixTime = 1614834368;

std::vector<std::uint8_t> Repeated(std::size_t size, char c) { return std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(c)); }

// Sets a host file's access and modification time to kUnixTime + offset.
bool SetHostTime(const fs::path& file, std::int64_t offset) {
    const timespec times[2] = {{kUnixTime + offset, 0}, {kUnixTime + offset, 0}};
    return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

// Writes `bytes` over the image from byte `offset` on.
bool WriteAt(const fs::path& image, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

const qvtest::ToolInput kUtc{{}, {"TZ=UTC"}};

// FAT16: Docs/a.txt, Docs/Old/b.bin, c.txt, and Docs/gone.bin deleted.
std::string MakeFat(const fs::path& image, const fs::path& work) {
    if (!qvtest::MakeSparseFile(image, kFatSectors * kSector)) return "cannot make the FAT volume file";
    if (!qvtest::RunTool({"mkfs.fat", "-F", "16", "-s", "2", "-i", "1A2B3C4D", "--invariant", "-n", "PINFAT",
                          image.string()}).Ok())
        return "mkfs.fat failed";
    const fs::path docs = work / "Docs";
    fs::create_directories(docs / "Old");
    const struct {
        fs::path file;
        std::vector<std::uint8_t> bytes;
        std::int64_t time;
    } files[] = {{docs / "a.txt", Repeated(5000, 'a'), 0},
                 {docs / "Old" / "b.bin", Repeated(20000, 'b'), 2},
                 {work / "c.txt", Repeated(700, 'c'), 4},
                 {work / "gone.bin", Repeated(20000, 'g'), 6}};
    for (const auto& f : files)
        if (!qvtest::WriteFileBytes(f.file, f.bytes) || !SetHostTime(f.file, f.time)) return "cannot write " + f.file.string();
    if (!SetHostTime(docs / "Old", 12) || !SetHostTime(docs, 12)) return "cannot set the folders' times";
    const std::string fat = image.string();
    const std::vector<std::vector<std::string>> steps = {
        {"mcopy", "-s", "-m", "-i", fat, docs.string(), "::/"},
        {"mcopy", "-m", "-i", fat, (work / "c.txt").string(), "::/c.txt"},
        {"mcopy", "-m", "-i", fat, (work / "gone.bin").string(), "::/Docs/gone.bin"},
        {"mdel", "-i", fat, "::/Docs/gone.bin"}};
    for (const auto& step : steps)
        if (const qvtest::ToolRun run = qvtest::RunTool(step, kUtc); !run.Ok()) return step.front() + " " + run.Describe();
    return {};
}

// Unmounts the ntfs-3g mount when it goes.
struct Mount {
    fs::path at;
    bool mounted = false;
    ~Mount() {
        if (mounted) qvtest::RunTool({"umount", at.string()});
    }
};

// Sets an NTFS file's creation, modification, access and change times
// through the ntfs-3g mount.
bool SetNtfsTimes(const fs::path& file) {
    constexpr std::uint64_t kTicks = 10'000'000;
    constexpr std::uint64_t kBase = (static_cast<std::uint64_t>(kUnixTime) + 11'644'473'600ull) * kTicks;
    std::array<std::uint64_t, 4> times{kBase, kBase + kTicks, kBase + 2 * kTicks, kBase + 3 * kTicks};
    return ::setxattr(file.c_str(), "system.ntfs_times", times.data(), sizeof times, 0) == 0;
}

// NTFS: Photos/n1.txt, Photos/Trip/n2.bin, small.txt, and Photos/erased.bin
// deleted, written through an ntfs-3g mount.
std::string MakeNtfs(const fs::path& image, const fs::path& work) {
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse for the ntfs-3g mount that fills the volume";
    if (!qvtest::MakeSparseFile(image, kNtfsSectors * kSector)) return "cannot make the NTFS volume file";
    if (!qvtest::RunTool({"mkntfs", "-F", "-q", "-f", "-T", "-s", "512", "-c", "4096", "-p", std::to_string(kNtfsStart),
                          "-H", "255", "-S", "63", "-L", "PINNTFS", image.string()}).Ok())
        return "mkntfs failed";
    // mkntfs draws the serial at random: a fixed one in the boot sector and its copy at the end.
    const std::vector<std::uint8_t> serial = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    for (const std::uint64_t boot : {std::uint64_t{0}, (kNtfsSectors - 1) * kSector})
        if (!WriteAt(image, boot + 0x48, serial)) return "cannot set the NTFS serial";

    Mount mnt{work / "mnt"};
    fs::create_directories(mnt.at);
    if (!qvtest::RunTool({"ntfs-3g", image.string(), mnt.at.string()}).Ok())
        return "ntfs-3g could not mount the image (FUSE needs root here)";
    mnt.mounted = true;
    fs::create_directories(mnt.at / "Photos" / "Trip");
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {{"Photos/n1.txt", Repeated(5000, 'n')},
                                                                      {"Photos/Trip/n2.bin", Repeated(20000, 't')},
                                                                      {"small.txt", Repeated(700, 's')},
                                                                      {"Photos/erased.bin", Repeated(20000, 'e')}};
    for (const auto& [name, bytes] : files)
        if (!qvtest::WriteFileBytes(mnt.at / name, bytes)) return std::string("cannot write ") + name;
    // The deleted file keeps the times set before; the folders' times are set
    // after the deletion, which changes them.
    if (!SetNtfsTimes(mnt.at / "Photos/erased.bin") || !fs::remove(mnt.at / "Photos/erased.bin"))
        return "cannot delete Photos/erased.bin";
    for (const char* name : {"Photos/n1.txt", "Photos/Trip/n2.bin", "small.txt", "Photos/Trip", "Photos"})
        if (!SetNtfsTimes(mnt.at / name)) return std::string("cannot set the times of ") + name;
    mnt.mounted = false;
    if (!qvtest::RunTool({"umount", mnt.at.string()}).Ok()) return "umount failed";
    return {};
}

std::vector<std::uint8_t> Zip() {
    qvtest::ZipArchive zip;
    zip.members = {{"notes.txt", std::string(3000, 'z')}, {"sub/list.txt", "one\ntwo\nthree\n"}};
    return qvtest::BuildZip(zip);
}

// The disk: the two volumes, sector 0 zero, and the carved files: a JPEG
// before the first volume, a PNG in the FAT volume's free space, a ZIP in
// the NTFS volume's free space, a PDF and a GIF after the last volume.
std::string MakeDisk(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mkfs.fat", "mcopy", "mdel", "mkntfs", "ntfs-3g", "umount"});
        !missing.empty())
        return missing;
    const fs::path samples = qvtest::SharedFixtures() / "exiftool-samples";
    const auto jpeg = qvtest::FixtureBytes(samples / "Canon.jpg");
    const auto png = qvtest::FixtureBytes(samples / "PNG.png");
    const auto pdf = qvtest::FixtureBytes(samples / "PDF.pdf");
    const auto gif = qvtest::FixtureBytes(samples / "GIF.gif");
    if (!jpeg || !png || !pdf || !gif) return "the shared samples are not there";

    const fs::path fat = work / "fat.img", ntfs = work / "ntfs.img";
    fs::create_directories(work / "fat");
    fs::create_directories(work / "ntfs");
    if (std::string why = MakeFat(fat, work / "fat"); !why.empty()) return why;
    if (std::string why = MakeNtfs(ntfs, work / "ntfs"); !why.empty()) return why;
    if (!qvtest::MakeSparseFile(image, kDiskSectors * kSector) || !qvtest::PlaceVolume(fat, image, kFatStart * kSector) ||
        !qvtest::PlaceVolume(ntfs, image, kNtfsStart * kSector))
        return "cannot lay out the disk";
    const std::pair<std::uint64_t, const std::vector<std::uint8_t>*> carved[] = {
        {128, &*jpeg}, {kFatStart + 16000, &*png}, {kNtfsStart + 20000, nullptr}, {43264, &*pdf}, {45000, &*gif}};
    const std::vector<std::uint8_t> zip = Zip();
    for (const auto& [sector, bytes] : carved)
        if (!WriteAt(image, sector * kSector, bytes ? *bytes : zip)) return "cannot write a carved file";
    return {};
}

// `diff -u` of the two texts, or both in full where diff is missing.
std::string Diff(const std::string& expected, const std::string& actual) {
    qvtest::TempDir dir("qvpin");
    const fs::path a = dir.Write("expected", expected), b = dir.Write("actual", actual);
    const qvtest::ToolRun run = qvtest::RunTool({"diff", "-u", a.string(), b.string()});
    if (run.exitCode == 1) return run.out;
    return "expected:\n" + expected + "actual:\n" + actual;
}

TEST(DeepListingPin, MixedDiskBehindAZeroedTableListsAsPinned) {
    const qvtest::MadeImage& image =
        qvtest::CachedImage("deep listing pin: FAT16 and NTFS behind a zeroed table, carved files (1)", MakeDisk);
    if (!image.Ok()) GTEST_SKIP() << image.skipReason;
    const std::string expected = qvtest::ReadFileText(fs::path(QV_SOURCE_DIR) / "tests/carving/DeepListingPin.txt");
    ASSERT_FALSE(expected.empty()) << "DeepListingPin.txt is missing";

    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", image.path.string()}, kUtc);
    ASSERT_TRUE(run.Ok()) << run.Describe();
    const std::string actual = qvtest::WithoutTiming(run.out);
    EXPECT_TRUE(actual == expected) << "qvscan deep lists the disk otherwise than pinned (- pinned, + now):\n"
                                    << Diff(expected, actual);
}

#endif

}  // namespace
