// The exFAT quick search: entry-set gathering, whole quick scans of volumes
// made by mkfs.exfat and written and deleted in byte by byte, the real
// volume among the shared fixtures and the deliberately damaged ones.
#include "fs/fat/CExFatQuickSearch.h"
#include "fs/fat/ExFatFolderReader.h"

#include "ExFatTestWriter.h"
#include "QuickScanHarness.h"
#include "storage/CMemoryStorageDevice.h"
#include "fs/fat/FatFileSystems.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace fat_test;

namespace {

// Joins the parts in the given order with nothing between them. Every part the tests pass is a
// whole number of 32-byte entries, so the result still reads as a run of folder entries.
std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<std::uint8_t> Bytes32(const Entry32& e) { return {e.begin(), e.end()}; }

// A device whose sector 0 is `start` sectors into another one.
class OffsetDevice : public IStorageDevice {
public:
    // Keeps a reference, so the inner device must outlive this one.
    OffsetDevice(IStorageDevice& inner, std::int64_t start) : m_inner(inner), m_start(start) {}
    int ReadSectors(void* b, std::int64_t first, std::int64_t count) override {
        // A negative sector is answered with 0 sectors read. Shifted by the start it could land on
        // a real sector in front of the volume: with a start of 2048, sector -1 would read 2047.
        return first < 0 ? 0 : m_inner.ReadSectors(b, first + m_start, count);
    }
    std::int64_t GetSectorCount() override { return m_inner.GetSectorCount() - m_start; }
    std::uint32_t GetSectorSize() override { return m_inner.GetSectorSize(); }
    // Open and Close leave the inner device alone; whoever made it manages its state.
    int Open() override { return 1; }
    int Close() override { return 1; }

private:
    IStorageDevice& m_inner;
    std::int64_t m_start;
};

// Runs the exFAT search alone, without the rest of a quick scan, and returns the builder with what
// it was handed. The search and its progress end with this call, while the builder lives on with
// the caller. The search's return value goes to `result` when that is not null.
std::unique_ptr<RecordingBuilder> SearchWithBuilder(IStorageDevice& device, int* result = nullptr) {
    RegisterFatFileSystems();
    auto builder = std::make_unique<RecordingBuilder>();
    CExFatQuickSearch search;
    ScriptedProgress progress;
    search.SetTreeBuilder(builder.get());
    const int r = search.Search(&device, &progress);
    if (result) *result = r;
    return builder;
}

using Contents = std::map<std::string, std::vector<std::uint8_t>>;  // path from the root -> bytes

// A quick scan of the writer's image, kept as a file in `dir`.
struct ScannedImage {
    // Members are destroyed in reverse order, so the scan goes before the device it was run on.
    // The node pointers in `paths` come from the scan and are usable while it is kept.
    std::unique_ptr<ImageFileDevice> device;
    std::unique_ptr<QuickScan> scan;
    std::map<std::string, const CFileNode*> paths;
};

// Scans the image and checks that the files found are exactly `expected`,
// each recovered byte for byte.
ScannedImage ScanAndRecover(ExFatTestWriter& w, const fs::path& dir, const Contents& expected, ScriptedProgress& progress) {
    // The checks here are EXPECT and not ASSERT, because a fatal gtest assertion needs a function
    // that returns void.
    ScannedImage out;
    qvtest::WriteFileBytes(dir / "scan.img", w.Image());
    out.device = std::make_unique<ImageFileDevice>(dir / "scan.img");
    out.scan = RunQuickScan(*out.device, FsType::kExFat, progress);
    EXPECT_EQ(out.scan->result, 0);
    out.paths = out.scan->Paths();
    // Two sets of paths are compared, so a missing file and an unexpected one both fail. Folders
    // are left out of the comparison, and a live file that turns up in the scan counts as
    // unexpected.
    std::set<std::string> files, names;
    for (const auto& [path, node] : out.paths)
        if (!node->IsFolderNode()) files.insert(path);
    for (const auto& [path, content] : expected) names.insert(path);
    EXPECT_EQ(files, names);
    // A path that was not found has already failed the comparison above; skipping it keeps at()
    // from throwing and lets the other files be recovered.
    for (const auto& [path, content] : expected)
        if (out.paths.count(path)) {
            EXPECT_EQ(RecoverWithWriter(*out.scan, *out.device, const_cast<CFileNode*>(out.paths.at(path)), dir), content)
                << path;
        }
    return out;
}

}  // namespace

