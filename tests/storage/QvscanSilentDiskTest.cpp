// qvscan over an NTFS disk served as a drive that falls silent: every read
// fails from the drive's k-th read on (tests/support/FailingReads.c), for a
// few failing reads (an outage, as a USB reset), or for good on what was
// opened before it while the disk comes back at its path as another device.
// The quick scan asks the disk again from its first read, so no outage makes
// it blame the partition table or the boot sector; a disk back at its path is
// opened there and read on, while another disk at its path is never read;
// Ctrl-C while the recovery waits on the silent disk stops it as a stop,
// never as a disk that stopped answering.
#include "storage/CDiskDevice.h"
#include "tests/support/FailingReads.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = 512;

#if defined(QVSCAN_PATH) && defined(QV_FAILING_READS_LIB)

// File `id`'s bytes: each sector starts with a tag naming the file.
Bytes Content(unsigned id, std::size_t size) {
    Bytes out(size);
    std::uint32_t x = id * 2246822519u + 3;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    for (std::size_t s = 0; s * kSector < size; ++s) {
        char tag[32];
        const int n = std::snprintf(tag, sizeof tag, "file%03u sector%06zu", id, s);
        std::memcpy(&out[s * kSector], tag, std::min<std::size_t>(static_cast<std::size_t>(n), size - s * kSector));
    }
    return out;
}

std::map<std::string, Bytes> Files() {
    std::map<std::string, Bytes> files;
    for (unsigned i = 0; i < 6; ++i) files["f" + std::to_string(i) + ".bin"] = Content(i, 30000 + 41000 * i);
    return files;
}

// A 24 MiB disk whose MBR names one NTFS partition at sector 2048 holding
// the six files.
const qvtest::MadeImage& NtfsDisk() {
    static const qvtest::MadeImage& made = qvtest::Disk(qvtest::DiskRecipe{
        24u << 20, false, "label: dos\nstart=2048, size=36864, type=7\n",
        {qvtest::VolumeRecipe{
            18u << 20,
            {"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", "-p", "2048", "-L", "SILENT"},
            [](const fs::path& img, const fs::path& work) -> std::string {
                for (const auto& [name, bytes] : Files()) {
                    if (!qvtest::WriteFileBytes(work / name, bytes) ||
                        !qvtest::RunTool({"ntfscp", "-f", img.string(), (work / name).string(), name}).Ok())
                        return "ntfscp failed";
                }
                return std::string();
            },
            "six tagged files"}}});
    return made;
}

// Every regular file below `dir` by the tag of its first sector ("file003").
std::map<std::string, Bytes> RecoveredByTag(const fs::path& dir) {
    std::map<std::string, Bytes> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        Bytes b = qvtest::ReadFileBytes(e.path());
        if (b.size() >= 7 && std::memcmp(b.data(), "file", 4) == 0) out[std::string(b.begin(), b.begin() + 7)] = std::move(b);
    }
    return out;
}

// How many of the six files were written whole.
std::size_t WholeFiles(const fs::path& out) {
    const auto recovered = RecoveredByTag(out);
    std::size_t whole = 0;
    for (const auto& [name, bytes] : Files()) {
        const auto it = recovered.find(std::string(reinterpret_cast<const char*>(bytes.data()), 7));
        whole += it != recovered.end() && it->second == bytes;
    }
    return whole;
}

