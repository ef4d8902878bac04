// Dynamic disks made by two server releases of the other system (the shared
// LDM fixture, unpacked once per test binary): every volume of both disk
// groups is assembled into the NTFS volume it holds, whose test.txt reads
// "Filesystem test" through ntfs-3g; mirrors assemble from either half and
// RAID-5 from any two of its three disks; and `qvscan partitions` and
// `qvscan quick` list and read them as the program does, also when a sector
// fails on one member (the other copy or parity gives it).
#include "storage/CDiskDevice.h"
#include "storage/collection/PartitionCollection.h"
#include "storage/collection/PhysicalDiskCollection.h"
#include "storage/dynamic/IDynamicDevice.h"
#include "storage/ldm/LdmVolumeNames.h"
#include "tests/support/FailingReads.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The unpacked images, sorted by name; empty when the fixture or tar is missing.
const std::vector<fs::path>& Images() {
    // The lambda runs on the first call only, so the archive is unpacked once and every later
    // caller shares the same vector by reference.
    static const std::vector<fs::path> images = [] {
        std::vector<fs::path> found;
        // The first of the two candidate places that holds the archive wins. An empty path means
        // neither does, and the outer lambda then returns no images instead of trying to unpack.
        const fs::path source = [] {
            // The shared folder lies beside the repository or beside its worktrees folder.
            for (const fs::path& base : {fs::path(QV_SOURCE_DIR) / "..", fs::path(QV_SOURCE_DIR) / ".." / ".."}) {
                const fs::path candidate = base / "shared" / "fixtures" / "libldm" / "ldm-data.tar.xz";
                if (fs::exists(candidate)) return candidate;
            }
            return fs::path();
        }();
        const fs::path dir = source.empty() ? fs::path() : qvtest::UnpackedArchive(source);
        if (dir.empty()) return found;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.path().extension() == ".img") found.push_back(entry.path());
        // Directory iteration has no defined order. Sorting fixes it, and the tests depend on
        // that: a disk number reported by the program is used as an index into this vector.
        std::sort(found.begin(), found.end());
        return found;
    }();
    return images;
}

// Joins the paths with ":" between them and none at either end, so two images give "a.img:b.img"
// and an empty list gives an empty string.
std::string ImagesVariable(const std::vector<fs::path>& images) {
    std::string value;
    for (const auto& p : images) value += (value.empty() ? "" : ":") + p.string();
    return value;
}

// The result follows the order of the stems, not the sorted order of Images(). A stem that matches
// no image is dropped silently, so a caller that needs them all has to compare the sizes.
std::vector<fs::path> ImagesNamed(const std::vector<std::string>& stems) {
    std::vector<fs::path> out;
    for (const auto& stem : stems)
        for (const auto& p : Images())
            if (p.stem() == stem) out.push_back(p);
    return out;
}

// The rows of an enumeration over exactly these images.
struct Enumeration {
    // Kept beside the rows because StemOf identifies a member by comparing its device pointer with
    // these entries.
    DiskList disks;
    std::vector<PartitionEntry> rows;
};

Enumeration Enumerate(const std::vector<fs::path>& images) {
    // The variable is set only while this function runs, so each enumeration sees its own images
    // and leaves nothing behind for the next one.
    qvtest::ScopedEnv env("QUARVELTON_DISK_IMAGES", ImagesVariable(images));
    PhysicalDiskOptions options;
    // An empty callback, so nothing is reported while the disks are collected.
    options.reportInventory = [](const void*, int) {};
    Enumeration e;
    e.disks = CCollectAllPhysicalDisk::CollectAllPhysicalDisk(options);
    CCollectAllBasicPartitionandDynamicVolume::CollectAllBasicPartitionandDynamicVolume(e.disks, e.rows);
    return e;
}

// An expected volume. Both groups use names such as Volume1, so the name alone doesn't identify
// one; FindRow needs the member disks as well. The group only labels failure messages.
struct Volume {
    std::string group;  // the images' release
    std::string name;   // the volume's name in the database
    std::string kind;
    std::set<std::string> disks;  // image stems of the members
};