TEST(ExFatFolderReader, GathersEntrySets) {
    // The ten-character name fits one name entry, so the set is 96 bytes: the file entry at 0, the
    // stream entry at 32 and the name entry at 64. The offsets edited below rest on this layout.
    const auto whole = FileSet(u"report.txt", 10, 5000, true);
    auto deletedStream = whole;
    deletedStream[32] = 0x40;  // the stream entry deleted, the file entry not
    // Cut at byte 64, so the label entry lands between the stream entry and the name entry.
    auto splitByLabel = Concat({std::vector<std::uint8_t>(whole.begin(), whole.begin() + 64),
                                Bytes32(LabelEntry(u"X")), std::vector<std::uint8_t>(whole.begin() + 64, whole.end())});
    auto deleted = whole;
    // Clears the in-use bit of each entry, as deletion does: 0x85 becomes 0x05, 0xC0 becomes 0x40
    // and 0xC1 becomes 0x41. The stored checksum is not written again.
    for (std::size_t off = 0; off < deleted.size(); off += 32) deleted[off] &= 0x7F;
    // `ok` is the expected return of ParseCluster and `names` the sets gathered, in order. A set
    // that merely fails gives true and the set after it is still read; an unknown type or a
    // flagged name entry gives false, and the tests expect no sets from such a cluster.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> names;
        bool ok;
    } cases[] = {
        {"whole set", whole, {"report.txt"}, true},
        {"deleted set", deleted, {"report.txt"}, true},
        {"stream deleted, file entry in use", deletedStream, {}, true},
        {"name split by another entry", splitByLabel, {}, true},
        {"set then a fresh one", Concat({splitByLabel, whole}), {"report.txt"}, true},
        {"unknown entry type ends the cluster", Concat({std::vector<std::uint8_t>(32, 0x17), whole}), {}, false},
        // Names no file can have here are read like any other (made safe
        // where they are shown and written).
        {"a name with a '/'", Concat({FileSet(u"a/b.txt", 10, 5000, true), whole}), {"a/b.txt", "report.txt"}, true},
        {"a forbidden character in a later name entry", Concat({FileSet(u"fifteen chars..:x", 10, 5000, true), whole}),
         {"fifteen chars..:x", "report.txt"}, true},
        // Such a set is taken only when its checksum matches.
        {"a name with a '/' and a wrong checksum",
         [&] { auto b = Concat({FileSet(u"a/b.txt", 10, 5000, true), whole}); b[2] ^= 1; return b; }(), {"report.txt"},
         true},
        {"a name entry with flags ends the cluster",
         [&] { auto b = Concat({whole, whole}); b[64 + 1] = 1; return b; }(), {}, false},
    };
    for (const auto& c : cases) {
        // A new reader for each case, so that no entry or half-gathered set carries over from the
        // case before.
        ExFatFolderReader reader;
        reader.Configure(9, 12, 131072);
        EXPECT_EQ(reader.ParseCluster(c.bytes, 77), c.ok) << c.what;
        std::vector<std::string> names;
        for (const auto& set : reader.GetEntryList()) {
            names.push_back(set.name);
            // Position is the number given to ParseCluster for the cluster, not the place of the
            // set inside it: a set that follows another also reports 77. Length and first cluster
            // are those passed to FileSet, the same in each case.
            EXPECT_EQ(set.position, 77u);
            EXPECT_EQ(set.dataLength, 5000u);
            EXPECT_EQ(set.firstCluster, 10u);
        }
        EXPECT_EQ(names, c.names) << c.what;
    }
    // A name longer than one name entry, with a character cut between two.
    const std::u16string longName = u"fourteen chars\U0001F600 and more.txt";
    ExFatFolderReader reader;
    reader.Configure(9, 12, 131072);
    reader.ParseCluster(FileSet(longName, 10, 5000, true), 0);
    // Fatal, because the next line indexes the first element.
    ASSERT_EQ(reader.GetEntryList().size(), 1u);
    // The first 14 characters leave one unit free in the 15-unit name entry, so the emoji's high
    // surrogate ends the first entry and its low surrogate starts the second. The four UTF-8 bytes
    // come out right only if the units are joined before they are converted.
    EXPECT_EQ(reader.GetEntryList()[0].name, "fourteen chars\xF0\x9F\x98\x80 and more.txt");
}

