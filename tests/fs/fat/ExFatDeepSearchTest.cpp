// The exFAT deep search over whole disks: a volume written by mkfs.exfat
// (and filled by the test writer) behind a zeroed MBR at sector 2048 is found
// from its boot sectors and FAT with their score, and with both boot regions
// zeroed from its root directory's layout; either way its files come back
// byte for byte. The corrupted volumes of the shared fixtures finish.
#include "fs/fat/CExFatCompleteSearch.h"
#include "fs/fat/CExFatFileProperties.h"

#include "ExFatTestWriter.h"
#include "QuickScanHarness.h"
#include "engine/search/DeepBlockFeed.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/CStorageDeviceWithCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace fat_test;

namespace {

constexpr std::int64_t kStart = 2048;

struct DeepRun {
    ScanContext context;
    RecordingBuilder builder;
    CExFatCompleteSearch search;
    std::vector<CSearchedPartitionInfo*> partitions;
};

// Every sector in batches of `batch`, as the deep controller hands them.
// A limit scans only the device's first sectors (a 2 TB sparse image).
std::unique_ptr<DeepRun> RunDeep(IStorageDevice& device, std::int64_t batch, std::int64_t limit = INT64_MAX) {
    auto run = std::make_unique<DeepRun>();
    run->search.Attach({&device, &run->builder, nullptr});
    run->search.BeginSearch(run->context);
    CStorageDeviceWithCache cache(&device);
    cache.SetBlockSize(static_cast<std::uint32_t>(batch));
    cache.StartReadAhead(0);
    DeepBlockFeed feed(cache, std::min(device.GetSectorCount(), limit) - 1);
    for (std::int64_t b = 0; b < feed.Blocks(); ++b) {
        const DeepBlock* block = feed.Load(b);
        EXPECT_NE(block, nullptr);
        if (block) run->search.AnalyzeBlock(*block);
    }
    cache.StopReadAhead();
    run->search.EndSearch();
    run->search.GetSearchedPartitions(run->partitions);
    return run;
}

struct Written {
    std::vector<std::uint8_t> disk;
    std::map<std::string, std::vector<std::uint8_t>> files;  // name -> content
    std::uint64_t heapOffset = 0;
};

// A 16 MiB volume at sector 2048 of a disk whose MBR is zero.
Written WriteDisk(bool chainedFiles) {
    Written out;
    ExFatTestWriter w(16);
    if (!w.Ok()) return out;
    const auto music = w.AddFolder(w.Root(), u"Music");
    const auto docs = w.AddFolder(music, u"Documents of the year");
    auto add = [&](std::uint32_t folder, const std::u16string& name, std::size_t size, std::uint32_t seed, bool contiguous) {
        const auto content = Pattern(size, seed);
        w.AddFile(folder, name, content, contiguous);
        out.files[std::string(name.begin(), name.end())] = content;
    };
    add(w.Root(), u"kept.txt", 100, 1, true);
    add(w.Root(), u"report.pdf", 9000, 2, true);
    add(music, u"song.mp3", 30000, 3, true);
    add(docs, u"letter.doc", 4097, 4, true);
    if (chainedFiles) add(music, u"chained.bin", 20000, 5, false);
    out.heapOffset = platform::le32(w.Image(), 88).value_or(0);
    out.disk.assign(kStart * 512, 0);
    out.disk.insert(out.disk.end(), w.Image().begin(), w.Image().end());
    out.disk.resize(out.disk.size() + 64 * 512, 0);
    return out;
}

CExFatPartitionEx* ByHeap(const std::vector<CSearchedPartitionInfo*>& partitions, std::int64_t heap) {
    for (CSearchedPartitionInfo* p : partitions)
        if (auto* k = dynamic_cast<CExFatPartitionEx*>(p); k && p->GetClusterBaseSector() == heap) return k;
    return nullptr;
}

// The rebuilt nodes of the candidate: every written file, by its name and
// its parent's name, read by its runs, equals what was written.
void ExpectFilesRebuilt(DeepRun& run, CExFatPartitionEx& k, IStorageDevice& device, const Written& w) {
    RecordingBuilder rebuilt;
    run.search.Attach({&device, &rebuilt, nullptr});
    std::vector<FileNodePtr> nodes;
    ExFatCandidateSet& set = const_cast<ExFatCandidateSet&>(run.search.Candidates());
    k.PrepareClusterUseMap();
    set.BuildNodes(k, nodes);
    std::map<std::int64_t, std::string> folders{{-1, ""}};
    for (const FileNodePtr& n : nodes)
        if (n->IsFolderNode()) folders[n->GetID()] = NameOf(n.get());
    std::set<std::string> seen;
    for (const FileNodePtr& n : nodes) {
        const std::string name = NameOf(n.get());
        auto want = w.files.find(name);
        if (want == w.files.end()) continue;
        EXPECT_TRUE(folders.count(n->GetParentID())) << name << " has its folder";
        const auto got = ReadByRuns(device, n.get(), static_cast<std::int64_t>(k.GetClusterHeapSector()), k.GetSectorsPerCluster());
        ASSERT_TRUE(got) << name;
        EXPECT_EQ(*got, want->second) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), w.files.size());
    std::set<std::string> folderNames;
    for (const auto& [id, name] : folders) folderNames.insert(name);
    EXPECT_TRUE(folderNames.count("Music") && folderNames.count("Documents of the year"));
}

