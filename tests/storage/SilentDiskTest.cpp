// A disk that stops answering (every read fails, wherever it asks, or the
// device goes away) is given up after a bounded number of failing reads and
// says so; a disk with damage that still reads between its areas (scattered
// sectors, a dead tail, a wide band with readable sectors after it) never is.
#include "storage/CDiskDevice.h"
#include "storage/DiskSilenceQuestion.h"
#include "storage/DamageMap.h"
#include "tests/storage/FakeDisk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <vector>

namespace {

using storage_test::HoldsUnits;

constexpr std::int64_t kSectors = 1 << 20;  // 512 MiB
constexpr std::int64_t kBlock = 8192;      // a deep scan's 4 MiB request

struct Disk : storage_test::FakeDiskDevice {
    explicit Disk(const std::set<std::int64_t>& bad) : FakeDiskDevice(kSectors, bad) {}
    // Reads the disk as a scan does, block by block from `from`; the block
    // before which `beforeBlock` (when given) is called with its first sector.
    void Scan(std::int64_t from, const std::function<void(std::int64_t)>& beforeBlock = {}) {
        std::vector<std::uint8_t> buf(kBlock * 512);
        for (std::int64_t s = from; s < kSectors; s += kBlock) {
            if (beforeBlock) beforeBlock(s);
            device->ReadSectors(buf.data(), s, std::min(kBlock, kSectors - s));
        }
    }
    std::size_t FailedReads() const { return state->FailedReads() + state->deadReads; }
};

std::set<std::int64_t> Range(std::int64_t first, std::int64_t end) {
    std::set<std::int64_t> out;
    for (std::int64_t s = first; s < end; ++s) out.insert(s);
    return out;
}

TEST(SilentDisk, ADiskThatStopsAnsweringIsGivenUpWithinABoundOfFailingReads) {
    // Dies at the scan's block holding `diesAt`, or before a file is read.
    struct Case {
        const char* name;
        int error;       // of every read once it died
        bool openFails;  // and a reopen finds no device
        bool scan;       // it dies during the scan; else while files are read after it
    };
    const Case cases[] = {
        {"medium errors everywhere, during a scan", EIO, false, true},
        {"medium errors everywhere, while files are read", EIO, false, false},
        {"the device answers it is not there, during a scan", ENODEV, false, true},
        {"the device is gone and does not open again, while files are read", ENXIO, true, false},
    };
    constexpr std::int64_t kDiesAt = 300000;
    // The failing reads that find it out, the question of two sectors that
    // read before included, and asked again after each pause; a device that
    // answers it is not there is reopened and tried again up to three times a
    // read.
    const std::size_t kBound =
        CDiskDevice::kFailuresBeforeCheck + 2 + 2 * CDiskDevice::DefaultAskAgainPauses().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk({});
        const auto die = [&] {
            disk.state->deadError = c.error;
            disk.state->openFails = c.openFails;
        };
        if (c.scan) {
            disk.Scan(0, [&](std::int64_t s) {
                if (s >= kDiesAt && disk.state->deadError == 0) die();
            });
        } else {
            disk.Scan(0);
            EXPECT_FALSE(disk.device->GetDamageMap()->GetReadDamage().stoppedAnswering);
            die();
            // Files being recovered: 1 MiB at a time, here and there.
            std::vector<std::uint8_t> buf(2048 * 512);
            for (std::int64_t s = 5000; s < kSectors; s += 40000) {
                SectorSpans unread;
                disk.device->ReadSectorsMarked(buf.data(), s, 2048, &unread, StepOverUse::kWanted);
            }
        }
        EXPECT_TRUE(disk.device->GetDamageMap()->GetReadDamage().stoppedAnswering);
        EXPECT_LE(disk.FailedReads(), c.error == EIO ? kBound : 3 * kBound);
        // It is read no more, however it is asked.
        const std::size_t reads = disk.state->reads.size();
        std::vector<std::uint8_t> buf(64 * 512, 0xEE);
        SectorSpans unread;
        EXPECT_EQ(disk.device->ReadSectorsStrict(buf.data(), 100, 8), 0);
        disk.device->ReadSectorsMarked(buf.data(), 200, 64, &unread, StepOverUse::kWanted);
        EXPECT_EQ(disk.state->reads.size(), reads);
        EXPECT_EQ(buf[0], 0) << "nothing that did not read is handed out as read";
    }
}