qvtest::ToolRun RunSilent(const std::vector<std::string>& args, const fs::path& image, const fs::path& scratch,
                          const std::vector<std::string>& env) {
    std::vector<std::string> argv = {QVSCAN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    qvtest::ToolInput input;
    // No sector fails of itself: the drive dies as `env` says.
    input.env = qvtest::FailingReadsEnv(QV_FAILING_READS_LIB, image, "999999999", scratch / "failed-reads");
    std::erase_if(input.env, [&](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(env.begin(), env.end(), [&](const std::string& e) { return e.starts_with(name); });
    });
    input.env.insert(input.env.end(), env.begin(), env.end());
    return qvtest::RunTool(argv, input);
}

TEST(QvscanSilentDisk, TheQuickScanAsksASilentDiskAgainFromItsFirstRead) {
    const qvtest::MadeImage& disk = NtfsDisk();
    if (!disk.Ok()) GTEST_SKIP() << disk.skipReason;
    // Every read fails from the k-th on until the disk has been asked again
    // after two of its five pauses: the outage lies over the opening of the
    // disk, its table, the volume's boot sector or its records, and ends at
    // an event of the scan, never at a time a busy machine may pass first.
    const std::vector<std::string> outage = {"QV_FAILING_OUTAGE_PAUSES=2", "QUARVELTON_ASK_AGAIN_MS=1,1,1,1,1"};
    // From the 23rd or 24th read the outage meets the $MFT's records, read
    // in one request each: what fails there is never read again.
    for (const int k : {0, 5, 10, 15, 20, 23, 24, 40}) {
        SCOPED_TRACE("dies at read " + std::to_string(k));
        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        const qvtest::ToolRun run =
            RunSilent({"quick", disk.path.string(), "--partition", "0", "--recover", out.string()}, disk.path, dir.path(),
                      {"QV_FAILING_DIES_AT_READ=" + std::to_string(k), outage[0], outage[1]});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.err.find("no partition"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("boot sector"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("stopped answering"), std::string::npos) << run.out;
        EXPECT_EQ(WholeFiles(out), 6u) << run.out << run.err;
    }
}

// Where the drive dies as another file takes its path: at its k-th read
// during a scan, or at the recovery's first read.
struct DeathCase {
    const char* name;
    std::vector<std::string> args;
    int diesAt;
    bool fromRecovery;
};

std::vector<DeathCase> DeathCases() {
    return {
        {"during the quick scan", {"quick", "--partition", "0"}, 25, false},
        {"during the deep scan", {"deep"}, 40, false},
        {"during the quick scan's recovery", {"quick", "--partition", "0"}, 0, true},
    };
}

TEST(QvscanSilentDisk, ADiskBackAtItsPathIsOpenedThereAndReadOn) {
    // The drive dies at its k-th read as another file takes its path: what
    // was opened before stays dead; the disk is found at its path.
    const qvtest::MadeImage& made = NtfsDisk();
    if (!made.Ok()) GTEST_SKIP() << made.skipReason;
    const std::vector<DeathCase> cases = DeathCases();
    for (const DeathCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        const fs::path image = dir.path() / "disk.img";
        const fs::path back = dir.path() / "disk.back";
        ASSERT_TRUE(qvtest::CopyImage(made.path, image));
        ASSERT_TRUE(qvtest::CopyImage(made.path, back));
        const fs::path out = dir.path() / "out";
        std::vector<std::string> args = {c.args.front(), image.string()};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        args.insert(args.end(), {"--recover", out.string()});
        std::vector<std::string> env = {"QV_FAILING_DIES_AT_READ=" + std::to_string(c.diesAt),
                                        "QV_FAILING_BACK_FROM=" + back.string()};
        if (c.fromRecovery) env.push_back("QV_FAILING_FROM_WHEN=" + out.string());
        const qvtest::ToolRun run = RunSilent(args, image, dir.path(), env);
        EXPECT_FALSE(fs::exists(back)) << "the disk came back at its path";
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("stopped answering"), std::string::npos) << run.out;
        EXPECT_EQ(WholeFiles(out), 6u) << run.out << run.err;
    }
}

TEST(QvscanSilentDisk, AnotherDiskAtItsPathIsNotRead) {
    // The drive dies as a disk of the same size with other bytes takes its
    // path: what answers there is not the disk scanned. It is never read, so
    // no file is written from its bytes, and the words say why.
    const qvtest::MadeImage& made = NtfsDisk();
    if (!made.Ok()) GTEST_SKIP() << made.skipReason;
    const Bytes original = qvtest::ReadFileBytes(made.path);
    ASSERT_EQ(original.size() % kSector, 0u);
    struct Other {
        const char* name;
        // Makes the other disk's bytes from the scanned disk's.
        std::function<void(Bytes&)> change;
    };
    const Other others[] = {
        // Another disk laid out the same way, with its own disk signature and
        // other contents in its files' sectors.
        {"another disk with the same volume",
         [](Bytes& disk) {
             disk[440] ^= 0x5A;
             for (std::size_t at = 0; at + kSector <= disk.size(); at += kSector)
                 if (std::memcmp(&disk[at], "file", 4) == 0)
                     for (std::size_t i = at + 24; i < at + kSector; ++i) disk[i] ^= 0xFF;
         }},
        // The same first sector, every byte after it other.
        {"the same first sector, the rest other",
         [](Bytes& disk) {
             for (std::size_t i = kSector; i < disk.size(); ++i) disk[i] ^= 0xA5;
         }},
        // The same first sector and the same sectors of zeros (as two disks
        // of one size hold zeros where nothing was written), every other
        // sector other: only sectors with content tell the disks apart.
        {"the same first sector and zeros, the rest other",
         [](Bytes& disk) {
             for (std::size_t at = kSector; at < disk.size(); at += kSector)
                 if (std::any_of(disk.begin() + at, disk.begin() + at + kSector, [](std::uint8_t b) { return b != 0; }))
                     for (std::size_t i = at; i < at + kSector; ++i) disk[i] ^= 0xA5;
         }},
        // A clone with a quarter of its sectors with content other: two of
        // each eight (the first sectors of two records of 1 KiB), from a
        // few sectors past the volume's first records on, so that the
        // partition table, the boot sector, the first records and the last
        // sector of each read are the disk's.
        {"a quarter of the sectors with content other",
         [](Bytes& disk) {
             for (std::size_t at = 2112 * kSector; at < disk.size(); at += kSector)
                 if ((at / kSector) % 8 == 0 || (at / kSector) % 8 == 2)
                     for (std::size_t i = at; i < at + kSector; ++i) disk[i] ^= 0xA5;
         }},
    };
    const std::vector<DeathCase> cases = DeathCases();
    for (const Other& other : others) {
        Bytes otherBytes = original;
        other.change(otherBytes);
        // Every sector of the other disk that the scanned one does not hold.
        std::set<Bytes> otherSectors;
        for (std::size_t at = 0; at < otherBytes.size(); at += kSector)
            if (std::memcmp(&otherBytes[at], &original[at], kSector) != 0)
                otherSectors.emplace(otherBytes.begin() + at, otherBytes.begin() + at + kSector);
        for (const DeathCase& c : cases) {
            SCOPED_TRACE(std::string(other.name) + ", " + c.name);
            qvtest::TempDir dir;
            const fs::path image = dir.path() / "disk.img";
            const fs::path back = dir.path() / "disk.back";
            ASSERT_TRUE(qvtest::CopyImage(made.path, image));
            ASSERT_TRUE(qvtest::WriteFileBytes(back, otherBytes));
            const fs::path out = dir.path() / "out";
            std::vector<std::string> args = {c.args.front(), image.string()};
            args.insert(args.end(), c.args.begin() + 1, c.args.end());
            args.insert(args.end(), {"--recover", out.string()});
            std::vector<std::string> env = {"QV_FAILING_DIES_AT_READ=" + std::to_string(c.diesAt),
                                            "QV_FAILING_BACK_FROM=" + back.string(),
                                            "QUARVELTON_ASK_AGAIN_MS=0,0,0"};
            if (c.fromRecovery) env.push_back("QV_FAILING_FROM_WHEN=" + out.string());
            const qvtest::ToolRun run = RunSilent(args, image, dir.path(), env);
            EXPECT_FALSE(fs::exists(back)) << "the other disk took the path";
            EXPECT_NE(run.out.find("the disk now at its path is not the one scanned"), std::string::npos)
                << run.out << run.err;
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            // No sector of a written file is one only the other disk holds.
            std::size_t fromOther = 0;
            if (fs::exists(out))
                for (const auto& e : fs::recursive_directory_iterator(out)) {
                    if (!e.is_regular_file()) continue;
                    const Bytes b = qvtest::ReadFileBytes(e.path());
                    for (std::size_t at = 0; at + kSector <= b.size(); at += kSector)
                        fromOther += otherSectors.count(Bytes(b.begin() + at, b.begin() + at + kSector));
                }
            EXPECT_EQ(fromOther, 0u) << run.out << run.err;
        }
    }
}

TEST(QvscanSilentDisk, CtrlCInAPauseEndsItAtOnceAndTheDiskIsReadNoMore) {
    // The disk dies at its k-th read, for good; the pauses before it is
    // asked again are an hour each, and Ctrl-C comes in the first: the
    // command ends as stopped, reads the disk no more (what is built from
    // what the scan found is built without it), and does not say that the
    // disk stopped answering. At its first read the disk is still being
    // opened; at its 40th the deep scan has found every file.
    const qvtest::MadeImage& disk = NtfsDisk();
    if (!disk.Ok()) GTEST_SKIP() << disk.skipReason;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int diesAt;
        const char* says;
        std::size_t files;  // listed
    };
    const char* opening = "# Stopped: the target was still being opened";
    const Case cases[] = {
        {"quick --partition 0, at the opening", {"quick", "--partition", "0"}, 0, opening, 0},
        {"quick, at the opening", {"quick"}, 0, opening, 0},
        {"deep, at the opening", {"deep"}, 0, opening, 0},
        {"deep, during the scan", {"deep"}, 40, "\n# Stopped at sector ", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        std::vector<std::string> argv = {c.args[0], disk.path.string()};
        argv.insert(argv.end(), c.args.begin() + 1, c.args.end());
        const qvtest::ToolRun run =
            RunSilent(argv, disk.path, dir.path(),
                      {"QV_FAILING_DIES_AT_READ=" + std::to_string(c.diesAt), "QV_FAILING_INTERRUPT_IN_PAUSE=1",
                       "QUARVELTON_ASK_AGAIN_MS=3600000,3600000,3600000"});
        EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("stopped answering"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("stopped answering"), std::string::npos) << run.err;
        std::size_t files = 0;
        for (const auto& [name, bytes] : Files()) files += run.out.find("\n" + name + "\t") != std::string::npos;
        EXPECT_EQ(files, c.files) << run.out;
        // The failed reads when the Ctrl-C came, and in all.
        const Bytes count = qvtest::ReadFileBytes(dir.path() / "failed-reads");
        long failed = -1, atInterrupt = -2;
        std::istringstream(std::string(count.begin(), count.end())) >> failed >> atInterrupt;
        EXPECT_EQ(failed, atInterrupt) << "failing reads after the stop";
    }
}

// What the program did after the interrupt the failing drive sent it
// (FailingReads.c, QV_FAILING_AFTER_STOP); `seen` is false when none came.
struct AfterStop {
    bool seen = false;
    long reads = -1, sleeps = -1, sleptMs = -1, longestMs = -1, threads = -1;
};

AfterStop ReadAfterStop(const fs::path& file) {
    AfterStop a;
    const Bytes text = qvtest::ReadFileBytes(file);
    std::istringstream in(std::string(text.begin(), text.end()));
    std::string reads, sleeps, slept, longest, threads;
    in >> reads >> a.reads >> sleeps >> a.sleeps >> slept >> a.sleptMs >> longest >> a.longestMs >> threads >> a.threads;
    a.seen = in && reads == "reads" && threads == "threads";
    return a;
}

TEST(QvscanSilentDisk, AStopInEveryStateOfAFailingDiskEndsEveryWaitAndReadsItNoMore) {
    // A disk that fails every read from its k-th on, with pauses of 10 s
    // before it is asked again. Ctrl-C or TERM comes at one of its failing
    // reads (the drive's reading thread gets it as the read fails: the next
    // question, record or check is what comes after it) or in a step of a
    // pause, at the open, in the middle of the scan, or while the recovery
    // asks the disk again. After it the disk is read no more, and no pause
    // is begun or gone on with: each thread asleep then may only begin the
    // one step (of at most 50 ms) it was about to sleep. Events decide,
    // never the time the machine takes.
    const qvtest::MadeImage& disk = NtfsDisk();
    if (!disk.Ok()) GTEST_SKIP() << disk.skipReason;
    constexpr long kStepMs = 50;
    struct Case {
        const char* name;
        std::vector<std::string> args;  // OUT: the recovery's folder
        std::vector<std::string> env;   // FROM_OUT: the drive dies at the recovery's first read
        int signal;
        int status;
        const char* says;
    };
    const char* opening = "# Stopped: the target was still being opened";
    const char* scanStopped = "\n# Stopped at sector ";
    const char* quickStopped = "# Stopped: the quick scan did not finish";
    const char* recoveryStopped = " files: the recovery was stopped\n";
    const std::string dead = "QV_FAILING_DIES_AT_READ=";
    const Case cases[] = {
        {"deep, at the open: Ctrl-C at its first failing read", {"deep"}, {dead + "0", "QV_FAILING_INTERRUPT_AT=1"},
         SIGINT, 130, opening},
        {"deep, at the open: TERM in the first step of a pause", {"deep"},
         {dead + "0", "QV_FAILING_INTERRUPT_IN_PAUSE=1"}, SIGTERM, 143, opening},
        {"quick, at the open: Ctrl-C as it is asked whether it answers", {"quick"},
         {dead + "0", "QV_FAILING_INTERRUPT_AT=2"}, SIGINT, 130, opening},
        {"quick, at the open: TERM in a later step of a pause", {"quick"},
         {dead + "0", "QV_FAILING_INTERRUPT_IN_PAUSE=3"}, SIGTERM, 143, opening},
        {"quick --partition 0, in the scan: Ctrl-C at a failing record", {"quick", "--partition", "0"},
         {dead + "24", "QV_FAILING_INTERRUPT_AT=1"}, SIGINT, 130, quickStopped},
        {"deep, in the scan: TERM at a failing read", {"deep"}, {dead + "40", "QV_FAILING_INTERRUPT_AT=2"}, SIGTERM,
         143, scanStopped},
        {"deep, in the scan: Ctrl-C in a pause", {"deep"}, {dead + "40", "QV_FAILING_INTERRUPT_IN_PAUSE=1"}, SIGINT,
         130, scanStopped},
        {"quick --partition 0 --recover: Ctrl-C at the recovery's failing read",
         {"quick", "--partition", "0", "--recover", "OUT"}, {dead + "0", "FROM_OUT", "QV_FAILING_INTERRUPT_AT=1"},
         SIGINT, 130, recoveryStopped},
        {"deep --recover: TERM in the recovery's pause", {"deep", "--recover", "OUT"},
         {dead + "0", "FROM_OUT", "QV_FAILING_INTERRUPT_IN_PAUSE=2"}, SIGTERM, 143, recoveryStopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        const fs::path out = dir.path() / "out";
        std::vector<std::string> argv = {c.args[0], disk.path.string()};
        for (auto it = c.args.begin() + 1; it != c.args.end(); ++it) argv.push_back(*it == "OUT" ? out.string() : *it);
        std::vector<std::string> env = {"QUARVELTON_ASK_AGAIN_MS=10000,10000",
                                        "QV_FAILING_SIGNAL=" + std::to_string(c.signal),
                                        "QV_FAILING_AFTER_STOP=" + (dir.path() / "after-stop").string()};
        for (const std::string& e : c.env) env.push_back(e == "FROM_OUT" ? "QV_FAILING_FROM_WHEN=" + out.string() : e);
        const qvtest::ToolRun run = RunSilent(argv, disk.path, dir.path(), env);
        EXPECT_EQ(run.exitCode, c.status) << run.out << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out << run.err;
        EXPECT_EQ(run.out.find("stopped answering"), std::string::npos) << run.out;
        const AfterStop after = ReadAfterStop(dir.path() / "after-stop");
        ASSERT_TRUE(after.seen) << "no interrupt came\n" << run.out << run.err;
        EXPECT_EQ(after.reads, 0) << "reads of the disk after the stop";
        EXPECT_LE(after.sleeps, after.threads) << "a thread slept more than once after the stop";
        EXPECT_LE(after.longestMs, kStepMs) << "a pause begun or gone on after the stop";
    }
}

TEST(QvscanSilentDisk, CtrlCWhileTheRecoveryWaitsOnASilentDiskStopsIt) {
    // The disk dies as the recovery starts and stays silent; the pauses
    // before it is asked again end in a long one, and Ctrl-C comes with a
    // failing read while it is asked again: the recovery was stopped.
    const qvtest::MadeImage& disk = NtfsDisk();
    if (!disk.Ok()) GTEST_SKIP() << disk.skipReason;
    qvtest::TempDir dir;
    const fs::path out = dir.path() / "out";
    const qvtest::ToolRun run =
        RunSilent({"quick", disk.path.string(), "--partition", "0", "--recover", out.string()}, disk.path, dir.path(),
                  {"QV_FAILING_DIES_AT_READ=0", "QV_FAILING_FROM_WHEN=" + out.string(),
                   "QUARVELTON_ASK_AGAIN_MS=0,0,0,3600000", "QV_FAILING_INTERRUPT_AT=" +
                   std::to_string(CDiskDevice::kFailuresBeforeCheck + 1)});
    EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
    EXPECT_NE(run.out.find("\n# not written "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" files: the recovery was stopped\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("stopped answering"), std::string::npos) << run.out;
}

#endif

}  // namespace