// The deep search over every sector of an image, in sectors one at a time.
struct SearchedImage {
    explicit SearchedImage(const std::vector<std::uint8_t>& image) : device(image) {
        search.Attach({&device, &builder, nullptr});
        AnalyzeInBlocks(device, 512, {&search});
    }
    CMemoryStorageDevice device;
    RecordingBuilder builder;
    CExFatCompleteSearch search;
};

}  // namespace

TEST(ExFatDeepSearch, VolumeBehindZeroedMbrIsFoundWithItsBootScore) {
    Written w = WriteDisk(true);
    if (w.disk.empty()) GTEST_SKIP() << "mkfs.exfat missing";
    CMemoryStorageDevice device(w.disk);
    auto run = RunDeep(device, 256);
    CExFatPartitionEx* k = ByHeap(run->partitions, kStart + static_cast<std::int64_t>(w.heapOffset));
    ASSERT_TRUE(k);
    EXPECT_EQ(k->GetStartSector(), static_cast<std::uint64_t>(kStart));
    // Main and backup boot sectors, and the one FAT mkfs.exfat writes.
    EXPECT_EQ(k->evidence & 0xFF000003u,
              CExFatPartitionEx::kBootSector | CExFatPartitionEx::kBackupBootSector | CExFatPartitionEx::kFirstFat |
                  CExFatPartitionEx::kFromRootDirectory);
    EXPECT_EQ(k->evidenceScore, 95);
    EXPECT_EQ(k->GetSectorsPerCluster(), 8);
    // The guess that the main boot sector was a backup went when the backup came.
    EXPECT_FALSE(ByHeap(run->partitions, kStart - 12 + static_cast<std::int64_t>(w.heapOffset)));
    // The entry sets were shown as lost files while the scan ran.
    ASSERT_EQ(run->builder.roots.size(), 1u);
    EXPECT_TRUE(run->builder.ByName().count("song.mp3"));
    k->OpenFat(&device, k->GetStartSector() + k->fatOffset, k->fatLength);
    ExpectFilesRebuilt(*run, *k, device, w);
}

