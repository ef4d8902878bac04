// Names of one file written once (the later names hard links to the first),
// and the room a recovery needs added up and refused before anything is
// written: through the tree task, qvscan's listing recovery and the count.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <optional>

#include "engine/writer/CRecoverTreeTask.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/NamesWrittenOnce.h"
#include "engine/writer/SharedClaims.h"
#include "engine/writer/TargetFiles.h"
#include "engine/writer/TargetRoom.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/qvscan/Listing.h"

using namespace writer_test;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kBase = 100;
constexpr std::uint64_t kWrite = 133'000'000'000'000'000;

platform::RefPtr<FakeFile> Named(std::string name, std::int64_t size, std::vector<DataRun> runs,
                                 std::uint64_t lastWrite = kWrite) {
    auto f = FakeFile::Make(std::move(name), size);
    f->runs = std::move(runs);
    f->times[1] = lastWrite;
    return f;
}

ino_t InodeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The answers of a target: free bytes, its unit, whether it keeps links,
// and how many more files and folders it can hold (none: not counted).
platform::FolderSpaceQuery Space(std::uint64_t free, std::uint64_t block, bool links,
                                 std::optional<std::uint64_t> files = std::nullopt) {
    return [=](const std::string&) { return std::optional<platform::FolderSpace>({free, block, links, files}); };
}

struct NamesFixture : ::testing::Test {
    CMemoryStorageDevice device{storage_test::StampedBytes(4096)};
    qvtest::TempDir target;
};

TEST_F(NamesFixture, NamesOfTheSameBytesAreOneFileOnTheTargetAndOthersAreTheirOwn) {
    TreeMaker t("NTFS", kBase, 2);
    CFileNode* root = t.root();
    struct Case {
        const char* path;        // below the root folder
        platform::RefPtr<FakeFile> file;
        const char* sameFileAs;  // the name it must share an inode with, or null: a file of its own
    };
    CFileNode* sub = t.Folder(root, "sub");
    auto resident = Named("resident", 100, {});
    resident->resident = true;
    auto readOnly = Named("read-only", 1000, {{10, 2}});
    readOnly->attributes = kAttrReadOnly;
    std::vector<Case> cases;
    cases.push_back({"first", Named("first", 1000, {{10, 2}}), nullptr});
    cases.push_back({"second", Named("second", 1000, {{10, 2}}), "first"});
    cases.push_back({"sub/third", Named("third", 1000, {{10, 2}}), "first"});
    cases.push_back({"longer", Named("longer", 1500, {{10, 2}}), nullptr});
    cases.push_back({"other-runs", Named("other-runs", 1000, {{10, 1}, {11, 1}}), nullptr});
    cases.push_back({"other-time", Named("other-time", 1000, {{10, 2}}, kWrite + 1), nullptr});
    cases.push_back({"read-only", std::move(readOnly), nullptr});
    // A name whose place is guessed gets its own bytes and its own check: a
    // link would give it the other name's verdict, whole with no check.
    auto guessed = Named("guessed", 1000, {{10, 2}});
    ClusterDoubt doubt;
    doubt.guessed = true;
    guessed->SetClusterDoubt(doubt);
    cases.push_back({"guessed", std::move(guessed), nullptr});
    cases.push_back({"elsewhere", Named("elsewhere", 1000, {{20, 2}}), nullptr});
    cases.push_back({"elsewhere-again", Named("elsewhere-again", 1000, {{20, 2}}), "elsewhere"});
    // The reader keeps its content by reference: it lives as long as the test.
    const std::string residentBytes(100, 'r');
    auto reader = MakeResidentReader(residentBytes);
    cases.push_back({"resident", std::move(resident), nullptr});
    cases.push_back({"resident-again", [] {
                         auto f = Named("resident-again", 100, {});
                         f->resident = true;
                         return f;
                     }(), nullptr});
    for (Case& c : cases) t.Add(std::string(c.path).starts_with("sub/") ? sub : root, c.file);

    RecordingCallback cb;
    CRecoverTreeTask task;
    std::string made;
    ASSERT_EQ(task.Execute(&cb, &device, root, target.path().string(), &made), kRecoverDone);
    EXPECT_EQ(cb.filesDone, static_cast<std::int64_t>(cases.size()));

    std::map<std::string, ino_t> inodes;
    for (const Case& c : cases) inodes[c.path] = InodeOf(fs::path(made) / c.path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path written = fs::path(made) / c.path;
        ASSERT_TRUE(fs::is_regular_file(written));
        // Every name holds its own bytes, whatever it shares.
        if (!c.file->resident) {
            std::vector<std::uint8_t> want;
            for (const DataRun& r : c.file->runs) {
                const auto units = Units(kBase + r.start * 2, r.length * 2);
                want.insert(want.end(), units.begin(), units.end());
            }
            want.resize(static_cast<std::size_t>(c.file->size));
            EXPECT_EQ(ReadAll(written), want);
        }
        if (c.sameFileAs) {
            EXPECT_EQ(inodes[c.path], inodes[c.sameFileAs]);
        } else {
            for (const Case& other : cases) {
                if (other.path != c.path && !(other.sameFileAs && std::string(other.sameFileAs) == c.path)) {
                    EXPECT_NE(inodes[c.path], inodes[other.path]) << other.path;
                }
            }
        }
    }
}

