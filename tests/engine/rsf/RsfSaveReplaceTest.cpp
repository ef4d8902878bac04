// A scan-result file replaces an earlier one only when its save completed;
// readers refuse what is not a regular file.
#include <gtest/gtest.h>

#include "engine/rsf/CRSDataEx.h"
#include "tests/engine/rsf/RsfTestFiles.h"

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace rsf_test;

const RSSectionId kId = MakeRsfGuid(0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16});

// Makes the file system refuse writes past `bytes` for this process while
// it lives (SIGXFSZ ignored, so a write fails with EFBIG instead).
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit drops, since its default action would end the process at
    // the first write past the limit.
    explicit FileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
        m_ok = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit small = m_old;
        // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again,
        // so lowering that one would keep the destructor from restoring the old state.
        small.rlim_cur = bytes;
        m_ok = m_ok && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        // The limit goes back up before the signal handler returns, so no write can meet the small
        // limit while the signal is deadly again.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    bool Ok() const { return m_ok; }

private:
    void (*m_handler)(int);
    rlimit m_old{};
    bool m_ok = false;
};

// The members are public because the case lambdas reach them through a RsfSaveReplace reference,
// which protected access would not allow from the class TEST_F derives.
class RsfSaveReplace : public testing::Test {
public:
    void SetUp() override { WriteAll(file, earlier); }

    // Starts a save over `file` with one section holding `n` bytes.
    void StartSave(CRSDataEx& w, std::size_t n, bool endSection) {
        // A failed ASSERT returns from this helper only, so the calling test still runs its own
        // checks afterwards.
        ASSERT_EQ(w.Open(file.c_str(), 1), 1);
        RsfFileHeader h;
        h.version = 1;
        ASSERT_EQ(w.WriteHeader(h), 1);
        w.BeginSection(kId);
        Bytes data = Noise(n);
        w.Write(data.data(), static_cast<std::uint32_t>(data.size()));
        if (endSection) w.EndSection();
    }

    // Declared ahead of file, whose initializer builds its path from it.
    qvtest::TempDir dir;
    fs::path file = dir / "saved.rsf";
    const Bytes earlier = Noise(500, 77);
};