TEST(ExFatDeepSearch, BothBootRegionsZeroedStillRebuildFromTheRootLayout) {
    Written w = WriteDisk(false);
    if (w.disk.empty()) GTEST_SKIP() << "mkfs.exfat missing";
    std::fill(w.disk.begin() + kStart * 512, w.disk.begin() + (kStart + 24) * 512, 0);
    CMemoryStorageDevice device(w.disk);
    auto run = RunDeep(device, 100);  // batches that do not divide the clusters
    CExFatPartitionEx* k = ByHeap(run->partitions, kStart + static_cast<std::int64_t>(w.heapOffset));
    ASSERT_TRUE(k);
    EXPECT_TRUE(k->evidence & CExFatPartitionEx::kFromRootDirectory);
    EXPECT_EQ(k->evidence & 0xC0000000u, 0u);
    EXPECT_EQ(k->GetSectorsPerCluster(), 8);
    // Inferred candidates start where their clusters do, so the evaluation
    // and the node-in-partition test see a real range.
    EXPECT_EQ(k->GetStartSector(), k->GetClusterHeapSector());
    EXPECT_GT(k->GetTotalSectors(), 0);
    EXPECT_EQ(k->evidenceScore, 20);
    ExpectFilesRebuilt(*run, *k, device, w);
}

// Deep scan of the deliberately broken volumes: each finishes, whatever it finds.
TEST(ExFatDeepSearch, CorruptedFixtureVolumesFinish) {
    const fs::path dir = FixturesDir() / "exfatprogs-fsck";
    if (!fs::exists(dir)) GTEST_SKIP() << "no shared fixtures";
    if (!qvtest::MissingTools({"tar", "xz"}).empty()) GTEST_SKIP() << "tar or xz missing";
    int volumes = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().string().find(".tar.xz") == std::string::npos) continue;
        SCOPED_TRACE(entry.path().filename().string());
        qvtest::TempDir work;
        ASSERT_TRUE(qvtest::RunTool({"tar", "-xJf", entry.path().string(), "-C", work.path().string()}).Ok());
        ImageFileDevice device(work.path() / "exfat.img");
        ASSERT_GT(device.GetSectorCount(), 0);
        auto run = RunDeep(device, 2048, std::int64_t{1} << 19);
        ++volumes;
        for (CSearchedPartitionInfo* p : run->partitions) EXPECT_GT(p->GetSectorsPerCluster(), 0);
    }
    EXPECT_GT(volumes, 0);
}

#ifdef QVSCAN_PATH
// The whole deep scan through the tool: the volume behind the zeroed MBR is
// rebuilt and every file written is recovered byte for byte.
TEST(ExFatDeepSearch, QvscanDeepRecoversTheFilesByteForByte) {
    for (const bool bootZeroed : {false, true}) {
        SCOPED_TRACE(bootZeroed ? "boot regions zeroed" : "boot regions intact");
        Written w = WriteDisk(!bootZeroed);
        if (w.disk.empty()) GTEST_SKIP() << "mkfs.exfat missing";
        if (bootZeroed) std::fill(w.disk.begin() + kStart * 512, w.disk.begin() + (kStart + 24) * 512, 0);
        qvtest::TempDir dir;
        qvtest::WriteFileBytes(dir.path() / "disk.img", w.disk);
        const fs::path out = dir.path() / "out";
        const qvtest::ToolRun run =
            qvtest::RunTool({QVSCAN_PATH, "deep", (dir.path() / "disk.img").string(), "--recover", out.string()});
        ASSERT_TRUE(run.Ok()) << run.Describe();
        std::map<std::string, std::vector<std::uint8_t>> found;
        std::set<std::string> paths;
        if (fs::exists(out))
            for (const auto& e : fs::recursive_directory_iterator(out)) {
                paths.insert(fs::relative(e.path(), out).string());
                if (e.is_regular_file()) found[e.path().filename().string()] = qvtest::ReadFileBytes(e.path());
            }
        for (const auto& [name, content] : w.files) {
            ASSERT_TRUE(found.count(name)) << name << " recovered; " << run.Describe();
            EXPECT_EQ(found[name], content) << name;
        }
        EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [](const std::string& p) {
            return p.find("Music/Documents of the year/letter.doc") != std::string::npos;
        })) << "the folders are rebuilt";
    }
}
#endif