TEST(SilentDisk, ADeadDiskIsHeardToStopAnsweringThoughWhatReadBeforeIsInMemory) {
    // The sectors the disk is asked for, whether it still answers, read
    // before, so the system holds them: the question goes to the drive, and
    // a disk dead there is not taken for one with bad sectors.
    Disk disk({});
    disk.state->keepsWhatReads = true;
    std::vector<std::uint8_t> buf(kBlock * 512);
    for (std::int64_t s = 0; s < 8 * kBlock; s += kBlock) ASSERT_EQ(disk.device->ReadSectors(buf.data(), s, kBlock), 1);
    ASSERT_TRUE(disk.state->InMemory(0, 512));
    disk.state->deadError = EIO;
    disk.Scan(8 * kBlock);
    const ReadDamage met = disk.device->GetDamageMap()->GetReadDamage();
    EXPECT_TRUE(met.stoppedAnswering);
    EXPECT_EQ(met.unreadableSectors, 0);
    EXPECT_EQ(met.skippedSectors, 0);
}

TEST(SilentDisk, AnOutageTheDiskComesBackFromLosesNoSectorAndForgetsItsMarks) {
    // Every read fails from the scan's block holding kDiesAt on (or from the
    // first file read after the scan), until `answersAgainAfter` reads and
    // opens have failed: a USB reset. A disk asked after each pause, the
    // question costs two reads (the latest and the first sector that read).
    struct Case {
        const char* name;
        int error;
        bool openFails;  // gone: a reopen finds no device during the outage
        bool scan;       // during the scan; else while files are read after it
        std::size_t answersAgainAfter;
    };
    constexpr std::size_t kNoticed = CDiskDevice::kFailuresBeforeCheck + 2;
    const std::size_t asks = CDiskDevice::DefaultAskAgainPauses().size();
    const std::size_t longest = kNoticed + 2 * asks - 1;
    // Gone: one read fails, the reopen then and one at each question.
    const std::size_t longestGone = 1 + asks;
    const Case cases[] = {
        {"back at the first question again, during a scan", EIO, false, true, kNoticed + 1},
        {"back at the last question, during a scan", EIO, false, true, longest},
        {"back at the last question, while files are read", EIO, false, false, longest},
        {"gone and opened again at the last question, during a scan", ENXIO, true, true, longestGone},
        {"gone and opened again at the last question, while files are read", ENODEV, true, false, longestGone},
    };
    constexpr std::int64_t kDiesAt = 300000;
    constexpr std::int64_t kBadBefore = 100000;  // failed while the disk answered
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk({kBadBefore});
        disk.state->answersAgainAfter = c.answersAgainAfter;
        const auto die = [&] {
            disk.state->deadError = c.error;
            disk.state->openFails = c.openFails;
        };
        std::vector<std::uint8_t> buf(kBlock * 512);
        // Whether [s, s + n) read whole and true, unread listing none of it.
        const auto readsTrue = [&](std::int64_t s, std::int64_t n, StepOverUse use) {
            SectorSpans unread;
            const int ok = disk.device->ReadSectorsMarked(buf.data(), s, n, &unread, use);
            const bool holdsBad = s <= kBadBefore && kBadBefore < s + n;
            return ok == 1 && (holdsBad || (unread.empty() && HoldsUnits(buf.data(), static_cast<std::uint64_t>(s),
                                                                          static_cast<std::uint64_t>(n))));
        };
        for (std::int64_t s = 0; s < kSectors; s += kBlock) {
            if (c.scan && s >= kDiesAt && disk.state->deadError == 0 && disk.state->deadReads == 0) die();
            EXPECT_TRUE(readsTrue(s, kBlock, StepOverUse::kPass)) << "block at " << s;
        }
        if (!c.scan) {
            die();
            for (std::int64_t s = 5000; s + 2048 < kSectors; s += 40000)
                EXPECT_TRUE(readsTrue(s, 2048, StepOverUse::kWanted)) << "file at " << s;
        }
        EXPECT_GE(disk.state->deadReads + disk.state->failedOpens, c.answersAgainAfter) << "the outage happened";
        EXPECT_FALSE(disk.device->GetDamageMap()->GetReadDamage().stoppedAnswering);
        // The bad sector met while the disk answered is still known; nothing
        // of the outage is.
        const SectorSpans known = disk.device->GetKnownUnreadSectors();
        ASSERT_FALSE(known.empty());
        for (const SectorSpan& span : known) EXPECT_LT(span.end, kDiesAt) << span.first << ".." << span.end;
        EXPECT_TRUE(std::any_of(known.begin(), known.end(),
                                [&](const SectorSpan& span) { return span.first <= kBadBefore && kBadBefore < span.end; }));
    }
}