TEST(ExFatQuickScan, WrittenVolumeListsDeletedFilesAndRecoversThem) {
    qvtest::TempDir dir;
    ExFatTestWriter w(16);
    if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat missing";
    const auto music = w.AddFolder(w.Root(), u"Music");
    // A folder of two consecutive clusters without a FAT chain.
    const auto big = w.AddFolder(w.Root(), u"Big Folder", 2, true);
    const auto old = w.AddFolder(w.Root(), u"Old Things");
    w.AddFile(w.Root(), u"kept.txt", Pattern(100, 1));
    w.AddFile(w.Root(), u"report.pdf", Pattern(9000, 2));
    // Chained through the FAT, unlike the other files. Its 30000 bytes take 8 clusters of 4 KiB,
    // and Delete leaves the chain in place.
    w.AddFile(music, u"a song with a rather long name.mp3", Pattern(30000, 3), false);
    w.AddFile(music, u"kept.mp3", Pattern(5000, 4));
    // Each set takes 96 bytes, so 60 of them need 5760 and run into the second cluster. Set 42
    // starts at 4032 and has its name entry across the border, and file 59 starts at 5664.
    for (int i = 0; i < 60; ++i)
        w.AddFile(big, u"file " + std::u16string{char16_t(u'0' + i / 10), char16_t(u'0' + i % 10)}, Pattern(10, 100 + i));
    // One byte more than a cluster, so the last byte sits alone in a second one.
    w.AddFile(old, u"inside old.doc", Pattern(4097, 5));
    ASSERT_TRUE(w.Delete(w.Root(), u"report.pdf"));
    ASSERT_TRUE(w.Delete(music, u"a song with a rather long name.mp3"));
    ASSERT_TRUE(w.Delete(big, u"file 59"));  // in the folder's second cluster
    // Clears the folder's own set only. The entry of the file inside keeps its in-use bits, yet
    // the file is expected below as deleted, because the folder above it is.
    ASSERT_TRUE(w.Delete(w.Root(), u"Old Things"));
    const Contents deleted = {{"/report.pdf", Pattern(9000, 2)},
                              {"/Music/a song with a rather long name.mp3", Pattern(30000, 3)},
                              {"/Big Folder/file 59", Pattern(10, 159)},
                              {"/Old Things/inside old.doc", Pattern(4097, 5)}};
    ScriptedProgress progress;
    const ScannedImage scanned = ScanAndRecover(w, dir.path(), deleted, progress);
    for (const auto& [path, content] : deleted) {
        if (!scanned.paths.count(path)) continue;
        CFileNode* node = const_cast<CFileNode*>(scanned.paths.at(path));
        EXPECT_TRUE(node->GetProperties()->GetState() & kStateDeleted) << path;
        std::int64_t base = 0;
        std::int32_t spc = 0;
        ASSERT_EQ(scanned.scan->controller->GetFilePartitionInfo(node, &base, &spc), 1);
        // Sectors per cluster: 4096 / 512 = 8.
        EXPECT_EQ(spc, 8);
    }
    // The progress ends with done = total = 1.
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back().done, 1);
    EXPECT_EQ(progress.reports.back().total, 1);
}