// Lost files shown during the scan: a deleted one carries the deleted state;
// a file's runs are guessed as one contiguous run until the search has
// ended, and left alone afterwards.
TEST(ExFatDeepSearch, LostFilesAndTheirRunsWhileScanning) {
    ExFatTestWriter w(16);
    if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat missing";
    w.AddFile(w.Root(), u"kept.bin", Pattern(10000, 7));
    w.AddFile(w.Root(), u"gone.bin", Pattern(300, 8));
    ASSERT_TRUE(w.Delete(w.Root(), u"gone.bin"));
    SearchedImage searched(w.Image());
    CExFatCompleteSearch& search = searched.search;
    RecordingBuilder& builder = searched.builder;
    const auto nodes = builder.ByName();
    ASSERT_TRUE(nodes.count("kept.bin") && nodes.count("gone.bin"));
    EXPECT_EQ(nodes.at("gone.bin").state & kStateDeleted, kStateDeleted);
    EXPECT_EQ(nodes.at("kept.bin").state & kStateDeleted, 0);
    ASSERT_EQ(builder.roots.size(), 1u);
    EXPECT_EQ(nodes.at("kept.bin").parentId, builder.roots[0]->GetID());

    CSearchedPartitionInfo geometry;
    geometry.SetSectorsPerCluster(8);
    CFileNode* kept = nodes.at("kept.bin").node;
    const auto* p = dynamic_cast<const CExFatFileProperties*>(kept->GetProperties());
    ASSERT_TRUE(p);
    EXPECT_EQ(search.ResolveFileDataRuns(kept, &geometry), 1);
    auto runs = kept->GetProperties()->CreateDataRunList();
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->Runs().size(), 1u);
    EXPECT_EQ(runs->Runs()[0].start, static_cast<std::int64_t>(p->GetFirstCluster()) - 2);
    EXPECT_EQ(runs->Runs()[0].length, 3);  // 10000 bytes in 4 KiB clusters

    search.EndSearch();
    CFileNode* gone = nodes.at("gone.bin").node;
    EXPECT_EQ(search.ResolveFileDataRuns(gone, &geometry), 1);
    auto after = gone->GetProperties()->CreateDataRunList();
    EXPECT_TRUE(!after || after->Runs().empty()) << "nothing guessed once the search has ended";
}

// A deleted folder whose cluster a new file took: the file's bytes cover the
// first two entry sets, and the sets after them in that sector (and the one
// that runs on into the next) still check. Each is found, wherever in the
// sector it starts.
TEST(ExFatDeepSearch, EntrySetsAfterOverwrittenBytesOfTheirSectorAreFound) {
    ExFatTestWriter w(16);
    if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat missing";
    const std::uint32_t folder = w.AddFolder(w.Root(), u"Old");
    // Names of six units: each set is three entries, five sets and a part
    // of the sixth to a sector.
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "f" + std::to_string(10 + i) + ".bin";
        w.AddFile(folder, std::u16string(name.begin(), name.end()), Pattern(100, 40 + i));
        names.push_back(name);
    }
    ASSERT_TRUE(w.Delete(w.Root(), u"Old"));
    // The new file's 100 bytes: the first set and the first entry of the second.
    const std::size_t at = w.ClusterSector(folder) * 512;
    std::fill_n(w.Image().begin() + static_cast<std::ptrdiff_t>(at), 100, std::uint8_t{0xAB});

    SearchedImage searched(w.Image());
    const auto nodes = searched.builder.ByName();
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        if (i < 2) {
            EXPECT_FALSE(nodes.count(names[i])) << "its set was overwritten";
            continue;
        }
        ASSERT_TRUE(nodes.count(names[i]));
        EXPECT_EQ(nodes.at(names[i]).size, 100);
    }
}