// Disks may carry parts of more than one volume: the striped pair of 2003r2 also holds Volume4,
// and Volume5 of 2008r2 takes one disk each from the mirror, the stripe and the RAID-5 set. The
// kinds are compared literally with GetVolumeTypeName, so their spelling has to match its output.
const std::vector<Volume>& ExpectedVolumes() {
    static const std::vector<Volume> volumes = {
        {"2003r2", "Volume1", "SIMPLE", {"ldm-2003r2-simple-1"}},
        {"2003r2", "Volume2", "SPANNED", {"ldm-2003r2-spanned-1", "ldm-2003r2-spanned-2"}},
        {"2003r2", "Stripe1", "STRIPPED", {"ldm-2003r2-striped-1", "ldm-2003r2-striped-2"}},
        {"2003r2", "Volume3", "MIRROR", {"ldm-2003r2-mirrored-1", "ldm-2003r2-mirrored-2"}},
        {"2003r2", "Raid1", "RAID5", {"ldm-2003r2-raid5-1", "ldm-2003r2-raid5-2", "ldm-2003r2-raid5-3"}},
        {"2003r2", "Volume4", "SPANNED", {"ldm-2003r2-striped-1", "ldm-2003r2-striped-2"}},
        {"2008r2", "Volume1", "SPANNED", {"ldm-2008r2-spanned-1", "ldm-2008r2-spanned-2"}},
        {"2008r2", "Volume2", "STRIPPED", {"ldm-2008r2-striped-1", "ldm-2008r2-striped-2"}},
        {"2008r2", "Volume3", "MIRROR", {"ldm-2008r2-mirrored-1", "ldm-2008r2-mirrored-2"}},
        {"2008r2", "Volume4", "RAID5", {"ldm-2008r2-raid5-1", "ldm-2008r2-raid5-2", "ldm-2008r2-raid5-3"}},
        {"2008r2", "Volume5", "SPANNED", {"ldm-2008r2-mirrored-1", "ldm-2008r2-striped-1", "ldm-2008r2-raid5-1"}},
    };
    return volumes;
}

// Relies on disk i of the enumeration being image i of the list, so `images` must be the same
// list, in the same order, that was given to Enumerate. An unknown or null disk gives "?", which
// matches no expected stem.
std::string StemOf(const Enumeration& e, const CDiskDevice* disk, const std::vector<fs::path>& images) {
    for (std::size_t i = 0; i < e.disks.size() && i < images.size(); ++i)
        if (e.disks[i].get() == disk) return images[i].stem().string();
    return "?";
}

// Null when the row has no device or its device is not a dynamic one. The row keeps ownership.
IDynamicDevice* DynamicDevice(const PartitionEntry& row) { return dynamic_cast<IDynamicDevice*>(row.device.get()); }

// The row of an expected volume: its database name and its member disks.
const PartitionEntry* FindRow(const Enumeration& e, const std::vector<fs::path>& images, const Volume& v) {
    // The returned pointer refers into e.rows, so it is valid only as long as the enumeration
    // lives.
    for (const auto& row : e.rows) {
        IDynamicDevice* device = DynamicDevice(row);
        if (!row.dynamicVolume || !device || device->GetDescription().volumeName != v.name) continue;
        std::vector<const MemberExtent*> members;
        device->GetMembers(members);
        std::set<std::string> stems;
        // Members without a disk are passed over, so a volume assembled from a part of its disks
        // yields only the stems that are present.
        for (const auto* m : members)
            if (m->disk) stems.insert(StemOf(e, dynamic_cast<CDiskDevice*>(m->disk.get()), images));
        // The expected disks need only be a subset of those found; the number of members is
        // checked separately by the test. For Volume1 of 2003r2, the row of the same name in
        // 2008r2 is rejected because its stems lack ldm-2003r2-simple-1.
        if (std::all_of(v.disks.begin(), v.disks.end(), [&](const std::string& s) { return stems.count(s) != 0; }))
            return &row;
    }
    return nullptr;
}

// Reads the whole volume into memory with one call. A failed read is recorded without stopping, so
// the caller still gets a full-sized buffer and may report a second mismatch from it.
std::vector<std::uint8_t> ReadAll(IStorageDevice& device) {
    const std::int64_t count = device.GetSectorCount();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * device.GetSectorSize());
    EXPECT_EQ(device.ReadSectors(bytes.data(), 0, count), 1);
    return bytes;
}