TEST_F(RsfSaveReplace, OnlyACompletedSaveReplacesTheTarget) {
    struct Case {
        const char* what;
        std::function<void(RsfSaveReplace&)> save;
        bool replaced;
    };
    const Case cases[] = {
        {"section ended, closed", [](RsfSaveReplace& t) {
             CRSDataEx w(CRSData::kWrite);
             t.StartSave(w, 1000, true);
             EXPECT_EQ(w.Close(), 1);
         }, true},
        {"cancelled inside a section, then closed", [](RsfSaveReplace& t) {
             CRSDataEx w(CRSData::kWrite);
             // The section is left open, and that alone makes Close return 0 and keep the earlier
             // file.
             t.StartSave(w, 1000, false);
             EXPECT_EQ(w.Close(), 0);
         }, false},
        {"abandoned after a whole section", [](RsfSaveReplace& t) {
             CRSDataEx w(CRSData::kWrite);
             t.StartSave(w, 1000, true);
             w.Abandon();
         }, false},
        {"destroyed without Close (an exception unwinding)", [](RsfSaveReplace& t) {
             CRSDataEx w(CRSData::kWrite);
             // The writer goes out of scope here with its section ended but no Close, so its
             // destructor has to drop the new data.
             t.StartSave(w, 1000, true);
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the earlier bytes again, because a case that replaces the target
        // would otherwise spoil the comparison for those after it.
        WriteAll(file, earlier);
        c.save(*this);
        Bytes now = ReadAll(file);
        if (c.replaced) {
            EXPECT_NE(now, earlier);
            CRSDataEx r(CRSData::kRead);
            ASSERT_EQ(r.Open(file.c_str(), 0), 1);
            EXPECT_EQ(r.GetVersion(), 1);
        } else {
            EXPECT_EQ(now, earlier);
        }
        EXPECT_EQ(EntryCount(dir.path()), 1u) << "a temporary file was left behind";
    }
}

TEST_F(RsfSaveReplace, FailedWriteRaisesSixAndKeepsTheEarlierFile) {
    int code = -1;
    {
        // Declared before the writer and so destroyed after it: the writer's cleanup still runs
        // under the limit, while the checks below the block run without it. The noise does not
        // compress, so about 1 MiB meets a limit of 64 KiB.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.Ok());
        CRSDataEx w(CRSData::kWrite);
        try {
            StartSave(w, 1024 * 1024, true);  // two full buffers of incompressible data
        } catch (const IRSException& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(w.Close(), 0);
    }
    EXPECT_EQ(code, kRSWriteFailed);
    EXPECT_EQ(ReadAll(file), earlier);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST_F(RsfSaveReplace, ExplicitFlushFailureIsRaisedByTheNextOperation) {
    // Held by pointer so that the limit can be lifted in the middle of the test while the writer
    // lives on.
    auto limit = std::make_unique<FileSizeLimit>(4 * 1024);
    ASSERT_TRUE(limit->Ok());
    CRSDataEx w(CRSData::kWrite);
    ASSERT_EQ(w.Open(file.c_str(), 1), 1);
    ASSERT_EQ(w.WriteHeader(RsfFileHeader{}), 1);
    w.BeginSection(kId);
    Bytes data = Noise(20000);
    w.Write(data.data(), static_cast<std::uint32_t>(data.size()));
    // 20000 bytes of noise cannot fit under the 4096-byte limit, so the flush must fail. The error
    // is kept for later, and EndSection is the call that throws it.
    EXPECT_EQ(w.Flush(), 0);          // reported by the result only
    EXPECT_EQ(w.Write(data.data(), 10), 0);  // pending: returns at once
    int code = -1;
    try {
        w.EndSection();
    } catch (const IRSException& e) {
        code = e.GetCode();
    }
    // With the limit gone, a 0 from Close shows that the writer remembers its failure, as new
    // writes would no longer be refused.
    limit.reset();
    EXPECT_EQ(code, kRSWriteFailed);
    EXPECT_EQ(w.Close(), 0);
    EXPECT_EQ(ReadAll(file), earlier);
}

TEST_F(RsfSaveReplace, WriterWithoutTruncateAddsSectionsToTheExistingFile) {
    const RSSectionId other = MakeRsfGuid(0xCAFEF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10});
    {
        CRSDataEx w(CRSData::kWrite);
        StartSave(w, 300, true);
        ASSERT_EQ(w.Close(), 1);
    }
    {
        CRSDataEx w(CRSData::kWrite);
        // The 0 asks for no truncation, so the section saved above must survive. No WriteHeader
        // follows, since the file already has its header.
        ASSERT_EQ(w.Open(file.c_str(), 0), 1);
        ASSERT_EQ(w.SetName("second pass"), 1);
        w.BeginSection(other);
        std::uint8_t b[3] = {7, 8, 9};
        w.Write(b, 3);
        w.EndSection();
        ASSERT_EQ(w.Close(), 1);
    }
    CRSDataEx r(CRSData::kRead);
    ASSERT_EQ(r.Open(file.c_str(), 0), 1);
    r.BeginSection(kId);
    Bytes first(300);
    r.Read(first.data(), 300);
    // Noise with the same length and the default seed repeats the same bytes, so the first section
    // can be compared without keeping a copy.
    EXPECT_EQ(first, Noise(300));
    r.BeginSection(other);
    std::uint8_t b[3];
    r.Read(b, 3);
    EXPECT_EQ(b[2], 9);
    char name[20];
    EXPECT_EQ(r.GetName(name, sizeof name), 1);
    EXPECT_STREQ(name, "second pass");
}

TEST_F(RsfSaveReplace, OnlyRegularFilesAreOpened) {
    fs::path fifo = dir / "pipe.rsf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CRSDataEx r(CRSData::kRead);
    EXPECT_EQ(r.Open(fifo.c_str(), 0), 0);  // would block in open() otherwise
    EXPECT_EQ(r.Open(dir.path().c_str(), 0), 0);
    EXPECT_EQ(r.Open("", 0), 0);
    EXPECT_EQ(r.Open(nullptr, 0), 0);
    CRSDataEx w(CRSData::kWrite);
    EXPECT_EQ(w.Open(fifo.c_str(), 1), 0);
    // A missing parent folder makes Open return 0.
    EXPECT_EQ(w.Open((dir / "missing-folder" / "x.rsf").c_str(), 1), 0);
}

}  // namespace