// A scan's first request may be all it reads before it decides (a quick
// scan's boot sector, a partition table): a disk silent from that read on is
// asked again by that request, not by a second one the scan never makes, and
// once it answers the request holds the disk's bytes; nothing of the outage
// is kept as damage.
TEST(SilentDisk, TheFirstRequestOfADiskSilentFromItsFirstReadAsksItAgain) {
    struct Case {
        const char* name;
        std::int64_t first, count;
        bool strict;
    };
    const Case cases[] = {
        {"one sector, a boot sector as a quick scan reads it", 0, 1, false},
        {"a partition table and what follows it", 0, 34, false},
        {"one sector that must read, a table's header", 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk({});
        // Silent from the next read on, back when opened again after the
        // second pause.
        disk.state->deadError = EIO;
        disk.state->answersAgainAtOpen = disk.state->opens + 2;
        std::vector<std::uint8_t> buf(static_cast<std::size_t>(c.count) * 512);
        const int ok = c.strict ? disk.device->ReadSectorsStrict(buf.data(), c.first, c.count)
                                : disk.device->ReadSectors(buf.data(), c.first, c.count);
        EXPECT_GT(disk.state->deadReads, 0u) << "the disk was silent";
        EXPECT_EQ(ok, 1);
        EXPECT_TRUE(HoldsUnits(buf.data(), static_cast<std::uint64_t>(c.first), static_cast<std::uint64_t>(c.count)))
            << "the request holds the disk's bytes";
        const ReadDamage damage = disk.device->GetDamageMap()->GetReadDamage();
        EXPECT_FALSE(damage.stoppedAnswering);
        EXPECT_EQ(damage.outagesOutlasted, 1);
        EXPECT_TRUE(disk.device->GetKnownUnreadSectors().empty()) << "the outage left no mark";
    }
}

// Reads that failed only because the disk was silent are not tries of the
// sectors they asked for: once the disk answers again, a file's dead spots
// get the tries and the budget of failing reads they get on a disk that
// never fell silent, and a silence does not make the disk one with
// marginal sectors (whose spots get more tries).
TEST(SilentDisk, AnOutageSpendsNoTriesOfDeadSectorsAndMakesNoDiskMarginal) {
    // A marginal sector (its read alone fails once, then reads) read first
    // by a file makes the disk marginal: each lone dead sector after it is
    // tried more than three times, the tries past three paid from the
    // budget, which runs out before the last. A scan read the boot sector
    // before.
    constexpr std::int64_t kMarginal = 3000;
    constexpr int kDead = 20;
    const auto deadAt = [](int i) { return 20000 + std::int64_t{i} * 10000; };
    std::set<std::int64_t> dead;
    for (int i = 0; i < kDead; ++i) dead.insert(deadAt(i));
    enum class Silence { kNone, kAtTheBootSector, kAtTheFirstPaidTryOfTheThirdDeadSector };
    // The reads that failed on the dead sectors, not on a silent disk.
    const auto readDisk = [&](Silence silence) -> std::size_t {
        Disk disk(dead);
        disk.state->marginalSectors = {kMarginal};
        std::size_t deadFailures = 0, thirdAlone = 0;
        disk.state->onFailedRead = [&] {
            ++deadFailures;
            // Its three free tries failed: silent from the next read on.
            const auto& read = disk.state->reads.back();
            if (silence == Silence::kAtTheFirstPaidTryOfTheThirdDeadSector &&
                read.offset == static_cast<std::uint64_t>(deadAt(2)) * 512 && read.bytes == 512 && ++thirdAlone == 3) {
                disk.state->silentFromRead = disk.state->reads.size();
                disk.state->silentForOpens = 2;
            }
        };
        if (silence == Silence::kAtTheBootSector) {
            disk.state->silentFromRead = 0;
            disk.state->silentForOpens = 2;
        }
        std::vector<std::uint8_t> buf(600 * 512);
        EXPECT_EQ(disk.device->ReadSectors(buf.data(), 0, 1), 1);
        EXPECT_TRUE(HoldsUnits(buf.data(), 0, 1)) << "the boot sector";
        std::vector<std::int64_t> files = {kMarginal - 300};
        for (int i = 0; i < kDead; ++i) files.push_back(deadAt(i) - 300);
        for (const std::int64_t first : files) {
            SectorSpans unread;
            EXPECT_EQ(disk.device->ReadSectorsMarked(buf.data(), first, 600, &unread, StepOverUse::kWanted), 1);
            for (std::int64_t s = first; s < first + 600; ++s) {
                if (dead.count(s)) continue;
                EXPECT_FALSE(std::any_of(unread.begin(), unread.end(),
                                         [&](const SectorSpan& span) { return span.first <= s && s < span.end; }))
                    << "sector " << s << " of the file at " << first;
                EXPECT_TRUE(HoldsUnits(buf.data() + (s - first) * 512, static_cast<std::uint64_t>(s), 1)) << s;
            }
        }
        const ReadDamage damage = disk.device->GetDamageMap()->GetReadDamage();
        EXPECT_FALSE(damage.stoppedAnswering);
        EXPECT_EQ(damage.outagesOutlasted, silence == Silence::kNone ? 0 : 1);
        if (silence != Silence::kNone) {
            EXPECT_GT(disk.state->deadReads, 0u) << "the disk was silent";
        }
        return deadFailures;
    };
    const std::size_t answering = readDisk(Silence::kNone);
    EXPECT_GT(answering, std::size_t{kDead} * 3) << "the budget paid tries past three";
    EXPECT_LT(answering, std::size_t{kDead} * 10) << "the budget ran out";
    EXPECT_EQ(readDisk(Silence::kAtTheBootSector), answering) << "silent at the scan's first read";
    // Silent as a dead sector's paid tries began: none of them is lost to
    // the silence. The disk cannot tell where in a run of failing reads it
    // fell silent, so the sector's two free tries before, in the same run,
    // are made again once it answers.
    const std::size_t pausedInTries = readDisk(Silence::kAtTheFirstPaidTryOfTheThirdDeadSector);
    EXPECT_GE(pausedInTries, answering) << "paid tries lost to the silence";
    EXPECT_LE(pausedInTries, answering + CDiskDevice::kTriesOfALoneSector - 1);
}

TEST(SilentDisk, AStopEndsThePausesBeforeASilentDiskIsAskedAgain) {
    Disk disk({});
    disk.device->SetAskAgainPauses({std::chrono::minutes(10)});
    // The stop comes once the disk was found silent, as it waits to ask again.
    const int key = disk.device->GetDamageMap()->AddStop(
        [&] { return disk.state->deadReads >= CDiskDevice::kFailuresBeforeCheck + 2; });
    std::vector<std::uint8_t> buf(kBlock * 512);
    ASSERT_EQ(disk.device->ReadSectors(buf.data(), 0, kBlock), 1);
    disk.state->deadError = EIO;
    const auto started = std::chrono::steady_clock::now();
    disk.device->ReadSectors(buf.data(), kBlock, kBlock);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1))
        << "a stop does not wait out the pause";
    // A stop is no answer of the disk: it is left for the next reader to ask.
    EXPECT_FALSE(disk.device->GetDamageMap()->GetReadDamage().stoppedAnswering);
    EXPECT_EQ(disk.state->deadReads, CDiskDevice::kFailuresBeforeCheck + 2) << "asked no more after the stop";
    disk.device->GetDamageMap()->RemoveStop(key);
}