TEST_F(NamesFixture, ALinkedNameReportsTheBytesItGotAndItsOwnDoubt) {
    TreeMaker t("NTFS", kBase, 1);
    t.Add(t.root(), Named("a", 512, {{10, 1}}));
    FakeFile* b = t.Add(t.root(), Named("b", 512, {{10, 1}}));
    b->SetClusterDoubt({0, 1, false, true});
    b->state = kStateDamaged;
    RecordingCallback cb;
    CRecoverTreeTask task;
    std::string made;
    ASSERT_EQ(task.Execute(&cb, &device, t.root(), target.path().string(), &made), kRecoverDone);
    EXPECT_EQ(InodeOf(fs::path(made) / "a"), InodeOf(fs::path(made) / "b"));
    ASSERT_EQ(cb.damaged.size(), 1u);
    EXPECT_EQ(cb.damaged[0].path, (fs::path(made) / "b").string());
    EXPECT_EQ(cb.bytesDone, 1024) << "a linked name's bytes count as done";
}

TEST_F(NamesFixture, ANameWhoseLinkCannotBeMadeIsWrittenAsACopyAndCounted) {
    TreeMaker t("NTFS", kBase, 1);
    CFileNode* a = nullptr;
    CFileNode* b = nullptr;
    t.Add(t.root(), Named("a", 700, {{10, 2}}), kChecked, &a);
    t.Add(t.root(), Named("b", 700, {{10, 2}}), kChecked, &b);
    CRecoveredFileWriter w(nullptr, &device);
    writer::NamesWrittenOnce names;
    w.SetNamesWrittenOnce(&names);
    const auto write = [&](CFileNode* node, const char* name) {
        std::string path;
        writer::OutputFile file;
        EXPECT_TRUE(writer::CreateTargetFile(target.path().string(), target.path().string(), name, path, file));
        return w.RecoverFileInto(node, file, path);
    };
    ASSERT_EQ(write(a, "a"), kRecoverDone);
    fs::remove(target / "a");  // nothing left to link to
    ASSERT_EQ(write(b, "b"), kRecoverDone);
    EXPECT_EQ(names.Linked(), 0);
    EXPECT_EQ(names.Copied(), 1);
    auto want = Units(kBase + 10, 2);
    want.resize(700);
    EXPECT_EQ(ReadAll(target / "b"), want);
}

