// The checks of a recovery target: a table of folder checks (invalid texts,
// failed write test, no room, the scanned disk), the single-file check, the
// write probe that never touches an existing file, and finding a folder's
// disks through made-up sysfs and mountinfo trees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "engine/CFileNode.h"
#include "storage/CDiskDevice.h"
#include "storage/collection/PartitionEntry.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "tests/wizard/ResultsPageScan.h"
#include "app/ResourceManager.h"
#include "wizard/recovery/TargetChecks.h"
#include "storage/collection/TargetDevice.h"

namespace fs = std::filesystem;
using namespace recovery;
using rectest::FakeFile;

namespace {

// Parent folders are made on the way, so callers can name a file deep in a tree that doesn't exist
// yet. An existing file is overwritten, and a newline is added: "untouched" ends up as 10 bytes,
// not 9.
void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// The machine's answers: free bytes and entries (nothing: not counted),
// whether a folder is on the scanned disk; the messages shown are kept.
TargetCheckEnv Answers(std::uint64_t free, bool onScanned, std::vector<std::string>& messages,
                       std::optional<std::uint64_t> freeEntries = std::nullopt) {
    // `need` stays unset here, because the folder test fills it per row, while the single-file
    // check works from the node it is given.
    TargetCheckEnv env;
    env.space = [free, freeEntries](const std::string&) {
        return std::optional<VolumeSpace>(VolumeSpace{1 << 30, free, freeEntries});
    };
    env.onScannedDevice = [onScanned](const std::string&) { return onScanned; };
    // The list is held by reference, so it has to outlive the returned environment. Callers
    // declare it just before.
    env.warn = [&messages](const char* key) { messages.emplace_back(key); };
    return env;
}

// The last two fields have defaults so that rows about paths and bytes can leave them off. With
// `freeEntries` empty, the entry count can't refuse anything, however large `entries` is.
struct Case {
    const char* name;
    std::string path;              // "<tmp>" stands for the temporary folder
    std::int64_t needed = 100;     // -1: no result roots
    std::uint64_t free = 1000;
    bool onScanned = false;
    int code;
    const char* message;           // key, or null for none
    std::int64_t entries = 3;      // the files and folders made
    std::optional<std::uint64_t> freeEntries = std::nullopt;  // nothing: not counted
};

// Each row gives CheckExportFolder made-up sizes and a made-up scanned disk, but the path is real:
// the write test runs against the temporary folder. The return code and the message are checked
// apart, since one code can come with different messages (kExportNoSpace with kKeyNoSpace or
// kKeyNoEntries) and some codes with none.
TEST(TargetChecks, FolderCheckRefusesWhatCannotOrMustNotTakeTheFiles) {
    qvtest::TempDir tmp;
    const std::string dir = tmp.path().string();
    // Gives one row a path that exists but is no folder, so the write test has to fail for another
    // reason than a missing path.
    WriteText(tmp.path() / "plain-file", "x");
    // The rows sit on the limits: needing 1000 bytes of 1000 free passes and 1001 is refused; 5
    // entries of 5 pass and 5 of 4 are refused. The last row is short of both and expects the byte
    // message alone, which fixes the order of the two tests.
    const std::vector<Case> cases = {
        {"usable folder", dir, 100, 1000, false, kExportPathOk, nullptr},
        {"room for exactly what is needed", dir, 1000, 1000, false, kExportPathOk, nullptr},
        {"empty", "", 100, 1000, false, kExportPathInvalid, kKeyPathInvalid},
        {"too short", "/", 100, 1000, false, kExportPathInvalid, kKeyPathInvalid},
        {"tree heading, not a folder", "Computer", 100, 1000, false, kExportPathInvalid, kKeyPathInvalid},
        {"relative folder", "tmp/x", 100, 1000, false, kExportPathInvalid, kKeyPathInvalid},
        {"write test failed: missing", dir + "/missing", 100, 1000, false, kExportProbeFailed, kKeyPathInvalid},
        {"write test failed: a file", dir + "/plain-file", 100, 1000, false, kExportProbeFailed, kKeyPathInvalid},
        {"no space", dir, 1001, 1000, false, kExportNoSpace, kKeyNoSpace},
        {"on the scanned device", dir, 100, 1000, true, kExportOnScannedDevice, kKeyOnScannedDevice},
        {"no result roots", dir, -1, 1000, false, kExportNoRoots, nullptr},
        // Bytes to spare, but each file and folder takes an inode.
        {"too few free entries", dir, 100, 1000, false, kExportNoSpace, kKeyNoEntries, 20000, 2000},
        {"one entry short", dir, 100, 1000, false, kExportNoSpace, kKeyNoEntries, 5, 4},
        {"as many free entries as made", dir, 100, 1000, false, kExportPathOk, nullptr, 5, 5},
        {"no free entry at all", dir, 100, 1000, false, kExportNoSpace, kKeyNoEntries, 1, 0},
        {"a file system that counts no entries", dir, 100, 1000, false, kExportPathOk, nullptr, 20000},
        {"short of bytes and entries: the bytes are said", dir, 1001, 1000, false, kExportNoSpace, kKeyNoSpace, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        TargetCheckEnv env = Answers(c.free, c.onScanned, messages, c.freeEntries);
        // A negative `needed` becomes an empty answer, which the check must report as
        // kExportNoRoots without a message. The return type is spelled out because the two
        // branches of the conditional have different types.
        env.need = [&](const std::string&) -> std::optional<TargetNeed> {
            return c.needed < 0 ? std::nullopt : std::optional<TargetNeed>(TargetNeed{c.needed, c.entries});
        };
        EXPECT_EQ(CheckExportFolder(c.path, env), c.code);
        if (c.message != nullptr) {
            // Comparing the whole list also catches a refusal that is shown twice or followed by a
            // second message.
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(messages.empty());
        }
        EXPECT_FALSE(fs::exists(tmp.path() / kProbeFileName)) << "the probe is removed";
    }
}

// Unlike the folder check, an exact fit is refused here: the 500-byte file passes with 501 bytes
// free and fails with 500. Entries are different, as one free entry is enough for one file.
TEST(TargetChecks, SingleFileNeedsMoreRoomThanItsSizeAndAWritableFolderOffTheScannedDisk) {
    qvtest::TempDir tmp;
    const std::string dir = tmp.path().string();
    rectest::TreeMaker tree("NTFS");
    CFileNode* node = nullptr;
    // The last argument hands back the node made for the file, which the rows below use as the
    // file to save.
    tree.Add(tree.root(), FakeFile::Make("photo.jpg", 500), kChecked, &node);
    // A node with nothing filled in, for the row where there is no size to compare.
    CFileNode bare;

    struct FileCase {
        const char* name;
        const CFileNode* node;
        std::string path;
        std::uint64_t free;
        bool onScanned;
        int code;
        const char* message;
        std::optional<std::uint64_t> freeEntries = std::nullopt;
    };
    // The rows without a node, without properties or with an empty path also say 0 bytes free and
    // on the scanned disk. They still expect 0 and no message, so the check must return before it
    // looks at either answer.
    const std::vector<FileCase> cases = {
        {"room to spare", node, dir + "/photo.jpg", 501, false, 0, nullptr},
        {"exactly as large as the free bytes", node, dir + "/photo.jpg", 500, false, kSavePathRefused, kKeyNoSpace},
        {"folder missing", node, dir + "/none/photo.jpg", 5000, false, kSavePathRefused, kKeyPathInvalid},
        {"relative path", node, "photo.jpg", 5000, false, kSavePathRefused, kKeyPathInvalid},
        {"on the scanned device", node, dir + "/photo.jpg", 5000, true, kSavePathRefused, kKeyOnScannedDevice},
        {"no node", nullptr, dir + "/photo.jpg", 0, true, 0, nullptr},
        {"node without properties", &bare, dir + "/photo.jpg", 0, true, 0, nullptr},
        {"empty path", node, "", 0, true, 0, nullptr},
        {"no free entry for the file", node, dir + "/photo.jpg", 5000, false, kSavePathRefused, kKeyNoEntries, 0},
        {"one free entry", node, dir + "/photo.jpg", 5000, false, 0, nullptr, 1},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        const TargetCheckEnv env = Answers(c.free, c.onScanned, messages, c.freeEntries);
        EXPECT_EQ(CheckSaveFile(c.node, c.path, env), c.code);
        // The count is compared first and the element is read only if there is one, so a missing
        // message shows as a failed expectation and not as a read past the end.
        EXPECT_EQ(messages.size(), c.message != nullptr ? 1u : 0u);
        if (c.message != nullptr && !messages.empty()) {
            EXPECT_EQ(messages[0], c.message);
        }
    }
    // An empty folder proves two things: the write probe is gone, and the check did not create
    // photo.jpg itself.
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "checks leave nothing behind";
}

// The probe's usual name is taken twice, first by a plain file and then by a symbolic link. Both
// times the folder must still count as writable, and what holds the name must stay as it was.
TEST(TargetChecks, TheWriteProbeNeverTouchesAnExistingFile) {
    qvtest::TempDir tmp;
    const fs::path existing = tmp.path() / kProbeFileName;
    WriteText(existing, "keep me");
    EXPECT_TRUE(ProbeWritable(tmp.path().string()));
    std::ifstream in(existing);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
    // Only the user's file is left: the probe made another name and removed it.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);

    // A link of the probe's name is not followed either.
    qvtest::TempDir other;
    const fs::path victim = other.path() / "victim";
    fs::create_directories(other.path() / "sub");
    WriteText(victim, "untouched");
    // Opening this name for writing in the ordinary way would follow the link and change `victim`,
    // which lies outside the probed folder.
    fs::create_symlink(victim, other.path() / "sub" / kProbeFileName);
    EXPECT_TRUE(ProbeWritable((other.path() / "sub").string()));
    // Nine letters of "untouched" and the newline from WriteText make 10 bytes, so a truncated or
    // longer file would show.
    EXPECT_EQ(fs::file_size(victim), 10u);
    EXPECT_TRUE(fs::is_symlink(other.path() / "sub" / kProbeFileName));
}

// A made-up sysfs in which the temporary folder's file system lies on a
// partition, and mountinfo for file systems without a block number.
class FakeDevices {
public:
    explicit FakeDevices(const fs::path& base) {
        roots.sysfs = base / "sys";
        roots.procfs = base / "proc";
        fs::create_directories(roots.procfs / "self");
    }
    // <sysfs>/devices/<disk>/<part> with dev files, and the dev/block and
    // class/block links to them.
    fs::path AddPartition(const std::string& disk, const std::string& diskNumber, const std::string& part,
                          const std::string& partNumber) {
        // The partition's folder lies inside its disk's folder, as in the real sysfs, so the whole
        // disk can be reached as the parent. The `partition` file sets it apart from a whole disk.
        const fs::path diskDir = roots.sysfs / "devices" / "virtual" / "block" / disk;
        const fs::path partDir = diskDir / part;
        WriteText(diskDir / "dev", diskNumber);
        WriteText(partDir / "dev", partNumber);
        WriteText(partDir / "partition", "1");
        Link(diskDir, disk, diskNumber);
        Link(partDir, part, partNumber);
        return diskDir;
    }
    // The folder is returned so that the caller can turn the disk into a mapping, by adding
    // `slaves`, or into a loop device, by adding `loop/backing_file`.
    fs::path AddDisk(const std::string& disk, const std::string& number) {
        const fs::path dir = roots.sysfs / "devices" / "virtual" / "block" / disk;
        WriteText(dir / "dev", number);
        Link(dir, disk, number);
        return dir;
    }
    void Link(const fs::path& dir, const std::string& name, const std::string& number) {
        fs::create_directories(roots.sysfs / "dev" / "block");
        fs::create_directories(roots.sysfs / "class" / "block");
        std::error_code ec;
        // With the error code passed in, a link that is already there doesn't throw: the first
        // device to claim a number or name keeps it.
        fs::create_directory_symlink(dir, roots.sysfs / "dev" / "block" / number, ec);
        fs::create_directory_symlink(dir, roots.sysfs / "class" / "block" / name, ec);
    }
    // Each call replaces the file, so all the mounts a test needs must go into one text.
    void MountInfo(const std::string& text) { WriteText(roots.procfs / "self" / "mountinfo", text); }

    platform::BlockDeviceRoots roots;
};

std::string Number(dev_t dev) { return std::to_string(::major(dev)) + ":" + std::to_string(::minor(dev)); }

// The folder is real and so is its device number; what that number stands for comes from the
// made-up tree. A major number of 0 belongs to file systems such as btrfs or tmpfs that have no
// block device of that number. Each case therefore has two ways: the number goes straight onto the
// made-up device, or the device gets a fixed number and a mountinfo line leads from the folder to
// it.
TEST(TargetDevice, AFolderIsTracedToItsWholeDiskThroughPartitionsMappingsAndLoopFiles) {
    qvtest::TempDir tmp;
    const fs::path folder = tmp.path() / "target";
    fs::create_directories(folder);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    const std::string own = Number(st.st_dev);

    // `disks` lists what must be found, and `imageFile` says whether the result must also match
    // the image file.
    struct DevCase {
        const char* name;
        std::function<void(FakeDevices&)> build;
        std::set<std::pair<std::uint32_t, std::uint32_t>> disks;
        bool imageFile;
    };
    const fs::path image = tmp.path() / "disk.img";
    WriteText(image, "image");
    const std::vector<DevCase> cases = {
        {"partition of a disk",
         [&](FakeDevices& d) {
             if (::major(st.st_dev) != 0) {
                 d.AddPartition("sdq", "65:0", "sdq1", own);
             } else {
                 d.AddPartition("sdq", "65:0", "sdq1", "65:1");
                 // The line ties the folder's own number and mount point to /dev/sdq1, whose
                 // parent disk is 65:0. Without it nothing in the tree would mention the folder's
                 // number.
                 d.MountInfo("30 1 " + own + " / " + folder.string() + " rw - btrfs /dev/sdq1 rw\n");
             }
         },
         {{65, 0}}, false},
        {"mapping over two disks' partitions",
         [&](FakeDevices& d) {
             // The trace has to branch here: dm-0 leads to sdq1 and sdr1, and these to their disks
             // 65:0 and 65:16. A folder on such a mapping lies on both.
             d.AddPartition("sdq", "65:0", "sdq1", "65:1");
             d.AddPartition("sdr", "65:16", "sdr1", "65:17");
             const std::string dmNumber = ::major(st.st_dev) != 0 ? own : "253:0";
             const fs::path dm = d.AddDisk("dm-0", dmNumber);
             fs::create_directories(dm / "slaves");
             fs::create_directory_symlink(d.roots.sysfs / "class" / "block" / "sdq1", dm / "slaves" / "sdq1");
             fs::create_directory_symlink(d.roots.sysfs / "class" / "block" / "sdr1", dm / "slaves" / "sdr1");
             if (::major(st.st_dev) == 0)
                 d.MountInfo("30 1 " + own + " / " + folder.string() + " rw - btrfs /dev/dm-0 rw\n");
         },
         {{65, 0}, {65, 16}}, false},
        {"loop device over an image file",
         [&](FakeDevices& d) {
             const std::string loopNumber = ::major(st.st_dev) != 0 ? own : "7:3";
             const fs::path loop = d.AddDisk("loop3", loopNumber);
             // A loop device ends at a file, not at a disk, so this case expects no disks and a
             // match by the image's identity.
             WriteText(loop / "loop" / "backing_file", image.string());
             if (::major(st.st_dev) == 0)
                 d.MountInfo("30 1 " + own + " / " + folder.string() + " rw - btrfs /dev/loop3 rw\n");
         },
         {}, true},
    };
    for (const DevCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case matters because all three may claim the folder's number, and
        // Link keeps the first claim.
        qvtest::TempDir base;
        FakeDevices devices(base.path());
        c.build(devices);
        const DeviceIdentity found = FolderDevices(folder.string(), devices.roots);
        for (const auto& disk : c.disks) EXPECT_EQ(found.disks.count(disk), 1u) << disk.first << ":" << disk.second;
        DeviceIdentity imageId;
        struct stat ist {};
        ASSERT_EQ(::stat(image.c_str(), &ist), 0);
        // Device and inode together identify the file whatever path leads to it.
        imageId.files.emplace(ist.st_dev, ist.st_ino);
        EXPECT_EQ(found.Intersects(imageId), c.imageFile);
        DeviceIdentity elsewhere;
        // No case builds a disk 65:32, so a match here would mean that unrelated devices are taken
        // for the same.
        elsewhere.disks.emplace(65, 32);
        EXPECT_FALSE(found.Intersects(elsewhere));
    }
}

// The same folder is asked about twice, first with an empty device tree and then after loop5 is
// added with the image behind it. Only the second answer may be yes, so the order of the steps
// carries the test.
TEST(TargetDevice, AnImageScannedThroughTheCatalogueIsComparedByFile) {
    qvtest::TempDir tmp;
    const fs::path image = tmp.path() / "scan.img";
    {
        std::ofstream out(image, std::ios::binary);
        out << std::string(1 << 20, '\0');
    }
    // The list is set before the device is made, as index 0 stands for its first image.
    const qvtest::ScopedEnv images("QUARVELTON_DISK_IMAGES", image.string());
    PartitionEntry target;
    PartitionExtent extent;
    extent.disk = std::make_shared<CDiskDevice>(0);
    // At 512 bytes each, 2048 sectors cover exactly the 1 MiB written to the image.
    extent.sectorCount = 2048;
    target.extents.push_back(extent);

    qvtest::TempDir base;
    FakeDevices devices(base.path());
    const DeviceIdentity scanned = ScanDevices(target, devices.roots);
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    EXPECT_EQ(scanned.files.count({st.st_dev, st.st_ino}), 1u);
    EXPECT_TRUE(scanned.disks.empty());
    // The image's own folder is not "on" the image; a loop mount of it is.
    EXPECT_FALSE(IsOnScannedDevice(tmp.path().string(), target, devices.roots));
    struct stat fst {};
    ASSERT_EQ(::stat(tmp.path().c_str(), &fst), 0);
    const std::string own = Number(fst.st_dev);
    const std::string loopNumber = ::major(fst.st_dev) != 0 ? own : "7:5";
    // From here on the made-up tree says that the folder's file system lives inside the image, so
    // writing to the folder would write to what is being scanned.
    const fs::path loop = devices.AddDisk("loop5", loopNumber);
    WriteText(loop / "loop" / "backing_file", image.string());
    if (::major(fst.st_dev) == 0)
        devices.MountInfo("30 1 " + own + " / " + tmp.path().string() + " rw - btrfs /dev/loop5 rw\n");
    EXPECT_TRUE(IsOnScannedDevice(tmp.path().string(), target, devices.roots));

    // `extent` and its copy in `target` each hold the disk. Both are let go here, while the image
    // file and the variable are still in place.
    extent.disk.reset();
    target.extents.clear();
}

// The scanned disk is found by the path it was opened at: once the catalogue
// is numbered anew (a disk before it went away, or the order changed), its
// index leads to another disk, which must not stand in for it.
TEST(TargetDevice, ARenumberedCatalogueNeverSwapsTheScannedDisk) {
    qvtest::TempDir tmp;
    const fs::path first = tmp.path() / "first.img", scannedImage = tmp.path() / "scanned.img";
    for (const fs::path& image : {first, scannedImage}) {
        std::ofstream out(image, std::ios::binary);
        out << std::string(1 << 20, '\0');
    }
    const qvtest::ScopedEnv images("QUARVELTON_DISK_IMAGES", first.string() + ":" + scannedImage.string());
    PartitionEntry target;
    PartitionExtent extent;
    // Index 1 is the second image of the list at this moment. The cases below change the list
    // while this same device object stays in use.
    extent.disk = std::make_shared<CDiskDevice>(1);
    extent.sectorCount = 2048;
    target.extents.push_back(extent);
    struct stat scannedFile {}, firstFile {};
    ASSERT_EQ(::stat(scannedImage.c_str(), &scannedFile), 0);
    ASSERT_EQ(::stat(first.c_str(), &firstFile), 0);
    qvtest::TempDir base;
    FakeDevices devices(base.path());
    // In the second row index 1 leads to first.img and the scanned image has moved to index 0. In
    // the third, both places hold first.img, so the right answer is to find no file at all.
    const struct {
        const char* name;
        std::string list;
        bool listed;  // the scanned image is in the catalogue
    } cases[] = {
        {"as it was", first.string() + ":" + scannedImage.string(), true},
        {"the order changed", scannedImage.string() + ":" + first.string(), true},
        {"the scanned disk went away, another is at its index", first.string() + ":" + first.string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("QUARVELTON_DISK_IMAGES", c.list.c_str(), 1);
        const DeviceIdentity scanned = ScanDevices(target, devices.roots);
        EXPECT_EQ(scanned.files.count({scannedFile.st_dev, scannedFile.st_ino}), c.listed ? 1u : 0u);
        // This holds for every row: finding nothing is acceptable when the disk is gone, finding
        // the neighbour never is.
        EXPECT_EQ(scanned.files.count({firstFile.st_dev, firstFile.st_ino}), 0u);
    }
    extent.disk.reset();
    target.extents.clear();
}

// The refusal of a target without room names both sizes, in bytes where
// the rounded sizes would read alike.
TEST(TargetChecks, TheNoRoomRefusalNamesWhatIsNeededAndWhatIsFree) {
    // 1000 and 999 are so close that the text must give plain bytes. A free size of -1 must read
    // as "0 B", not as a negative number.
    struct SizeCase {
        std::int64_t needed, free;
        std::string neededText, freeText;
    } cases[] = {
        {3LL << 30, 1LL << 30, FormatSizeText(3ULL << 30), FormatSizeText(1ULL << 30)},
        {5 << 20, 2 << 20, FormatSizeText(5 << 20), FormatSizeText(2 << 20)},
        {1000, 999, "1000 B", "999 B"},
        {1000, -1, "1000 B", "0 B"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.needed);
        const std::string text = NoRoomText(c.needed, c.free);
        const std::size_t needed = text.find(c.neededText);
        ASSERT_NE(needed, std::string::npos) << text;
        // The search starts behind the needed size because one text can hold the other: "0 B" is
        // also the end of "1000 B", and a search from the start would find it there even if the
        // free size were missing.
        EXPECT_NE(text.find(c.freeText, needed + c.neededText.size()), std::string::npos) << text;
    }
}

// The refusal of a target short of entries names both counts, in every
// language, each in its place, with nothing left unfilled.
TEST(TargetChecks, TheNoEntriesRefusalNamesBothCountsInEveryLanguage) {
    for (const wiztest::LanguageFile& language : wiztest::kLanguageFiles) {
        SCOPED_TRACE(language.file);
        // The language belongs to the shared ResourceManager instance and outlasts the test, which
        // is why English is set again after the loop.
        ResourceManager::GetInstance()->SetLanguage(language.index, language.file);
        const std::string text = NoEntriesText(20003, 1998);
        EXPECT_NE(text, NoRoomText(20003, 1998)) << "a message of its own";
        const std::size_t needed = text.find("20003");
        ASSERT_NE(needed, std::string::npos) << text;
        // The 5 skips the digits of "20003", so the free count must come after the needed one.
        EXPECT_NE(text.find("1998", needed + 5), std::string::npos) << text;
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
        const std::string pattern = LoadLangString(kKeyNoEntries);
        // Checked on the raw text, so that a language without this entry fails here and doesn't
        // slip through the comparisons with an empty pattern.
        ASSERT_NE(pattern.find("%s"), std::string::npos) << "the language has the text";
        // The words before the first placeholder must come through unchanged, which ties the
        // message to this language's own text.
        EXPECT_EQ(text.substr(0, pattern.find('%')), pattern.substr(0, pattern.find('%'))) << text;
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

// A real file system short of inodes: an ext2 volume made with 16, mounted
// through a loop device (skipped where that needs rights this run lacks).
// The folder check, asking the machine, passes as many entries as the file
// system has free and refuses one more, with bytes to spare; and that
// count is what it takes: as many empty files, and the next one fails.
TEST(TargetChecks, ATargetShortOfInodesIsCountedAsItsFileSystemCountsThem) {
    if (std::string missing = qvtest::MissingTools({"mke2fs", "mount", "umount"}); !missing.empty())
        GTEST_SKIP() << missing;
    qvtest::TempDir tmp;
    const fs::path image = tmp.path() / "few-inodes.img", mnt = tmp.path() / "mnt";
    fs::create_directories(mnt);
    {
        std::ofstream(image).close();
        // 4 MiB with only 16 inodes leaves plenty of bytes, so entries are what runs out first.
        fs::resize_file(image, 4u << 20);
    }
    ASSERT_TRUE(qvtest::RunTool({"mke2fs", "-q", "-F", "-t", "ext2", "-N", "16", "-b", "1024", image.string()}).Ok());
    // Unmounts on every way out, including a failed ASSERT, which returns from the test. It is
    // declared after `tmp` and so destroyed before it: the volume is released before the temporary
    // folder goes. `mounted` is set only once the mount has worked, so a skipped run unmounts
    // nothing.
    struct Mount {
        fs::path at;
        bool mounted = false;
        ~Mount() {
            if (mounted) qvtest::RunTool({"umount", at.string()});
        }
    } mount{mnt};
    if (!qvtest::RunTool({"mount", "-o", "loop", image.string(), mnt.string()}).Ok())
        GTEST_SKIP() << "the image cannot be mounted here (a loop mount needs root)";
    mount.mounted = true;
    const std::string dir = mnt.string();
    const std::optional<VolumeSpace> space = QueryVolumeSpace(dir);
    ASSERT_TRUE(space && space->freeFiles) << "ext2 counts its inodes";
    const std::uint64_t free = *space->freeFiles;
    ASSERT_GT(free, 0u);
    // The need given below is 4096 bytes, so with over 1 MiB free a refusal can only come from the
    // entries.
    ASSERT_GT(space->freeBytes, 1u << 20);
    for (const std::uint64_t entries : {free, free + 1}) {
        SCOPED_TRACE(entries);
        std::vector<std::string> messages;
        // `space` is left unset on purpose: the check then asks the real file system, where the
        // other tests give it made-up answers.
        TargetCheckEnv env;
        env.onScannedDevice = [](const std::string&) { return false; };
        env.warn = [&messages](const char* key) { messages.emplace_back(key); };
        env.need = [entries](const std::string&) {
            return std::optional<TargetNeed>(TargetNeed{4096, static_cast<std::int64_t>(entries)});
        };
        const bool fits = entries == free;
        EXPECT_EQ(CheckExportFolder(dir, env), fits ? kExportPathOk : kExportNoSpace);
        EXPECT_EQ(messages, fits ? std::vector<std::string>{} : std::vector<std::string>{kKeyNoEntries});
    }
    // Counts by doing. This runs after the folder checks, so it also shows that their probe gave
    // its inode back: one left behind would end the loop at `free` - 1.
    std::uint64_t made = 0;
    for (;; ++made) {
        const std::string name = dir + "/f" + std::to_string(made);
        // O_EXCL makes each success a new file and so a new inode. Nothing is written, so the
        // files take no data blocks of their own.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // The system reports a lack of inodes with the same error as a lack of bytes.
            EXPECT_EQ(errno, ENOSPC);
            break;
        }
        ::close(fd);
        // Also keeps the loop from running on if the file system never refuses.
        ASSERT_LE(made, free) << "more files than the count said";
    }
    EXPECT_EQ(made, free);
}

}  // namespace