// One folder entry set of the root that a strict reader would refuse: the
// rest of the root and the folder's own entries are still listed, and every
// deleted file comes back whole. A folder whose length runs past the volume
// is kept, cut at the volume's end and marked damaged.
TEST(ExFatQuickScan, FolderEntryOutsideTheRulesDoesNotEndTheListing) {
    const struct {
        const char* what;
        // The stream entry starts at 32 and holds its length at 24 within itself, hence 32 + 24 in
        // the second case.
        std::size_t offset;  // in the folder's entry set
        std::uint64_t value;
        int width;
        bool damaged;
    } cases[] = {
        {"file entry's word at 6 with the encrypted-folder bit", 6, 0x8000, 2, false},
        {"stream length of 64 MiB on a 16 MiB volume", 32 + 24, std::uint64_t{64} << 20, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir;
        ExFatTestWriter w(16);
        if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat missing";
        w.AddFile(w.Root(), u"before.txt", Pattern(3000, 11));
        // Placed between the two root files, so that after.txt and Later are found only if the
        // listing gets past this set.
        const auto odd = w.AddFolder(w.Root(), u"Odd Folder");
        w.AddFile(odd, u"inside.bin", Pattern(9000, 12));
        w.AddFile(w.Root(), u"after.txt", Pattern(5000, 13));
        const auto later = w.AddFolder(w.Root(), u"Later");
        w.AddFile(later, u"deep.dat", Pattern(4500, 14));
        // The checksum is written again for the changed bytes, so the set is judged by the odd
        // value and not refused for its sum. The writer tracks folder sizes itself, so the false
        // length does not disturb the deletions below.
        ASSERT_TRUE(w.SetEntryField(w.Root(), u"Odd Folder", c.offset, c.value, c.width));
        for (auto [folder, name] : {std::pair{w.Root(), u"before.txt"}, {odd, u"inside.bin"}, {w.Root(), u"after.txt"},
                                    {later, u"deep.dat"}})
            ASSERT_TRUE(w.Delete(folder, name));
        const Contents expected = {{"/before.txt", Pattern(3000, 11)},
                                   {"/Odd Folder/inside.bin", Pattern(9000, 12)},
                                   {"/after.txt", Pattern(5000, 13)},
                                   {"/Later/deep.dat", Pattern(4500, 14)}};
        ScriptedProgress progress;
        const ScannedImage scanned = ScanAndRecover(w, dir.path(), expected, progress);
        // Damage belongs to the folder alone; the files in and around it must not carry the mark.
        for (const auto& [path, content] : expected)
            if (scanned.paths.count(path)) {
                EXPECT_FALSE(scanned.paths.at(path)->GetProperties()->GetState() & kStateDamaged) << path;
            }
        ASSERT_TRUE(scanned.paths.count("/Odd Folder"));
        const IFileProperties* folder = scanned.paths.at("/Odd Folder")->GetProperties();
        EXPECT_EQ((folder->GetState() & kStateDamaged) != 0, c.damaged);
        // 64 MiB claimed on a 16 MiB volume must come back as no more than the image's size.
        EXPECT_LE(folder->GetFileSize(), static_cast<std::int64_t>(w.Image().size()));
    }
}

TEST(ExFatQuickScan, NotExFatAddsNothing) {
    std::vector<std::uint8_t> image(1 << 20, 0);
    CMemoryStorageDevice device(image);
    // Starts at a value other than 0, so the 0 checked below must come from the search: a volume
    // that is not exFAT is no error, it just adds no root and no nodes.
    int result = -1;
    auto builder = SearchWithBuilder(device, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(builder->roots.empty());
    EXPECT_TRUE(builder->nodes.empty());
}

TEST(ExFatQuickScan, RealVolumeListsItsEntries) {
    qvtest::TempDir dir;
    const auto listing = FixturesDir() / "dfir_ntfs" / "exfat_lin_part.txt";
    if (qvtest::UnpackFixture(FixturesDir() / "dfir_ntfs" / "exfat_lin_part.raw.gz", dir.path()).empty() ||
        !fs::exists(listing))
        GTEST_SKIP() << "fixture exfat_lin_part missing";
    // Lines "r/r 390:\t1.txt\t..." and "d/d 396:\ttest\t..."; "#" lines are metadata.
    std::set<std::string> expected;
    std::ifstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The name lies between the first two tabs. For "r/r 390:\t1.txt\t" the tabs are at 8 and
        // 14, which gives 5 characters from 9. Without a second tab the rest of the line is taken.
        const auto tab = line.find('\t');
        const auto end = line.find('\t', tab + 1);
        expected.insert(line.substr(tab + 1, end - tab - 1));
    }
    ImageFileDevice disk(dir.path() / "exfat_lin_part.raw");
    OffsetDevice volume(disk, 2048);  // the volume of the first partition
    auto builder = SearchWithBuilder(volume);
    // Fatal, because the root's ID seeds the path map. The root maps to an empty path, so
    // top-level names get no leading slash, as in the listing.
    ASSERT_EQ(builder->roots.size(), 1u);
    // Paths from the parent links of the handed nodes.
    std::map<std::int64_t, std::string> folderPath{{builder->roots[0]->GetID(), ""}};
    std::set<std::string> found;
    for (const Handed& h : builder->nodes) {
        // A folder has to be handed over before its children. Without this check, operator[] below
        // would quietly add an empty path for an unknown parent and list the child as if it lay in
        // the root.
        ASSERT_TRUE(folderPath.count(h.parentId)) << h.name;
        const std::string path = folderPath[h.parentId] + (folderPath[h.parentId].empty() ? "" : "/") + h.name;
        found.insert(path);
        if (h.folder) folderPath[h.id] = path;
        // The search hands over live entries too, and state 0 means that neither the deleted nor
        // the damaged flag is set.
        EXPECT_EQ(h.state, 0) << path;
    }
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(std::all_of(builder->kinds.begin(), builder->kinds.end(), [](TreeKind k) { return k == TreeKind::kExFat; }));
}

TEST(ExFatQuickScan, DamagedVolumesFinish) {
    const fs::path dir = FixturesDir() / "exfatprogs-fsck";
    if (!fs::is_directory(dir) || !qvtest::MissingTools({"tar", "xz"}).empty()) GTEST_SKIP() << "exfatprogs fixtures or tar/xz missing";
    int images = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().string().find(".tar.xz") == std::string::npos) continue;
        if (entry.path().filename().string().rfind("2tb_disk", 0) == 0) continue;  // a sparse 2 TB file
        SCOPED_TRACE(entry.path().filename().string());
        // A directory for each archive, since the images all unpack to the same name. It is
        // declared before the device and the scan, so both are gone before it is.
        qvtest::TempDir tmp;
        ASSERT_TRUE(qvtest::RunTool({"tar", "-xJf", entry.path().string(), "-C", tmp.path().string()}).Ok());
        ImageFileDevice device(tmp.path() / "exfat.img");
        ScriptedProgress progress;
        auto scan = RunQuickScan(device, FsType::kExFat, progress);
        // What the tree holds is not checked, as damage may cost entries; the scan has to return,
        // and with 0.
        EXPECT_EQ(scan->result, 0);
        ++images;
    }
    // Keeps the test from passing when the directory holds no archive to scan.
    EXPECT_GT(images, 0);
}
