// Recovering fake trees from a stamped in-memory device into a temporary
// target: names (cleaned, collision-numbered), bytes, holes, times, check
// states, cancellation, a disk that stops answering.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/writer/CRecoverTreeTask.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/TargetFiles.h"
#include "platform/os/FileTime.h"
#include "storage/CDiskDevice.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/storage/FakeDisk.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/support/TempDir.h"

using namespace writer_test;
namespace fs = std::filesystem;

namespace {

// Builds small trees of fake files whose runs point into a disk image, recovers them into a
// temporary folder and compares what lands there with the sectors the runs name. Most tests go
// through CRecoverTreeTask::Execute, which makes a folder named after the root and hands back its
// path; three call RecoverChildren with a writer of their own and a folder that already exists. A
// recording callback serves both as witness and as control: it counts files and bytes, collects
// the names of files not written, and its answers cancel a run. The last test swaps the in-memory
// image for a fake disk that can be made to fail in mid-walk.
constexpr std::int64_t kBase = 100;  // cluster-base sector of the fake partition

// Returns the same file, so a file and its runs can be given inside one Add call. The runs leave
// the size alone: a 100-byte file on a run of one 512-byte sector must come out as 100 bytes. A
// run that starts at -1 is a hole.
platform::RefPtr<FakeFile> Runs(platform::RefPtr<FakeFile> f, std::vector<DataRun> runs) {
    f->runs = std::move(runs);
    return f;
}

// Each test gets its own image of 4096 sectors and its own empty target. The sectors are stamped
// by their number, so comparing with Units(kBase + n, count) proves which sectors were read, not
// just how many bytes.
struct TreeFixture : ::testing::Test {
    CMemoryStorageDevice device{storage_test::StampedBytes(4096)};
    qvtest::TempDir target;
};

TEST_F(TreeFixture, WritesCleanedNamesBytesHolesAndTimesInsideTheTarget) {
    // The root's name and a file's name are cleaned differently: here the colon, slash and
    // question mark each become '#', while the slash in "a/b.txt" below becomes '_'.
    TreeMaker t("D:/Docs?", kBase, 1);
    CFileNode* root = t.root();
    // FileTime counts in 100-nanosecond steps, so the added 1234567 is a fraction of 0.1234567 s.
    // It makes the tv_nsec check below fail if the time is cut to whole seconds.
    const platform::FileTime write = platform::TimeTToFileTime(1'000'000'000) + 1234567;
    const platform::FileTime access = platform::TimeTToFileTime(1'100'000'000);
    FakeFile* plain = t.Add(root, Runs(FakeFile::Make("plain.bin", 5000), {{10, 4}, {-1, 4}, {20, 4}}));
    plain->times[1] = write;
    plain->times[2] = access;
    // Two files with the same name on different sectors. Add keeps the order of the calls, so the
    // first one takes "a_b.txt" and the second has to be numbered.
    t.Add(root, Runs(FakeFile::Make("a/b.txt", 100), {{30, 1}}));
    t.Add(root, Runs(FakeFile::Make("a/b.txt", 100), {{31, 1}}));
    // A folder named ".." must not lead out of the target; it is written as "_".
    t.Add(t.Folder(root, ".."), Runs(FakeFile::Make("x", 10), {{40, 1}}));
    t.Add(t.Folder(root, "a/b"), Runs(FakeFile::Make("y", 10), {{41, 1}}));
    std::string longName;
    for (int i = 0; i < 150; ++i) longName += "\xC3\xA9";  // 300 bytes of U+00E9
    t.Add(root, Runs(FakeFile::Make(longName, 10), {{42, 1}}));
    t.Add(root, Runs(FakeFile::Make("skip.me", 10), {{43, 1}}), kUnchecked);
    // The file inside is checked itself, so its absence from the result shows that an unchecked
    // folder shuts out all that lies below it.
    t.Add(t.Folder(root, "unchecked", kUnchecked), Runs(FakeFile::Make("inside", 10), {{44, 1}}));
    // A partly checked folder is still entered, and the state of each child then decides: "in" is
    // written, "out" is not.
    CFileNode* part = t.Folder(root, "part", kPartlyChecked);
    t.Add(part, Runs(FakeFile::Make("in", 10), {{45, 1}}));
    t.Add(part, Runs(FakeFile::Make("out", 10), {{46, 1}}), kUnchecked);
    t.Add(root, Runs(FakeFile::Make("ro.txt", 10, kAttrReadOnly | kAttrHidden), {{47, 1}}));
    FakeFile* noTimes = t.Add(root, Runs(FakeFile::Make("notimes", 10), {{48, 1}}));
    noTimes->times[1] = write;
    // The write time is set but marked as not valid, so the writer has to go by the mask and not
    // by whether the field holds a value.
    noTimes->mask = 0x7F & ~(kValidLastWriteTime | kValidLastAccessTime);

    RecordingCallback cb;
    CRecoverTreeTask task;
    std::string made;
    ASSERT_EQ(task.Execute(&cb, &device, root, target.path().string(), &made), kRecoverDone);
    const fs::path top = target.path() / "D##Docs#";
    EXPECT_EQ(fs::path(made), top);

    // Each character takes two bytes, so the longest whole-character name within 255 bytes is 127
    // characters, or 254 bytes.
    const std::string cut(longName.substr(0, 254));  // 255 would split a character
    std::vector<std::string> expected = {"D##Docs#/_/x",    "D##Docs#/a_b.txt", "D##Docs#/a_b/y",
                                         "D##Docs#/a_b_000.txt", "D##Docs#/notimes", "D##Docs#/part/in",
                                         "D##Docs#/plain.bin", "D##Docs#/ro.txt", "D##Docs#/" + cut};
    // FilesBelow returns its paths sorted, so the expected list must be in the same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesBelow(target.path()), expected);
    // One for each path expected above; the three files left out by check states are not counted.
    EXPECT_EQ(cb.filesDone, 9);

    // Times first: reading the files below may move their access times.
    struct stat st {};
    ASSERT_EQ(::stat((top / "plain.bin").c_str(), &st), 0);
    const timespec wantWrite = platform::FileTimeToTimespec(write);
    const timespec wantAccess = platform::FileTimeToTimespec(access);
    EXPECT_EQ(st.st_mtim.tv_sec, wantWrite.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, wantWrite.tv_nsec);
    EXPECT_EQ(st.st_atim.tv_sec, wantAccess.tv_sec);
    ASSERT_EQ(::stat((top / "notimes").c_str(), &st), 0);
    EXPECT_NE(st.st_mtim.tv_sec, wantWrite.tv_sec) << "times not valid for the kind are not set";
    ASSERT_EQ(::stat((top / "ro.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only attribute";

    // Runs {10,4}, hole of 4, {20,4}, cut to 5000 bytes; the hole reads as zeros.
    std::vector<std::uint8_t> want = Units(kBase + 10, 4);
    // The hole is 4 sectors of 512 bytes, so 2048 zeros. With the runs on both sides that makes
    // 6144 bytes, and the cut to 5000 leaves 904 bytes of the last run.
    want.resize(want.size() + 2048, 0);
    const auto tail = Units(kBase + 20, 4);
    want.insert(want.end(), tail.begin(), tail.end());
    want.resize(5000);
    EXPECT_EQ(ReadAll(top / "plain.bin"), want);
    const auto first = Units(kBase + 30, 1);
    EXPECT_EQ(ReadAll(top / "a_b.txt"), std::vector<std::uint8_t>(first.begin(), first.begin() + 100));
    const auto second = Units(kBase + 31, 1);
    EXPECT_EQ(ReadAll(top / "a_b_000.txt"), std::vector<std::uint8_t>(second.begin(), second.begin() + 100));

    // The same root again gets a numbered folder.
    CRecoverTreeTask again;
    ASSERT_EQ(again.Execute(nullptr, &device, root, target.path().string(), &made), kRecoverDone);
    EXPECT_EQ(fs::path(made), target.path() / "D##Docs#_000");
    EXPECT_TRUE(fs::exists(target.path() / "D##Docs#_000" / "plain.bin"));
}

// The child stays checked, so the root's state alone stops the walk. That still counts as done,
// and not even the root's folder is made.
TEST_F(TreeFixture, UncheckedRootOrRootWithoutPropertiesWritesNothing) {
    TreeMaker t("NTFS", kBase, 1);
    t.Add(t.root(), Runs(FakeFile::Make("f", 10), {{1, 1}}));
    t.root()->SetCheckState(kUnchecked);
    CRecoverTreeTask task;
    EXPECT_EQ(task.Execute(nullptr, &device, t.root(), target.path().string()), kRecoverDone);
    EXPECT_TRUE(fs::is_empty(target.path()));
}

// The empty last argument stands for the unknown folder. The file then goes straight into the
// target, without the "sub" it has in the tree.
TEST_F(TreeFixture, FilesWhoseFolderIsUnknownLandInTheTarget) {
    TreeMaker t("NTFS", kBase, 1);
    t.Add(t.Folder(t.root(), "sub"), Runs(FakeFile::Make("f.txt", 10), {{1, 1}}));
    CRecoveredFileWriter w(nullptr, &device);
    CRecoverTreeTask task;
    EXPECT_EQ(task.RecoverChildren(w, target.path().string(), t.root(), ""), kRecoverDone);
    EXPECT_EQ(FilesBelow(target.path()), std::vector<std::string>{"f.txt"});
}

TEST_F(TreeFixture, AThousandTakenNamesSkipTheFileAndTheWalkGoesOn) {
    // Takes the plain name and every number from _000 to _999, 1001 names in all, so no free name
    // is left for x.txt.
    for (int i = -1; i <= 999; ++i) {
        char name[32];
        if (i < 0)
            std::snprintf(name, sizeof name, "x.txt");
        else
            std::snprintf(name, sizeof name, "x_%03d.txt", i);
        std::ofstream(target.path() / name) << "taken";
    }
    TreeMaker t("NTFS", kBase, 1);
    t.Add(t.root(), Runs(FakeFile::Make("x.txt", 10), {{1, 1}}));
    t.Add(t.root(), Runs(FakeFile::Make("y.txt", 10), {{2, 1}}));
    RecordingCallback cb;
    CRecoveredFileWriter w(&cb, &device);
    CRecoverTreeTask task;
    EXPECT_EQ(task.RecoverChildren(w, target.path().string(), t.root(), target.path().string()), kRecoverDone);
    // Just y.txt counts: a file without a free name is passed over, and the result is still
    // kRecoverDone.
    EXPECT_EQ(cb.filesDone, 1);
    EXPECT_EQ(ReadAll(target.path() / "x.txt"), std::vector<std::uint8_t>({'t', 'a', 'k', 'e', 'n'}));
    EXPECT_EQ(ReadAll(target.path() / "y.txt").size(), 10u);
}

// A link counts as a taken name, like a file would, so the recovered file goes to f_000.txt. The
// file the link points to must keep its bytes.
TEST_F(TreeFixture, ExistingLinkAtTheFileNameIsNeverWrittenThrough) {
    const fs::path outside = target.path() / "outside";
    std::ofstream(outside) << "keep";
    fs::create_directory(target.path() / "in");
    fs::create_symlink(outside, target.path() / "in" / "f.txt");
    TreeMaker t("NTFS", kBase, 1);
    t.Add(t.root(), Runs(FakeFile::Make("f.txt", 10), {{1, 1}}));
    CRecoveredFileWriter w(nullptr, &device);
    CRecoverTreeTask task;
    const std::string in = (target.path() / "in").string();
    EXPECT_EQ(task.RecoverChildren(w, in, t.root(), in), kRecoverDone);
    EXPECT_EQ(ReadAll(outside), std::vector<std::uint8_t>({'k', 'e', 'e', 'p'}));
    EXPECT_EQ(ReadAll(target.path() / "in" / "f_000.txt").size(), 10u);
}

TEST_F(TreeFixture, ACancelEndsTheWalkAndLeavesNoFileCutShort) {
    // Two copy buffers' worth, so a cancel can land between two of them.
    constexpr std::int64_t kBig = 2 * static_cast<std::int64_t>(CRecoveredFileWriter::kCopyBufferBytes);
    struct Case {
        const char* name;
        std::int64_t cancelAfterBytes;  // -1: as the file is closed
        bool bigKept;                   // written whole before the cancel
    };
    // With 1, the first report of bytes already reaches the limit, so the cancel falls after the
    // first buffer while the second is still to come. With -1 the byte limit is off and the cancel
    // comes from OnFileClosed.
    const Case cases[] = {
        {"in the middle of the file", 1, false},
        {"once the file is written and closed", -1, true},
    };
    struct CancelAtClose : RecordingCallback {
        bool atClose = false;
        int OnFileClosed(int padding) override {
            // The flag must be set before the base method runs, because its answer is taken from
            // the flag: -1 once cancelled, else 0.
            cancelled = cancelled || atClose;
            return RecordingCallback::OnFileClosed(padding);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeMaker t("NTFS", kBase, 1);
        t.Add(t.root(), Runs(FakeFile::Make("big", kBig), {{0, kBig / 512}}));
        t.Add(t.root(), Runs(FakeFile::Make("after", 10), {{1, 1}}));
        CancelAtClose cb;
        cb.cancelAfterBytes = c.cancelAfterBytes;
        cb.atClose = c.cancelAfterBytes < 0;
        CRecoverTreeTask task;
        // Both cases recover a root of the same name into the same target, so the folder of this
        // run has to be taken from here and not built from the root's name.
        std::string made;
        EXPECT_EQ(task.Execute(&cb, &device, t.root(), target.path().string(), &made), kRecoverCancelled);
        const fs::path big = fs::path(made) / "big";
        if (c.bigKept) {
            EXPECT_TRUE(fs::exists(big)) << "a file written is kept";
            EXPECT_EQ(cb.filesDone, 1);
        } else {
            EXPECT_FALSE(fs::exists(big)) << "a file cut short is left under its name";
            EXPECT_EQ(cb.filesDone, 0);
        }
        EXPECT_FALSE(fs::exists(fs::path(made) / "after"));
    }
}

TEST_F(TreeFixture, CancelAtTheCurrentFileNameStopsBeforeWriting) {
    TreeMaker t("NTFS", kBase, 1);
    t.Add(t.root(), Runs(FakeFile::Make("a", 10), {{1, 1}}));
    t.Add(t.Folder(t.root(), "sub"), Runs(FakeFile::Make("b", 10), {{2, 1}}));
    RecordingCallback cb;
    // Cancelled before the walk starts, so the first answer the callback gives is already a
    // refusal.
    cb.cancelled = true;
    CRecoverTreeTask task;
    std::string made;
    EXPECT_EQ(task.Execute(&cb, &device, t.root(), target.path().string(), &made), kRecoverCancelled);
    EXPECT_EQ(cb.bytesDone, 0);
    EXPECT_FALSE(fs::exists(fs::path(made) / "a")) << "nothing is made under its name";
    EXPECT_FALSE(fs::exists(fs::path(made) / "sub")) << "nor a folder after it";
    // Files the walk did not reach are reported too, by their path in the tree starting at the
    // root's name, not by a path in the target.
    EXPECT_EQ(cb.notWritten, (std::vector<std::string>{"NTFS/a", "NTFS/sub/b"}));
}

TEST(TreeRecovery, ADiskThatStopsAnsweringEndsTheWalkWithoutFilesOfZeros) {
    // Three files; the disk stops answering (every read fails, as a drive
    // that went silent) as the second one begins, or after its first part.
    struct Case {
        const char* name;
        std::int64_t diesAfterBytes;  // of the second file; -1: before it
        bool secondKept;              // some of it read: kept, and said to be damaged
    };
    const Case cases[] = {
        {"as the second file begins", -1, false},
        {"after the first part of the second file", 1, true},
    };
    constexpr std::int64_t kSecondSectors = 4096;  // two copy buffers
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_shared<storage_test::FakeDiskState>();
        state->sizeBytes = 200000 * 512;
        storage_test::FakeDiskProvider provider(state);
        CDiskDevice disk(0, &provider);
        // The cluster base is 0 with one sector per cluster, so the run starts are sector numbers
        // of the disk itself.
        TreeMaker t("NTFS", 0, 1);
        t.Add(t.root(), Runs(FakeFile::Make("one", 20 * 512), {{1000, 20}}));
        t.Add(t.root(), Runs(FakeFile::Make("two", kSecondSectors * 512), {{5000, kSecondSectors}}));
        t.Add(t.root(), Runs(FakeFile::Make("three", 20 * 512), {{90000, 20}}));
        struct Dying : RecordingCallback {
            std::function<void(const std::string&)> onFile;
            std::function<void()> onBytes;
            int SetCurrentFile(const char* name) override {
                if (onFile) onFile(name ? name : "");
                return RecordingCallback::SetCurrentFile(name);
            }
            int OnBytesDone(std::int64_t n) override {
                if (onBytes) onBytes();
                return RecordingCallback::OnBytesDone(n);
            }
        } cb;
        bool inSecond = false;
        std::int64_t secondBytes = 0;
        cb.onFile = [&](const std::string& name) {
            // Set anew at each file name, so bytes reported for "one" do not count towards the
            // failure.
            inSecond = name == "two";
            // This runs before the name is passed on, so the disk is dead before any sector of
            // "two" is read. The state is shared with the provider, which is how the change
            // reaches the open disk.
            if (inSecond && c.diesAfterBytes < 0) state->deadError = EIO;
        };
        cb.onBytes = [&] {
            // The counter goes up by one for each report, whatever its size, so a limit of 1 means
            // the first report for "two". Half of its two buffers are then still unread.
            if (inSecond && c.diesAfterBytes >= 0 && ++secondBytes >= c.diesAfterBytes) state->deadError = EIO;
        };
        qvtest::TempDir target;
        CRecoverTreeTask task;
        std::string made;
        EXPECT_EQ(task.Execute(&cb, &disk, t.root(), target.path().string(), &made), kRecoverDiskSilent);
        EXPECT_EQ(fs::file_size(fs::path(made) / "one"), 20u * 512);
        EXPECT_FALSE(fs::exists(fs::path(made) / "three"));
        // Found out, then asked again after each pause.
        EXPECT_LE(state->deadReads, CDiskDevice::kFailuresBeforeCheck + 2 + 2 * CDiskDevice::DefaultAskAgainPauses().size());
        // The files not written are named, each by its place in the tree.
        const std::vector<std::string> notWritten =
            c.secondKept ? std::vector<std::string>{"NTFS/three"} : std::vector<std::string>{"NTFS/two", "NTFS/three"};
        EXPECT_EQ(cb.notWritten, notWritten);
        if (c.secondKept) {
            ASSERT_TRUE(fs::exists(fs::path(made) / "two"));
            // An ASSERT, since the checks below read the first entry.
            ASSERT_EQ(cb.damaged.size(), 1u);
            // Not read because the disk stopped answering: never said unreadable.
            EXPECT_EQ(cb.damaged[0].unreadableSectors, 0);
            // The callback fills this in when OnFileSectorsNotRead comes before OnFileDamaged with
            // the same path; otherwise it stays 0. The upper limit shows that part of the file was
            // read before the disk fell silent.
            EXPECT_GT(cb.damaged[0].notReadSectors, 0);
            EXPECT_LT(cb.damaged[0].notReadSectors, kSecondSectors);
        } else {
            EXPECT_FALSE(fs::exists(fs::path(made) / "two")) << "a file of zeros only";
            // A file of which nothing was read is reported as not written, and not as damaged as
            // well.
            EXPECT_TRUE(cb.damaged.empty());
        }
    }
}

}  // namespace