// With someone in charge (the window's question), the pauses used up are
// not the end: the disk gets another round for each "again", and the read
// under way waits for the answer, then reads what the disk holds once it
// answers again; "no" gives it up as before.
TEST(SilentDisk, TheOneInChargeDecidesWhetherADiskIsAskedAgainOnceItsPausesAreUsedUp) {
    struct Case {
        const char* name;
        std::vector<bool> answers;  // to each question, in turn
        bool backAtLastQuestion;    // the disk answers again while the last one is asked
    };
    const Case cases[] = {
        {"given up at the first question", {false}, false},
        {"another round that finds it silent, then given up", {true, false}, false},
        {"back while asked, another round reads it", {true}, true},
        {"two rounds, back while asked the second time", {true, true}, true},
    };
    const std::size_t asks = CDiskDevice::DefaultAskAgainPauses().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk({});
        std::size_t asked = 0, readsWhenAsked = 0;
        disk_silence::QuestionScope scope([&] {
            const bool again = c.answers[asked++];
            readsWhenAsked = disk.state->reads.size();
            if (asked == c.answers.size() && c.backAtLastQuestion) disk.state->deadError = 0;
            return again;
        });
        std::vector<std::uint8_t> buf(kBlock * 512);
        ASSERT_EQ(disk.device->ReadSectors(buf.data(), 0, kBlock), 1);
        disk.state->deadError = EIO;
        SectorSpans unread;
        const int ok = disk.device->ReadSectorsMarked(buf.data(), kBlock, kBlock, &unread, StepOverUse::kPass);
        EXPECT_EQ(asked, c.answers.size());
        EXPECT_EQ(disk.device->GetDamageMap()->GetReadDamage().stoppedAnswering, !c.backAtLastQuestion);
        if (c.backAtLastQuestion) {
            EXPECT_EQ(ok, 1);
            EXPECT_TRUE(unread.empty());
            EXPECT_TRUE(HoldsUnits(buf.data(), kBlock, kBlock)) << "the request under way read whole";
        } else {
            // Each round asks the disk once after each pause (two sectors).
            EXPECT_EQ(disk.state->deadReads,
                      CDiskDevice::kFailuresBeforeCheck + 2 + 2 * asks * c.answers.size());
            EXPECT_EQ(disk.state->reads.size(), readsWhenAsked) << "nothing read after the last answer";
        }
    }
    // Nobody in charge: given up once the pauses are used up, as before.
    Disk disk({});
    std::vector<std::uint8_t> buf(kBlock * 512);
    ASSERT_EQ(disk.device->ReadSectors(buf.data(), 0, kBlock), 1);
    disk.state->deadError = EIO;
    disk.device->ReadSectors(buf.data(), kBlock, kBlock);
    EXPECT_TRUE(disk.device->GetDamageMap()->GetReadDamage().stoppedAnswering);
    EXPECT_EQ(disk.state->deadReads, CDiskDevice::kFailuresBeforeCheck + 2 + 2 * asks);
}

