// qvscan quick over the image of 50 files in nested folders (20 deleted):
// the listing names every file with its folders, size and state, and
// --recover writes the files byte for byte (compared by SHA-256).
#include "fs/ntfs/NtfsAttribute.h"
#include "tests/fs/ntfs/NtfsQuickTestVolume.h"
#include "tools/qvscan/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

using namespace ntfstest;

namespace {

#ifdef QVSCAN_PATH

// Runs qvscan with the arguments and, when given, one more environment
// variable ("NAME=value"), its standard output written to `out`; its exit code.
int RunQvscan(const std::vector<std::string>& args, const fs::path& out, std::string extraEnv = {}) {
    std::vector<std::string> argv = {QVSCAN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    qvtest::ToolInput input;
    if (!extraEnv.empty()) input.env.push_back(extraEnv);
    const qvtest::ToolRun run = qvtest::RunTool(argv, input);
    qvtest::WriteFileText(out, run.out);
    return run.exitCode;
}

std::string Sha(const ByteVec& bytes) {
    qvscan::Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.HexDigest();
}

struct Row {
    std::int64_t size = 0;
    std::string state, created;
};

TEST(QvscanQuick, ListsAllFilesAndRecoversThemByteForByte) {
    const QuickVolume& v = SharedQuickVolume();
    if (!v.skipReason.empty()) GTEST_SKIP() << v.skipReason;
    qvtest::TempDir dir;
    const fs::path image = dir.path() / "volume.img", listing = dir.path() / "listing.txt";
    {
        std::ofstream out(image, std::ios::binary);
        out.write(reinterpret_cast<const char*>(v.image.data()), static_cast<std::streamsize>(v.image.size()));
    }
    ASSERT_EQ(RunQvscan({"quick", image.string(), "--recover", (dir.path() / "out").string()}, listing), 0);

    std::map<std::string, Row> rows;
    std::ifstream in(listing);
    std::string line, footer;
    while (std::getline(in, line)) {
        if (line.starts_with("#")) {
            footer += line + "\n";
            continue;
        }
        std::istringstream fields(line);
        std::string path, size;
        Row row;
        std::getline(fields, path, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, row.state, '\t');
        std::getline(fields, row.created, '\t');
        row.size = std::stoll(size);
        rows[path] = row;
    }
    EXPECT_NE(footer.find("# 50 files"), std::string::npos) << footer;
    for (const auto& folder : v.folders) EXPECT_EQ(rows.count(folder + "/"), 1u) << folder;
    for (const auto& f : v.files) {
        SCOPED_TRACE(f.path);
        ASSERT_EQ(rows.count(f.path), 1u);
        const Row& row = rows[f.path];
        EXPECT_EQ(row.size, static_cast<std::int64_t>(f.content.size()));
        // A deleted file's runs say where it was; its bytes, of no format
        // with a check, cannot say they are still its own. A file of a few
        // hundred bytes lies in its record itself.
        const bool resident = f.content.size() < 600;
        EXPECT_EQ(row.state, !f.deleted ? "live" : resident ? "deleted" : "deleted,not checked");
        EXPECT_NE(row.created, "-");
        const ByteVec recovered = qvtest::ReadFileBytes(dir.path() / "out" / f.path);
        EXPECT_EQ(Sha(recovered), Sha(f.content));
    }
    EXPECT_EQ(rows.size(), v.files.size() + v.folders.size());
}

TEST(QvscanQuick, RecoversAResidentFileFromA4KiBRecordOnA4096ByteSectorDisk) {
    const LargeRecordVolume v = MakeLargeRecordVolume();
    if (!v.skipReason.empty()) GTEST_SKIP() << v.skipReason;
    qvtest::TempDir dir;
    const fs::path image = dir.path() / "disk.img", listing = dir.path() / "listing.txt";
    {
        std::ofstream out(image, std::ios::binary);
        out.write(reinterpret_cast<const char*>(v.image.data()), static_cast<std::streamsize>(v.image.size()));
    }
    // The image served as disk 0 with 4096-byte sectors.
    ASSERT_EQ(RunQvscan({"quick", "0", "--recover", (dir.path() / "out").string()}, listing,
                        "QUARVELTON_DISK_IMAGES=" + image.string() + "@4096"),
              0);
    std::ifstream in(listing);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("big.bin\t2500\tlive"), std::string::npos) << text;
    EXPECT_EQ(Sha(qvtest::ReadFileBytes(dir.path() / "out" / "big.bin")), Sha(v.content));
}

// A volume of 4,096-byte sectors (and so 4 KiB records) in a partition of a
// disk read in 512-byte sectors, as a disk of 512-byte logical sectors holds
// a volume made for another: the volume counts its clusters in its own
// sectors, and every file of either partition comes back byte for byte.
TEST(QvscanQuick, VolumeOf4096ByteSectorsInsideA512ByteSectorPartitionTable) {
    const std::map<std::string, ByteVec> files = {{"first.bin", PatternBytes(23456, 51)},
                                                  {"second.txt", PatternBytes(900, 52)}};
    qvtest::VolumeRecipe volume{24 << 20, {"mkntfs", "-F", "-q", "-f", "-s", "4096", "-c", "4096", "-L", "BIG4K"}};
    volume.fillName = "ntfs 4k sectors: first.bin, second.txt";
    volume.fill = [&files](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"ntfscp"}); !missing.empty()) return missing;
        for (const auto& [name, content] : files) {
            qvtest::WriteFileBytes(work / name, content);
            if (!qvtest::RunTool({"ntfscp", "-f", image.string(), (work / name).string(), name}).Ok())
                return "ntfscp failed";
        }
        return {};
    };
    const qvtest::MadeImage& disk = qvtest::Disk(
        {64 << 20, false, "label: dos\nstart=2048, size=49152, type=7\nstart=51200, size=49152, type=7\n",
         {volume, volume}});
    if (!disk.Ok()) GTEST_SKIP() << disk.skipReason;
    {
        // One row per partition, with the volume's size in the disk's
        // sectors: 6,143 of its own, less than its partition of 49,152 by the
        // sector mkntfs keeps.
        qvtest::TempDir dir;
        ASSERT_EQ(RunQvscan({"partitions"}, dir.path() / "rows.txt", "QUARVELTON_DISK_IMAGES=" + disk.path.string()), 0);
        std::ifstream in(dir.path() / "rows.txt");
        std::map<std::string, int> rowsAt;
        std::string rows;
        for (std::string line; std::getline(in, line);) {
            rows += line + "\n";
            if (!line.starts_with("#")) ++rowsAt[line.substr(0, line.find('\t', line.find('\t', line.find('\t') + 1) + 1))];
        }
        EXPECT_EQ(rowsAt, (std::map<std::string, int>{{"0\tbasic\t2048", 1}, {"0\tbasic\t51200", 1}})) << rows;
        EXPECT_NE(rows.find("\t2048\t49144\t3\tBIG4K\t"), std::string::npos) << rows;
        EXPECT_NE(rows.find("\t51200\t49144\t3\tBIG4K\t"), std::string::npos) << rows;
    }
    for (const char* partition : {"0", "1"}) {
        SCOPED_TRACE(partition);
        qvtest::TempDir dir;
        const fs::path listing = dir.path() / "listing.txt";
        const int code = RunQvscan(
            {"quick", disk.path.string(), "--partition", partition, "--recover", (dir.path() / "out").string()},
            listing);
        std::ifstream in(listing);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(code, 0) << text;
        for (const auto& [name, content] : files) {
            EXPECT_NE(text.find(name + "\t" + std::to_string(content.size()) + "\tlive"), std::string::npos) << text;
            EXPECT_EQ(Sha(qvtest::ReadFileBytes(dir.path() / "out" / name)), Sha(content)) << name;
        }
    }
}