TEST_F(NamesFixture, TheNeedCountsEachFileInWholeUnitsAndNamesOfOneFileOnceWhereLinksAreKept) {
    TreeMaker t("NTFS", kBase, 1);
    std::vector<writer::FileToWrite> files;
    const auto add = [&](platform::RefPtr<FakeFile> f) {
        CFileNode* node = nullptr;
        t.Add(t.root(), std::move(f), kChecked, &node);
        files.push_back({node, &device});
    };
    for (int i = 0; i < 3; ++i) add(Named("same" + std::to_string(i), 5000, {{10, 10}}));
    add(Named("small", 10, {{30, 1}}));
    add(Named("empty", 0, {}));
    struct Case {
        const char* name;
        std::uint64_t free, block;
        bool links;
        std::int64_t bytes, linked;
        bool fits;
    } cases[] = {
        {"links kept: one copy of the three names", 12288, 4096, true, 8192 + 4096, 2, true},
        {"links kept, one byte short", 12287, 4096, true, 12288, 2, false},
        {"no links: every name written", 12288, 4096, false, 3 * 8192 + 4096, 0, false},
        {"no links, room for all", 1 << 20, 4096, false, 3 * 8192 + 4096, 0, true},
        {"unit unknown: bytes as they are", 5010, 0, true, 5010, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedLocator locator(kBase, 1);
        const auto room = writer::MeasureTargetRoom("/any", files, locator, Space(c.free, c.block, c.links));
        ASSERT_TRUE(room.has_value());
        EXPECT_EQ(room->need.files, 5);
        EXPECT_EQ(room->need.bytes, c.bytes);
        EXPECT_EQ(room->need.linkedNames, c.linked);
        EXPECT_EQ(room->Fits(), c.fits);
    }
    FixedLocator locator(kBase, 1);
    EXPECT_FALSE(writer::MeasureTargetRoom("/any", files, locator, [](const std::string&) {
                     return std::optional<platform::FolderSpace>();
                 }).has_value());
}

TEST_F(NamesFixture, FilesInDoubtForSharingNameAFileTheyShareWith) {
    TreeMaker t("NTFS", kBase, 4);
    std::vector<writer::FileToWrite> files;
    const auto add = [&](const char* name, std::vector<DataRun> runs, std::int64_t shared) {
        CFileNode* node = nullptr;
        FakeFile* f = t.Add(t.root(), Named(name, 100, std::move(runs)), kChecked, &node);
        f->SetClusterDoubt({0, shared, false, true});
        files.push_back({node, &device});
    };
    add("a", {{10, 4}}, 2);          // shares 12-13 with c
    add("b", {{100, 2}, {20, 2}}, 0);  // not in doubt: never named, though d covers it
    add("c", {{12, 2}}, 2);
    add("d", {{18, 6}}, 0);
    add("e", {{50, 1}}, 1);          // its partner is not among the files
    add("f", {{40, 3}, {60, 1}}, 1);  // shares 60 with g
    add("g", {{60, 1}}, 1);
    FixedLocator locator(kBase, 4);
    const std::vector<std::ptrdiff_t> partners = writer::SharingPartners(files, locator);
    EXPECT_EQ(partners, (std::vector<std::ptrdiff_t>{2, -1, 0, -1, -1, 6, 5}));
}

// qvscan's recovery of a listing: refused, with nothing made, when the
// target cannot hold it; names of one file written once when it can.
TEST_F(NamesFixture, QvscanRefusesARecoveryTheTargetCannotHoldBeforeWritingAnything) {
    TreeMaker t("NTFS", kBase, 1);
    qvscan::Listing listing;
    for (int i = 0; i < 20; ++i) {
        CFileNode* node = nullptr;
        const std::string name = "claim" + std::to_string(i) + ".bin";
        t.Add(t.root(), Named(name, 8192, {{10, 16}}), kChecked, &node);
        listing.push_back({node, "DIR/" + name});
    }
    const fs::path dir = target / "out";
    struct Case {
        const char* name;
        platform::FolderSpaceQuery space;
        int status;
        bool written;
    } cases[] = {
        {"no links: twenty copies do not fit", Space(100'000, 4096, false), 1, false},
        {"nothing free", Space(0, 4096, true), 1, false},
        {"space not known", [](const std::string&) { return std::optional<platform::FolderSpace>(); }, 1, false},
        {"room for the bytes, not for twenty files", Space(1'000'000'000, 4096, false, 15), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fflush(stdout);
        EXPECT_EQ(qvscan::RecoverListing("quick", listing, &device, dir.string(), c.space), c.status);
        EXPECT_EQ(fs::exists(dir), c.written);
    }
    // The same names where links are kept: one file's bytes, twenty names,
    // which take one of the target's files; no word of links refused.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const int status = qvscan::RecoverListing("quick", listing, &device, dir.string(), Space(100'000, 4096, true, 3));
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("# names of one file: 19 written as hard links, 0 as copies\n"), std::string::npos) << said;
    const ino_t first = InodeOf(dir / "DIR" / "claim0.bin");
    ASSERT_NE(first, 0u);
    for (int i = 1; i < 20; ++i) EXPECT_EQ(InodeOf(dir / "DIR" / ("claim" + std::to_string(i) + ".bin")), first);
    EXPECT_EQ(ReadAll(dir / "DIR" / "claim19.bin"), Units(kBase + 10, 16));
}

}  // namespace