TEST(SilentDisk, DamageThatStillReadsBetweenItsAreasIsNeverTakenForASilentDisk) {
    std::set<std::int64_t> scattered;
    std::mt19937 random(11);
    while (scattered.size() < 100) scattered.insert(2000 + static_cast<std::int64_t>(random() % (kSectors - 4000)));
    struct Case {
        const char* name;
        std::set<std::int64_t> bad;
        std::int64_t readableAfter;  // a sector past the damage that must still read; -1: none
    };
    const Case cases[] = {
        {"100 scattered bad sectors", scattered, kSectors - 10},
        {"the last 43 % dead", Range(kSectors * 57 / 100, kSectors), -1},
        {"a 50 MiB band in the middle", Range(400000, 400000 + 102400), 400000 + 102400 + 5000},
        {"two 50 MiB bands", [] {
             auto a = Range(200000, 302400);
             const auto b = Range(600000, 702400);
             a.insert(b.begin(), b.end());
             return a;
         }(), 702400 + 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk(c.bad);
        disk.Scan(0);
        EXPECT_FALSE(disk.device->GetDamageMap()->GetReadDamage().stoppedAnswering);
        // A file over the damage is read as the writer reads it.
        std::vector<std::uint8_t> buf(2048 * 512);
        const std::int64_t fileAt = *c.bad.begin() - 100;
        SectorSpans unread;
        for (std::int64_t s = fileAt; s < std::min(kSectors, fileAt + 40000); s += 2048)
            disk.device->ReadSectorsMarked(buf.data(), s, std::min<std::int64_t>(2048, kSectors - s), &unread,
                                           StepOverUse::kWanted);
        EXPECT_FALSE(disk.device->GetDamageMap()->GetReadDamage().stoppedAnswering);
        if (c.readableAfter >= 0) {
            ASSERT_EQ(disk.device->ReadSectorsStrict(buf.data(), c.readableAfter, 1), 1);
            EXPECT_TRUE(HoldsUnits(buf.data(), c.readableAfter, 1));
        }
    }
}

}  // namespace