// Gives every $FILE_NAME of a record the name `name` (shorter than the old).
bool RenameRecord(ByteVec& image, std::size_t recordAt, const std::u16string& name) {
    ByteVec record(image.begin() + recordAt, image.begin() + recordAt + 1024);
    if (!ApplyNTFSRecordFixup(record)) return false;
    int renamed = 0;
    for (int i = 0; auto fn = FindNTFSAttribute(record, 0x30, i); ++i) {
        const std::size_t value = fn->offset + Get16(record, fn->offset + 20);
        if (record[value + 64] < name.size()) return false;
        record[value + 64] = static_cast<std::uint8_t>(name.size());
        const ByteVec units = Utf16(name);
        std::copy(units.begin(), units.end(), record.begin() + value + 66);
        ++renamed;
    }
    UndoNTFSRecordFixup(record);
    std::copy(record.begin(), record.end(), image.begin() + recordAt);
    return renamed > 0;
}

// A damaged volume whose records name a file ".." and a folder ".", and
// others with a '/' or '\\' in every $FILE_NAME: each is listed and written,
// no listed path walks up, stays in place or splits a name. The dot names
// take the made-up name "_", a '/' is written as '_', all inside the
// recovery folder.
TEST(QvscanQuick, DotNamesAreListedAndWrittenUnderTheMadeUpName) {
    const QuickVolume& v = SharedQuickVolume();
    if (!v.skipReason.empty()) GTEST_SKIP() << v.skipReason;
    Volume volume(v.image);
    ASSERT_TRUE(volume.ok);
    struct Rename {
        std::u16string was;
        std::u16string name;
        std::string file;    // a file of the plan, or one inside the renamed folder
        std::string listed;  // its path in the listing afterwards
    };
    const Rename renames[] = {
        {u"file8.bin", u"..", "docs/file8.bin", "docs/_"},
        {u"misc", u".", "misc/file6.bin", "_/file6.bin"},
        {u"file15.bin", u"a/b.bin", "docs/file15.bin", "docs/a_b.bin"},
        {u"file9.bin", u"c\\d.bin", "docs/letters/file9.bin", "docs/letters/c\\d.bin"},
        {u"old", u"x/y", "docs/letters/old/file3.bin", "docs/letters/x_y/file3.bin"},
    };
    ByteVec image = v.image;
    for (const Rename& r : renames) {
        const std::int64_t record = volume.FindRecord(r.was);
        ASSERT_GE(record, 0);
        ASSERT_TRUE(RenameRecord(image, static_cast<std::size_t>(volume.SectorOf(record)) * 512, r.name));
    }
    qvtest::TempDir dir;
    const fs::path file = dir.path() / "volume.img", listing = dir.path() / "listing.txt", out = dir.path() / "out";
    ASSERT_TRUE(qvtest::WriteFileBytes(file, image));
    ASSERT_EQ(RunQvscan({"quick", file.string(), "--recover", out.string()}, listing), 0);
    std::ifstream in(listing);
    std::map<std::string, std::int64_t> sizes;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#")) continue;
        const std::string path = line.substr(0, line.find('\t'));
        sizes[path] = std::stoll(line.substr(path.size() + 1));
        std::istringstream parts(path);
        for (std::string part; std::getline(parts, part, '/');) EXPECT_TRUE(part != "." && part != "..") << path;
    }
    for (const Rename& r : renames) {
        SCOPED_TRACE(r.listed);
        const auto planned = std::find_if(v.files.begin(), v.files.end(), [&](const QuickFile& f) { return f.path == r.file; });
        ASSERT_NE(planned, v.files.end());
        ASSERT_EQ(sizes.count(r.listed), 1u);
        EXPECT_EQ(sizes[r.listed], static_cast<std::int64_t>(planned->content.size()));
        EXPECT_EQ(Sha(qvtest::ReadFileBytes(out / r.listed)), Sha(planned->content));
    }
    EXPECT_EQ(sizes.count("_/"), 1u);
}

TEST(QvscanQuick, RefusesWhatItCannotScan) {
    qvtest::TempDir dir;
    const fs::path out = dir.path() / "out.txt", junk = dir.path() / "junk.img";
    { std::ofstream(junk, std::ios::binary) << std::string(1 << 20, '\0'); }
    EXPECT_NE(RunQvscan({"quick"}, out), 0);
    EXPECT_NE(RunQvscan({"quick", (dir.path() / "absent.img").string()}, out), 0);
    EXPECT_NE(RunQvscan({"quick", junk.string(), "--partition", "x"}, out), 0);
    // No file system the registry has a quick search for.
    EXPECT_NE(RunQvscan({"quick", junk.string()}, out), 0);
}

#endif

}  // namespace