fs::path WriteVolume(const std::vector<std::uint8_t>& bytes, const fs::path& dir) {
    const fs::path file = dir / "volume.img";
    // The stream is a temporary, destroyed at the end of this statement. The file is therefore
    // flushed and closed before an external tool opens it. The fixed name means each volume
    // replaces the one before in the same folder.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

// Reads the sector count from the NTFS boot sector, or gives -1 when the signature at bytes 3 to
// 10 is absent. The count is eight little-endian bytes at offset 40, so the loop starts with the
// highest: bytes 00 10 followed by zeros give 0x1000, or 4096.
std::int64_t NtfsTotalSectors(const std::vector<std::uint8_t>& volume) {
    if (volume.size() < 512 || std::string(volume.begin() + 3, volume.begin() + 11) != "NTFS    ") return -1;
    std::int64_t total = 0;
    for (int i = 7; i >= 0; --i) total = (total << 8) | volume[40 + i];
    return total;
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in and
// has to end the test itself. The count is ten images of 2003r2 plus nine of 2008r2, so a partial
// set is skipped too.
#define REQUIRE_IMAGES()                                                                 \
    if (Images().size() != 19) GTEST_SKIP() << "the shared LDM fixture is not present"

TEST(LdmFixture, EveryVolumeOfBothGroupsIsListedOnceAndHoldsItsNtfsVolume) {
    REQUIRE_IMAGES();
    const bool haveNtfscat = !qvtest::FindTool("ntfscat").empty();
    const Enumeration e = Enumerate(Images());
    const auto dynamicRows = std::count_if(e.rows.begin(), e.rows.end(), [](const auto& r) { return r.dynamicVolume; });
    // Together with the lookup of each expected volume below, the equal count rules out both
    // duplicates and unexpected extra volumes.
    EXPECT_EQ(dynamicRows, static_cast<long>(ExpectedVolumes().size()));
    qvtest::TempDir scratch;
    for (const Volume& v : ExpectedVolumes()) {
        SCOPED_TRACE(v.group + " " + v.name);
        const PartitionEntry* row = FindRow(e, Images(), v);
        ASSERT_TRUE(row);
        IDynamicDevice* device = DynamicDevice(*row);
        EXPECT_EQ(GetVolumeTypeName(device->GetVolumeType()), v.kind);
        EXPECT_EQ(row->extents.size(), v.disks.size());
        // The member disks are separated by newlines in diskText, so a RAID-5 row of three disks
        // contains two of them.
        EXPECT_EQ(std::count(row->diskText.begin(), row->diskText.end(), '\n') + 1, static_cast<long>(v.disks.size()));
        const auto bytes = ReadAll(*device);
        // The volume ends with the backup boot sector after the size NTFS states.
        EXPECT_EQ(NtfsTotalSectors(bytes) + 1, device->GetSectorCount());
        // Without ntfscat the file system can't be walked, so the test settles for finding the
        // file's text somewhere in the assembled bytes.
        if (!haveNtfscat) {
            const std::string text = "Filesystem test";
            EXPECT_NE(std::search(bytes.begin(), bytes.end(), text.begin(), text.end()), bytes.end());
            continue;
        }
        const fs::path file = WriteVolume(bytes, scratch.path());
        // The fallback text makes a failed tool show up as a readable mismatch.
        EXPECT_EQ(qvtest::RunTool({"ntfscat", file.string(), "test.txt"}).Output().value_or("(ntfscat failed)"), "Filesystem test");
    }
}

// Reduces a volume to 64 bits so that whole volumes can be compared without keeping both in memory
// or printing them on failure. The multiplication wraps modulo 2^64, which is defined for unsigned
// types.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Every fixture disk is dynamic: the partitions of their tables (the LDM
// database, the space it shares out, the reserved partition of the GPT
// disks) are the LDM reader's and never basic rows of their own.
TEST(LdmFixture, DynamicDisksGiveNoBasicRows) {
    REQUIRE_IMAGES();
    const Enumeration e = Enumerate(Images());
    // Stray rows are gathered as text, so a failure names each disk and sector instead of giving a
    // bare count.
    std::string basic;
    for (const PartitionEntry& row : e.rows) {
        if (row.dynamicVolume) continue;
        for (const PartitionExtent& extent : row.extents)
            basic += StemOf(e, extent.disk.get(), Images()) + " at " +
                     std::to_string(extent.firstSector) + "\n";
    }
    EXPECT_EQ(basic, "");
    // Without this check an enumeration that found nothing at all would pass.
    EXPECT_EQ(std::count_if(e.rows.begin(), e.rows.end(), [](const auto& r) { return r.dynamicVolume; }),
              static_cast<long>(ExpectedVolumes().size()));
}

TEST(LdmFixture, MirrorsAssembleFromEitherHalfAndRaid5FromAnyTwoOfThree) {
    REQUIRE_IMAGES();
    const Enumeration whole = Enumerate(Images());
    for (const Volume& v : ExpectedVolumes()) {
        if (v.kind != "MIRROR" && v.kind != "RAID5") continue;
        const PartitionEntry* full = FindRow(whole, Images(), v);
        ASSERT_TRUE(full) << v.group << " " << v.name;
        const std::uint64_t expected = Fnv1a(ReadAll(*full->device));
        // Each member is left out in turn, which gives two partial sets for a mirror and three for
        // a RAID-5 volume.
        for (const std::string& left : v.disks) {
            std::vector<std::string> stems;
            for (const auto& s : v.disks)
                if (s != left) stems.push_back(s);
            const auto images = ImagesNamed(stems);
            const Enumeration part = Enumerate(images);
            // FindRow demands every disk listed, so the absent one is removed from a copy. For
            // Raid1 without ldm-2003r2-raid5-2, the row must hold members 1 and 3.
            Volume present = v;
            present.disks.erase(left);
            const PartitionEntry* row = FindRow(part, images, present);
            ASSERT_TRUE(row) << v.group << " " << v.name << " without " << left;
            EXPECT_EQ(row->device->GetSectorCount(), full->device->GetSectorCount()) << v.name << " without " << left;
            EXPECT_EQ(Fnv1a(ReadAll(*row->device)), expected) << v.group << " " << v.name << " without " << left;
        }
    }
}

// Splits tab-separated output into fields, skipping blank lines and those that begin with '#'.
// Empty fields between tabs are kept, but an empty last one is lost: "a", tab, tab, "b" gives
// three fields, while "a", tab gives one. A row with an empty description thus has eight fields,
// not nine.
std::vector<std::vector<std::string>> Columns(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        rows.push_back(fields);
    }
    return rows;
}

TEST(LdmFixture, QvscanListsTheVolumesAndItsQuickScanReadsTheirFiles) {
#ifndef QVSCAN_PATH
    GTEST_SKIP() << "qvscan is not built";
#else
    REQUIRE_IMAGES();
    const bool haveNtfslabel = !qvtest::FindTool("ntfslabel").empty();
    // The same enumeration in this process gives the assembled volumes whose
    // labels ntfs-3g reads.
    const Enumeration e = Enumerate(Images());
    // Set again after Enumerate has dropped its own setting, so that the qvscan processes started
    // below inherit it.
    qvtest::ScopedEnv env("QUARVELTON_DISK_IMAGES", ImagesVariable(Images()));
    const auto listing = qvtest::RunTool({QVSCAN_PATH, "partitions"}).Output();
    ASSERT_TRUE(listing);
    // disk, kind, first sector, sectors, fs type, label, mount path, usb, description
    const auto rows = Columns(*listing);
    std::map<int, int> rowsOfDisk;
    int dynamicRows = 0;
    qvtest::TempDir scratch;
    for (const auto& row : rows) {
        ASSERT_GE(row.size(), 8u);
        const int disk = std::stoi(row[0]);
        // Counted before the kind is looked at, because the index given to --partition counts
        // every listed row of the disk, not just the dynamic ones.
        const int index = rowsOfDisk[disk]++;
        if (row[1] != "dynamic") continue;
        ++dynamicRows;
        SCOPED_TRACE(Images().at(static_cast<std::size_t>(disk)).stem().string() + " row " + std::to_string(index));
        EXPECT_EQ(row[4], "3") << "NTFS";
        EXPECT_FALSE(row[5].empty()) << "each volume has a label";
        // The listing doesn't carry the database name, so the row is matched by its first extent:
        // disk number, first sector and length.
        const auto same = std::find_if(e.rows.begin(), e.rows.end(), [&](const PartitionEntry& r) {
            return r.dynamicVolume && !r.extents.empty() && r.extents[0].disk->GetDiskNumber() == disk &&
                   std::to_string(r.extents[0].firstSector) == row[2] && std::to_string(r.extents[0].sectorCount) == row[3];
        });
        ASSERT_NE(same, e.rows.end());
        if (haveNtfslabel) {
            const fs::path file = WriteVolume(ReadAll(*same->device), scratch.path());
            // ntfslabel ends its output with a newline, hence the one added to the listed label
            // and the one in the fallback.
            const std::string label = qvtest::RunTool({"ntfslabel", file.string()}).Output().value_or("?\n");
            EXPECT_EQ(row[5] + "\n", label);
        }
        EXPECT_EQ(row[7], "0") << "dynamic rows are never USB";
        // A folder for each row, so a file recovered from one volume can't satisfy the check of
        // another.
        const fs::path out = scratch.path() / (std::to_string(disk) + "-" + std::to_string(index));
        const auto quick = qvtest::RunTool(
            {QVSCAN_PATH, "quick", std::to_string(disk), "--partition", std::to_string(index), "--recover", out.string()}).Output();
        ASSERT_TRUE(quick);
        // 15 is the length of "Filesystem test" in bytes.
        EXPECT_NE(quick->find("test.txt\t15\t"), std::string::npos) << *quick;
        const auto content = qvtest::ReadFileBytes(out / "test.txt");
        EXPECT_EQ(std::string(content.begin(), content.end()), "Filesystem test");
    }
    EXPECT_EQ(dynamicRows, static_cast<int>(ExpectedVolumes().size()));
#endif
}

TEST(LdmFixture, ASectorFailingOnOneMemberIsReadFromTheOtherCopyOrFromParity) {
#if !defined(QVSCAN_PATH) || !defined(QV_FAILING_READS_LIB)
    GTEST_SKIP() << "qvscan or the failing-read library is not built";
#else
    REQUIRE_IMAGES();
    struct Case {
        const char* name;
        std::vector<std::string> members;
        int failing;  // the member whose reads fail; -1: the one that holds the text
        bool read;    // whether the volume's reads reach that member (a mirror reads its second half first)
    };
    const Case cases[] = {
        {"mirror, first half fails", {"ldm-2008r2-mirrored-1", "ldm-2008r2-mirrored-2"}, 0, false},
        {"mirror, second half fails", {"ldm-2008r2-mirrored-1", "ldm-2008r2-mirrored-2"}, 1, true},
        {"RAID-5, the member holding the file fails", {"ldm-2008r2-raid5-1", "ldm-2008r2-raid5-2", "ldm-2008r2-raid5-3"}, -1, true},
    };
    const std::string text = "Filesystem test";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<fs::path> images = ImagesNamed(c.members);
        ASSERT_EQ(images.size(), c.members.size());
        // Every sector of the failing member that holds the file's text.
        fs::path failing;
        std::string sectors;
        for (std::size_t m = 0; m < images.size(); ++m) {
            // A named member is the only one searched. With -1 the members are searched in order
            // and the first that contains the text is chosen.
            if (c.failing >= 0 && static_cast<std::size_t>(c.failing) != m) continue;
            const auto bytes = qvtest::ReadFileBytes(images[m]);
            const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // Offsets are bytes of the raw image and become sector numbers by division: a match at
            // byte 1049000 lies in sector 2048.
            for (std::size_t at = view.find(text); at != std::string_view::npos; at = view.find(text, at + 1))
                sectors += (sectors.empty() ? "" : ",") + std::to_string(at / 512);
            if (!sectors.empty()) {
                failing = images[m];
                break;
            }
        }
        ASSERT_FALSE(failing.empty()) << "no member holds the text";
        qvtest::ScopedEnv env("QUARVELTON_DISK_IMAGES", ImagesVariable(images));
        const auto listing = qvtest::RunTool({QVSCAN_PATH, "partitions"}).Output();
        ASSERT_TRUE(listing);
        int disk = -1, index = -1;
        std::map<int, int> rowsOfDisk;
        // Takes the first dynamic row, counting all rows of each disk to get the index that
        // --partition expects.
        for (const auto& row : Columns(*listing)) {
            ASSERT_GE(row.size(), 2u);
            const int d = std::stoi(row[0]);
            const int i = rowsOfDisk[d]++;
            if (row[1] != "dynamic" || disk >= 0) continue;
            disk = d;
            index = i;
        }
        ASSERT_GE(disk, 0) << *listing;
        qvtest::TempDir scratch;
        const fs::path out = scratch.path() / "out", count = scratch.path() / "count";
        qvtest::ToolInput input;
        // Only this run gets the failing reads; the listing above was made with the disk intact.
        input.env = qvtest::FailingReadsEnv(QV_FAILING_READS_LIB, failing, sectors, count);
        const auto run = qvtest::RunTool({QVSCAN_PATH, "quick", std::to_string(disk), "--partition",
                                          std::to_string(index), "--recover", out.string()},
                                         input);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const auto failed = qvtest::ReadFileBytes(count);
        // A correct file proves nothing unless a read really failed, so the count must be above
        // zero where the member is reached. An empty count file reads as 0 and fails here.
        if (c.read) {
            EXPECT_GT(std::atoi(std::string(failed.begin(), failed.end()).c_str()), 0) << "the member's reads did fail";
        }
        // The recovery must be complete: the right content isn't enough if the program also
        // reports damage.
        EXPECT_EQ(run.out.find("# damaged\t"), std::string::npos) << run.out;
        const auto content = qvtest::ReadFileBytes(out / "test.txt");
        EXPECT_EQ(std::string(content.begin(), content.end()), text);
    }
#endif
}

}  // namespace
