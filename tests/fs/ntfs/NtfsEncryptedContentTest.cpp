// Encrypted NTFS files through the NTFS content reader: the raw backup stream is kept as the recovered output,
// with golden header bytes, and the callback is told; a cancel leaves nothing.
#include <gtest/gtest.h>

#include "engine/content/RecordContentReaders.h"
#include "engine/writer/CRecoverFileTask.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "fs/ntfs/NtfsContentReader.h"
#include "fs/ntfs/NtfsEfsRaw.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/support/TempDir.h"

using namespace writer_test;
namespace fs = std::filesystem;

namespace {

// First sector of the volume on the fake device. Runs count from it, so a run at 4 is read from
// device sector 36, and the expected data is taken from kBase plus the run's start.
constexpr std::int64_t kBase = 32;

// The EFS metadata stream of the hand-built record.
const std::vector<std::uint8_t> kMetadata = {0x28, 0, 0, 0, 0, 0, 0, 0, 'm', 'e', 't', 'a', 'd', 'a', 't', 'a',
                                             1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                             0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};

// The NTFS reader with the metadata stream of a record held here.
class FixedStreamReader : public CNtfsContentReader {
protected:
    // Stands in for reading the stream out of a record: node and device are ignored, so every
    // encrypted file in these tests gets the same metadata. The size of the buffer is not checked;
    // it has to hold at least the 40 bytes of kMetadata.
    bool ReadEfsStream(const CFileNode*, IStorageDevice*, std::uint64_t& length,
                       std::span<std::uint8_t> buffer) const override {
        std::copy(kMetadata.begin(), kMetadata.end(), buffer.begin());
        length = kMetadata.size();
        return true;
    }
};

// Puts FixedStreamReader in place for the length of a test. It is declared first, so it is
// destroyed last, after the writer that reads through it.
struct EfsReaderScope {
    ScopedContentReader reader{std::make_shared<FixedStreamReader>()};
};

// Takes ints so that characters and numbers can stand in one list without narrowing errors; each
// value is cut to its low byte.
std::vector<std::uint8_t> Hex(std::initializer_list<int> v) {
    std::vector<std::uint8_t> out;
    for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

TEST(EncryptedFile, KeepsTheRawBackupStreamWithGoldenHeaders) {
    EfsReaderScope efs;
    CMemoryStorageDevice device(storage_test::StampedBytes(128));
    TreeMaker t("NTFS", kBase, 1);
    CFileNode* node = nullptr;
    FakeFile* f = t.Add(t.root(), FakeFile::Make("secret.doc", 1000, kAttrEncrypted | kAttrArchive), kChecked, &node);
    // Two sectors hold 1024 bytes for a file of 1000. The difference is the padding of 24 expected
    // below.
    f->runs = {{4, 2}};
    qvtest::TempDir dir;
    const fs::path path = dir.path() / "secret.doc";
    RecordingCallback cb;
    CRecoveredFileWriter w(&cb, &device);
    ASSERT_EQ(w.RecoverFile(node, path.string()), kRecoverDone);

    EXPECT_FALSE(fs::exists(path)) << "no plain file is claimed";
    const fs::path raw = dir.path() / "secret.doc.EFS";
    ASSERT_EQ(cb.kept, std::vector<std::string>{raw.string()});
    EXPECT_TRUE(w.LastFileKeptEncrypted());
    EXPECT_EQ(cb.paddings, std::vector<int>{24}) << "1000 bytes kept as 1024";

    // The lengths in this header count their own four bytes. 30 runs from its own field through
    // the two name bytes: 4 + 8 + 12 + 4 + 2. 0x38 is 56: the 16 bytes that begin with it, then
    // the 40 bytes of metadata appended next. A metadata stream of another length would change
    // this field.
    std::vector<std::uint8_t> want = Hex({
        0x00, 0x01, 0x00, 0x00,                                      // 0x100
        'R', 0, 'O', 0, 'B', 0, 'S', 0,                              // "ROBS"
        0, 0, 0, 0, 0, 0, 0, 0,                                      //
        0x1E, 0x00, 0x00, 0x00,                                      // 30
        'N', 0, 'T', 0, 'F', 0, 'S', 0,                              // "NTFS"
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          //
        0x02, 0x00, 0x00, 0x00,                                      // name length 2
        0x10, 0x19,                                                  // name 0x1910
        0x38, 0x00, 0x00, 0x00,                                      // 40 + 16
        'G', 0, 'U', 0, 'R', 0, 'E', 0,                              // "GURE"
        0, 0, 0, 0});
    ASSERT_EQ(want.size(), ntfs::kEfsRawHeaderSize);
    want.insert(want.end(), kMetadata.begin(), kMetadata.end());
    // 0x2A is 42, the whole header with its own length field: 28 bytes before the name and 14 for
    // the seven UTF-16 characters of "::$DATA".
    const auto stream = Hex({0x2A, 0, 0, 0, 'N', 0, 'T', 0, 'F', 0, 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0x0E, 0, 0, 0, ':', 0, ':', 0, '$', 0, 'D', 0, 'A', 0, 'T', 0, 'A', 0});
    ASSERT_EQ(stream.size(), ntfs::kEfsDataStreamHeaderSize);
    want.insert(want.end(), stream.begin(), stream.end());
    // The first length covers this block header and the data behind it, while the real file size
    // of 1000 stands apart from the 1024 bytes stored.
    auto block = Hex({0x00, 0x06, 0, 0,                  // 1024 + 512
                      'G', 0, 'U', 0, 'R', 0, 'E', 0,    // "GURE"
                      0, 0, 0, 0, 0, 0, 0, 0,            // 6 zero bytes, block 0
                      0, 0, 0, 0,                        //
                      0xF0, 0x01, 0, 0,                  // 496
                      0xE8, 0x03, 0, 0, 0xE8, 0x03, 0, 0,  // valid 1000, twice
                      0x00, 0x00, 0x10, 0x10,            // 0x10100000
                      0x0B, 0x01, 0x01, 0x00,            // 0x0001010B
                      0x00, 0x04, 0, 0});                // 1024 data bytes
    // Only the first 48 bytes are spelled out; the rest of the block header must be zero.
    block.resize(ntfs::kEfsBlockHeaderSize, 0);
    want.insert(want.end(), block.begin(), block.end());
    // Both sectors are expected whole and as they lie on the device, not cut to 1000 bytes, since
    // the raw stream keeps full sectors.
    const auto data = Units(kBase + 4, 2);
    want.insert(want.end(), data.begin(), data.end());
    EXPECT_EQ(ReadAll(raw), want);
}

TEST(EncryptedFile, RawNameTakenGetsANumberedName) {
    EfsReaderScope efs;
    CMemoryStorageDevice device(storage_test::StampedBytes(64));
    TreeMaker t("NTFS", kBase, 1);
    CFileNode* node = nullptr;
    t.Add(t.root(), FakeFile::Make("s", 10, kAttrEncrypted), kChecked, &node)->runs = {{1, 1}};
    qvtest::TempDir dir;
    // The temporary stream closes at the end of this statement, so the 14 bytes are on disk before
    // the recovery starts.
    std::ofstream(dir.path() / "s.EFS") << "someone else's";
    RecordingCallback cb;
    CRecoveredFileWriter w(&cb, &device);
    ASSERT_EQ(w.RecoverFile(node, (dir.path() / "s").string()), kRecoverDone);
    EXPECT_EQ(ReadAll(dir.path() / "s.EFS").size(), 14u) << "never truncated";
    // The number goes before the extension, so the kept file still ends in .EFS.
    EXPECT_EQ(cb.kept, std::vector<std::string>{(dir.path() / "s_000.EFS").string()});
}

TEST(EncryptedFile, CancelledConversionLeavesNeitherFile) {
    EfsReaderScope efs;
    CMemoryStorageDevice device(storage_test::StampedBytes(512));
    TreeMaker t("NTFS", kBase, 1);
    CFileNode* node = nullptr;
    // 100000 bytes need 196 sectors; the run of 200 covers them and ends at sector 232, well
    // inside the device.
    t.Add(t.root(), FakeFile::Make("e", 100000, kAttrEncrypted), kChecked, &node)->runs = {{0, 200}};
    qvtest::TempDir dir;
    struct CancelOnCheck : RecordingCallback {
        int CheckCancel() override { return -1; }
    } cb;
    CRecoveredFileWriter w(&cb, &device);
    EXPECT_EQ(w.RecoverFile(node, (dir.path() / "e").string()), kRecoverCancelled);
    // An empty folder shows that neither the plain file nor a partly written .EFS file stays
    // behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// No EfsReaderScope here, so no metadata stream is found. The bytes go out undecrypted under the
// plain name, cut to the file size of 700 rather than the 1024 of the run, and the file does not
// count as kept encrypted.
TEST(EncryptedFile, WithoutItsStreamTheDataIsWrittenAsItStands) {
    CMemoryStorageDevice device(storage_test::StampedBytes(64));
    TreeMaker t("NTFS", kBase, 1);
    CFileNode* node = nullptr;
    t.Add(t.root(), FakeFile::Make("e", 700, kAttrEncrypted), kChecked, &node)->runs = {{2, 2}};
    qvtest::TempDir dir;
    const fs::path path = dir.path() / "e";
    CRecoveredFileWriter w(nullptr, &device);
    ASSERT_EQ(w.RecoverFile(node, path.string()), kRecoverDone);
    auto want = Units(kBase + 2, 2);
    want.resize(700);
    EXPECT_EQ(ReadAll(path), want);
    EXPECT_FALSE(w.LastFileKeptEncrypted());
}

TEST(RecoverFileTask, WorkerAnswersWhileTheCallerPumps) {
    CMemoryStorageDevice device(storage_test::StampedBytes(64));
    TreeMaker t("NTFS", kBase, 1);
    CFileNode* node = nullptr;
    t.Add(t.root(), FakeFile::Make("p", 600), kChecked, &node)->runs = {{1, 2}};
    qvtest::TempDir dir;
    struct Case {
        bool onWorker;
        bool throws;
        int answer;
    } cases[] = {{true, false, 1}, {false, false, 1}, {true, true, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        // The cases share one node, so the flag is set in every round, also back to false.
        static_cast<FakeFile*>(node->GetProperties())->throwOnSize = c.throws;
        // Each case writes to a name of its own ("pw", "ps", "pwt", "pst"), so no round meets the
        // output of an earlier one.
        const fs::path path = dir.path() / (std::string("p") + (c.onWorker ? "w" : "s") + (c.throws ? "t" : ""));
        CRecoverFileTask task;
        int pumps = 0;
        task.SetMessagePump([&] { ++pumps; });
        // An exception thrown while the file is recovered must come back as the answer 0, from the
        // worker as well as from the calling thread, and not leave Execute.
        EXPECT_EQ(task.Execute(nullptr, &device, node, path.string(), c.onWorker), c.answer);
        if (c.answer == 1) {
            auto want = Units(kBase + 1, 2);
            want.resize(600);
            EXPECT_EQ(ReadAll(path), want);
        }
        // Without a worker the caller does the work itself and nothing is pumped. With one, the
        // count depends on timing and is not checked.
        if (!c.onWorker) {
            EXPECT_EQ(pumps, 0);
        }
    }
}

}  // namespace
