// A dying disk read as a scan and then the writer read it: the disk keeps
// what it learned across requests, so a damaged area costs few failing reads
// whatever its size, readable sectors are not lost, the figures of what was
// met count each sector once, and a reopen never mixes another sector into a
// request.
#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "tests/storage/FakeDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <vector>

namespace {

using storage_test::HoldsUnits;

constexpr std::int64_t kSectors = 200000;

struct Disk : storage_test::FakeDiskDevice {
    explicit Disk(const std::set<std::int64_t>& bad) : FakeDiskDevice(kSectors, bad) {}
    std::size_t FailedReads() const { return state->FailedReads(); }
};

// Runs of adjacent sectors in a set.
std::int64_t Runs(const std::set<std::int64_t>& sectors) {
    std::int64_t runs = 0, last = -2;
    for (const std::int64_t s : sectors) {
        if (s != last + 1) ++runs;
        last = s;
    }
    return runs;
}

std::set<std::int64_t> Range(std::int64_t first, std::int64_t end) {
    std::set<std::int64_t> out;
    for (std::int64_t s = first; s < end; ++s) out.insert(s);
    return out;
}

std::set<std::int64_t> operator+(std::set<std::int64_t> a, const std::set<std::int64_t>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

std::set<std::int64_t> Scattered(int n) {
    std::mt19937 random(7);
    std::set<std::int64_t> out;
    while (static_cast<int>(out.size()) < n) out.insert(1000 + static_cast<std::int64_t>(random() % 198) * 1000 + random() % 900);
    return out;
}

TEST(DyingDisk, DamagedAreasCostFewFailingReadsAndNoReadableSectorIsLost) {
    struct Case {
        const char* name;
        std::set<std::int64_t> bad;
        std::int64_t scanRequest;  // sectors per request of a scan over the whole disk; 0: no scan
        std::vector<SectorSpan> wanted;  // then read as files being recovered, 2,048 sectors at a time
        std::size_t maxScanFailedReads;
        std::size_t maxFailedReads;  // scan and files together
        // A failing read delivers nothing (a drive fails a request whole),
        // so a piece of a long read that fails does not say which of its
        // sectors failed.
        bool failsWhole = false;
    };
    const std::set<std::int64_t> scattered = Scattered(100);
    std::vector<SectorSpan> aroundScattered;
    for (const std::int64_t s : scattered) aroundScattered.push_back({s - 300, s + 300});
    const Case cases[] = {
        {"dead tail", Range(120000, kSectors), 256, {{118000, 122500}}, 40, 24},
        {"dead tail, large requests", Range(120000, kSectors), 8192, {{110000, 130000}}, 40, 30},
        {"a run of 1,000 met by a scan", Range(50000, 51000), 256, {{49000, 52000}}, 30, 40},
        {"a run of 1,000 met only by the file", Range(50000, 51000), 0, {{49000, 52000}}, 0, 20},
        {"100 scattered sectors", scattered, 8192, aroundScattered, 400, 400},
        {"100 scattered sectors met only by their files", scattered, 0, aroundScattered, 0, 400},
        {"100 scattered sectors, each failing its whole read", scattered, 8192, aroundScattered, 470, 470, true},
        {"two areas of 3, 100 sectors apart, met only by the file", Range(50000, 50003) + Range(50103, 50106), 0,
         {{49000, 52000}}, 0, 20},
        {"dead tail met only by the files", Range(120000, kSectors), 0, {{118000, 122500}, {130000, 140000}}, 0, 64},
        // A file whose length runs on through the dead area: the requests
        // inside it meet no sector that read, so they cost no failing read.
        {"dead tail, a file running far into it", Range(120000, kSectors), 256, {{118000, 190000}}, 40, 20},
        // A second file inside what the first one's request tried from its
        // edges and gave up: its own edges lie inside that, and cost no
        // failing read (the scan's 12 and the first file's two edges).
        {"dead tail, a file inside what another file's request gave up", Range(120000, kSectors), 8192,
         {{118952, 121000}, {119500, 120300}}, 12, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk(c.bad);
        disk.state->failsWhole = c.failsWhole;
        std::vector<std::uint8_t> buf;
        if (c.scanRequest > 0) {
            buf.resize(static_cast<std::size_t>(c.scanRequest) * 512);
            for (std::int64_t s = 0; s < kSectors; s += c.scanRequest) {
                const std::int64_t n = std::min(c.scanRequest, kSectors - s);
                ASSERT_EQ(disk.device->ReadSectors(buf.data(), s, n), 1) << s;
                // Whatever the scan could not read is zeros; what it read is right.
                for (std::int64_t i = 0; i < n; ++i) {
                    const std::uint8_t* at = buf.data() + i * 512;
                    if (!HoldsUnits(at, s + i, 1)) {
                        ASSERT_TRUE(std::all_of(at, at + 512, [](std::uint8_t b) { return b == 0; })) << s + i;
                    }
                }
            }
        }
        const std::size_t scanFailed = disk.FailedReads();
        EXPECT_LE(scanFailed, c.maxScanFailedReads);

        // The figures: each sector once, a run one area, never more than is bad.
        const ReadDamage damage = disk.device->GetDamageMap()->GetReadDamage();
        EXPECT_LE(damage.unreadableSectors + damage.skippedSectors, static_cast<std::int64_t>(c.bad.size()));
        if (c.scanRequest > 0) {
            EXPECT_EQ(damage.unreadableAreas, Runs(c.bad));
        }

        // The files: every readable sector whole, exactly the bad ones unread.
        for (const SectorSpan& file : c.wanted) {
            for (std::int64_t s = file.first; s < file.end; s += 2048) {
                const std::int64_t n = std::min<std::int64_t>(2048, file.end - s);
                buf.assign(static_cast<std::size_t>(n) * 512, 0xEE);
                SectorSpans unread;
                ASSERT_EQ(disk.device->ReadSectorsMarked(buf.data(), s, n, &unread, StepOverUse::kWanted), 1);
                std::set<std::int64_t> listed;
                for (const SectorSpan& span : unread)
                    for (std::int64_t u = span.first; u < span.end; ++u) listed.insert(u);
                for (std::int64_t i = 0; i < n; ++i) {
                    const bool bad = c.bad.count(s + i) != 0;
                    ASSERT_EQ(listed.count(s + i) != 0, bad) << "sector " << s + i;
                    if (!bad) {
                        ASSERT_TRUE(HoldsUnits(buf.data() + i * 512, s + i, 1)) << "readable sector " << s + i << " lost";
                    }
                }
            }
        }
        EXPECT_LE(disk.FailedReads(), c.maxFailedReads) << "scan " << scanFailed;
        const ReadDamage after = disk.device->GetDamageMap()->GetReadDamage();
        EXPECT_LE(after.unreadableSectors + after.skippedSectors, static_cast<std::int64_t>(c.bad.size()));
    }
}

TEST(DyingDisk, AScanLeavesUnreadNoReadableSectorPastASecondDeadSpotOrBetweenDenseDamage) {
    // A scan over the whole disk in 4 MiB requests, as the deep scan's
    // read-ahead reads it: what the disk's map then holds unread (bad or
    // stepped over) and is not damage is readable data the scan never got.
    // A dead spot after a band must end only itself, and damage that comes
    // in many short spots must be read around, within a bound of failing
    // reads.
    constexpr std::int64_t kMiB = 2048;  // sectors
    struct Case {
        const char* name;
        std::set<std::int64_t> bad;
        std::int64_t maxReadableUnread;  // sectors
        std::size_t maxFailedReads;
    };
    const std::int64_t bandEnd = 20000 + 50 * kMiB;
    std::set<std::int64_t> densePairs;
    for (std::int64_t s = 40000; s < 40000 + 8 * kMiB; s += 64) densePairs.insert({s, s + 1});
    const Case cases[] = {
        {"a 50 MiB band and one dead sector 3.7 MiB after it", Range(20000, bandEnd) + std::set<std::int64_t>{bandEnd + 7578},
         kMiB / 10, 40},
        {"a 50 MiB band and one dead sector 8.8 MiB after it", Range(20000, bandEnd) + std::set<std::int64_t>{bandEnd + 18022},
         kMiB / 10, 40},
        {"a 2 MiB area and one dead sector 0.9 MiB after it",
         Range(60000, 60000 + 2 * kMiB) + std::set<std::int64_t>{60000 + 2 * kMiB + 1843}, kMiB / 10, 40},
        {"two dead sectors every 64 sectors over 8 MiB", densePairs, kMiB, 1000},
        {"a 50 MiB band alone", Range(20000, bandEnd), kMiB / 10, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk(c.bad);
        constexpr std::int64_t kRequest = 8192;
        std::vector<std::uint8_t> buf(static_cast<std::size_t>(kRequest) * 512);
        for (std::int64_t s = 0; s < kSectors; s += kRequest)
            ASSERT_EQ(disk.device->ReadSectors(buf.data(), s, std::min(kRequest, kSectors - s)), 1) << s;
        std::int64_t readableUnread = 0;
        for (const SectorSpan& span : disk.device->GetKnownUnreadSectors())
            for (std::int64_t u = span.first; u < span.end; ++u) readableUnread += c.bad.count(u) == 0;
        EXPECT_LE(readableUnread, c.maxReadableUnread);
        EXPECT_LE(disk.FailedReads(), c.maxFailedReads);
        // Only sectors that are bad are ever said to be.
        for (const BadSectorRange& range : disk.device->GetBadRanges())
            for (std::int64_t u = range.first; u < range.end; ++u) ASSERT_EQ(c.bad.count(u), 1u) << u;
    }
}

TEST(DyingDisk, AMarginalSectorIsTriedOnceMoreBeforeItIsWrittenAsZeros) {
    // Sectors that fail and read in turn: a file being recovered tries each
    // that failed once more, whether the scan met it first or the file did,
    // so each is delivered and none is listed unread; the scan itself tries
    // none of them twice.
    const std::set<std::int64_t> marginal = Scattered(100);
    for (const bool scan : {true, false}) {
        SCOPED_TRACE(scan ? "met by a scan first" : "met only by the files");
        Disk disk({});
        disk.state->marginalSectors = marginal;
        std::vector<std::uint8_t> buf(8192 * 512);
        if (scan) {
            for (std::int64_t s = 0; s < kSectors; s += 8192)
                ASSERT_EQ(disk.device->ReadSectors(buf.data(), s, std::min<std::int64_t>(8192, kSectors - s)), 1);
            for (const std::int64_t s : marginal) EXPECT_EQ(disk.state->aloneReads[s], 1) << s;
        }
        for (const std::int64_t m : marginal) {
            const std::int64_t first = m - 300, n = 600;
            std::fill(buf.begin(), buf.end(), 0xEE);
            SectorSpans unread;
            ASSERT_EQ(disk.device->ReadSectorsMarked(buf.data(), first, n, &unread, StepOverUse::kWanted), 1);
            EXPECT_TRUE(unread.empty()) << "sector " << unread.front().first << " given up";
            for (std::int64_t i = 0; i < n; ++i)
                ASSERT_TRUE(HoldsUnits(buf.data() + i * 512, first + i, 1)) << "sector " << first + i;
        }
    }
}

// Runs of `length` sectors from the first of each of `n` scattered spots.
std::set<std::int64_t> RunsAt(int n, std::int64_t length) {
    std::set<std::int64_t> out;
    for (const std::int64_t s : Scattered(n))
        for (std::int64_t i = 0; i < length; ++i) out.insert(s + i);
    return out;
}

TEST(DyingDisk, ASpotThatFailedIsTriedAgainForAFileAndMoreOnAMarginalDisk) {
    // Marginal sectors, lone or in short runs, met by a scan first or only
    // by the files: a file being recovered tries a sector that failed alone
    // up to three times in all before it writes zeros, a short run likewise
    // (once whole, then each sector alone), so a sector that fails twice in
    // a row and then reads is delivered; once sectors whose read failed
    // read on a later try (the disk has marginal sectors), a spot gets more
    // tries, so where each read fails at random with probability 1/2 (a
    // seeded source) 99 in 100 of the sectors that ever read are delivered.
    // A disk whose only marginal sectors are one short run shows it marginal
    // only through the run: a sector of it that fails and then reads, or
    // one that read before (for the scan) and fails now; taken over many
    // such disks (each its own place and draws, the scan reading the 1 MiB
    // that holds the run), 99 in 100 are delivered too.
    struct Case {
        const char* name;
        bool scan;
        int aloneFailures;  // 0: each read fails with probability 1/2
        std::set<std::int64_t> marginal;
        std::size_t atLeastDelivered;
        std::size_t percentOfEverRead;
        int disks = 1;  // more: the marginal sectors 37 sectors further on each
    };
    const Case cases[] = {
        {"lone, failing twice, then reading, met by a scan first", true, 2, Scattered(100), 100, 100},
        {"lone, failing twice, then reading, met only by the files", false, 2, Scattered(100), 100, 100},
        {"lone, failing at random, met by a scan first", true, 0, Scattered(100), 95, 99},
        {"lone, failing at random, met only by the files", false, 0, Scattered(100), 95, 99},
        {"one run of 4 alone on the disk, failing once alone, met only by its file", false, 1, RunsAt(1, 4), 4, 100},
        {"one run of 4 alone on the disk, failing at random, met only by its file", false, 0, RunsAt(1, 4), 4, 100},
        {"runs of 4, failing at random, met by a scan first", true, 0, RunsAt(25, 4), 95, 99},
        {"runs of 4, failing at random, met only by the files", false, 0, RunsAt(25, 4), 95, 99},
        {"one run of 2 alone on each of 100 disks, failing at random, met by a scan first", true, 0, Range(50000, 50002),
         196, 99, 100},
        {"one run of 5 alone on each of 100 disks, failing at random, met by a scan first", true, 0, Range(50000, 50005),
         490, 99, 100},
    };
    for (const Case& c : cases) {
        std::size_t delivered = 0, everRead = 0, failedReads = 0;
        for (int d = 0; d < c.disks; ++d) {
            SCOPED_TRACE(testing::Message() << c.name << ", disk " << d);
            const std::int64_t shift = c.disks > 1 ? 37 * (d + 1) : 0;
            std::set<std::int64_t> marginal;
            for (const std::int64_t m : c.marginal) marginal.insert(m + shift);
            Disk disk({});
            disk.state->marginalSectors = marginal;
            disk.state->marginalAloneFailures = c.aloneFailures;
            if (c.aloneFailures == 0) disk.state->marginalChance.emplace(c.disks > 1 ? d + 1 : 86);
            std::vector<std::uint8_t> buf(8192 * 512);
            const std::int64_t block = c.disks > 1 ? 2048 : 8192;
            for (std::int64_t s = 0; c.scan && s < kSectors; s += block) {
                if (c.disks > 1 && (*marginal.begin() < s || *marginal.begin() >= s + block)) continue;
                ASSERT_EQ(disk.device->ReadSectors(buf.data(), s, std::min<std::int64_t>(block, kSectors - s)), 1);
            }
            std::set<std::int64_t> right;
            for (const std::int64_t m : marginal) {
                if (marginal.count(m - 1)) continue;  // a run is read around its first sector
                const std::int64_t first = m - 300, n = 600;
                std::fill(buf.begin(), buf.end(), 0xEE);
                SectorSpans unread;
                ASSERT_EQ(disk.device->ReadSectorsMarked(buf.data(), first, n, &unread, StepOverUse::kWanted), 1);
                for (std::int64_t i = 0; i < n; ++i) {
                    const bool listed = std::any_of(unread.begin(), unread.end(), [&](const SectorSpan& span) {
                        return span.first <= first + i && first + i < span.end;
                    });
                    // A sector is delivered right or listed unread, never wrong.
                    if (!listed) {
                        ASSERT_TRUE(HoldsUnits(buf.data() + i * 512, first + i, 1)) << "sector " << first + i;
                    }
                    if (marginal.count(first + i) && !listed) right.insert(first + i);
                }
            }
            delivered += right.size();
            everRead += disk.state->marginalEverRead.size();
            failedReads += disk.FailedReads();
        }
        SCOPED_TRACE(c.name);
        // Of those that ever read, all (failing twice, then reading) or at
        // least 99 in 100 (each read failing at random) are delivered.
        EXPECT_GE(delivered * 100, everRead * c.percentOfEverRead) << delivered << " of the " << everRead << " that ever read";
        EXPECT_GE(delivered, c.atLeastDelivered);
        // The tries stay within a few failing reads a sector.
        EXPECT_LE(failedReads, c.marginal.size() * static_cast<std::size_t>(c.disks) * 8);
    }
}

TEST(DyingDisk, ARecordsReadCostsFewFailingReadsPerAreaAndLeavesOnlyWhatItMetInTheMap) {
    // The file system's own records (a FAT copy, $MFT records, a folder's
    // clusters) read through the map: every sector that reads is read,
    // exactly the bad ones are listed, a damaged area costs a few failing
    // reads, and the map learns nothing past the request (the figures count
    // the sectors met, not a span stepped over beyond them).
    struct Case {
        const char* name;
        std::set<std::int64_t> bad;
        std::vector<SectorSpan> requests;
        std::size_t maxFailedReads;
    };
    std::set<std::int64_t> twoAreas = Range(10500, 12500);
    for (const std::int64_t s : Range(15000, 17000)) twoAreas.insert(s);
    const Case cases[] = {
        {"a FAT copy with 2,000 dead sectors", Range(10500, 12500), {{10000, 14600}}, 25},
        {"two copies, each with 2,000 dead sectors", twoAreas, {{10000, 14600}, {14600, 19200}}, 50},
        {"a dead cluster of 4 sectors", Range(30000, 30004), {{30000, 30004}}, 8},
        {"4 dead sectors in a cluster of 8", Range(30002, 30006), {{30000, 30008}}, 10},
        {"a dead area at a request's end", Range(40100, 40128), {{40000, 40128}, {40128, 40256}}, 16},
        {"64 dead records read in batches of 128 sectors", Range(50064, 50192), {{50000, 50128}, {50128, 50256}, {50256, 50384}}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk(c.bad);
        std::set<std::int64_t> listed;
        for (const SectorSpan& request : c.requests) {
            const std::int64_t n = request.end - request.first;
            std::vector<std::uint8_t> buf(static_cast<std::size_t>(n) * 512, 0xEE);
            SectorSpans unread;
            ASSERT_EQ(disk.device->ReadSectorsMarked(buf.data(), request.first, n, &unread, StepOverUse::kRecords), 1);
            for (const SectorSpan& span : unread) {
                EXPECT_GE(span.first, request.first);
                EXPECT_LE(span.end, request.end);
                for (std::int64_t u = span.first; u < span.end; ++u) listed.insert(u);
            }
            for (std::int64_t i = 0; i < n; ++i)
                if (!c.bad.count(request.first + i)) {
                    ASSERT_TRUE(HoldsUnits(buf.data() + i * 512, request.first + i, 1)) << "sector " << request.first + i;
                }
        }
        EXPECT_EQ(listed, c.bad);
        EXPECT_LE(disk.FailedReads(), c.maxFailedReads);
        const ReadDamage damage = disk.device->GetDamageMap()->GetReadDamage();
        EXPECT_EQ(damage.unreadableSectors + damage.skippedSectors, static_cast<std::int64_t>(c.bad.size()));
        EXPECT_EQ(damage.unreadableAreas, Runs(c.bad));
    }
}

TEST(DyingDisk, AReopenInTheMiddleOfAPieceByPieceReadLeavesOnlyTheRequestsOwnSectors) {
    // The request fails whole (a bad sector inside), is read again in pieces,
    // and one of those reads finds the medium "not ready": the disk is
    // reopened and the piece read again.
    struct Case {
        std::int64_t first, count, bad;
        std::size_t notReadyAt;  // index of the read that answers "not ready"
    };
    const Case cases[] = {{1000, 64, 1040, 2}, {1000, 64, 1040, 3}, {3000, 512, 3300, 3}, {3000, 8, 3003, 1}};
    for (const auto& c : cases) {
        for (const bool marked : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.first << "+" << c.count << " not ready at read " << c.notReadyAt
                                            << (marked ? ", marked read" : ", plain read"));
            Disk disk({c.bad});
            disk.state->notReadyAtRead = c.notReadyAt;
            const int opens = disk.state->opens;
            std::vector<std::uint8_t> buf(static_cast<std::size_t>(c.count) * 512, 0xEE);
            SectorSpans unread;
            ASSERT_EQ(marked ? disk.device->ReadSectorsMarked(buf.data(), c.first, c.count, &unread)
                             : disk.device->ReadSectors(buf.data(), c.first, c.count),
                      1);
            EXPECT_EQ(disk.state->opens - opens, 1) << "the not-ready answer reopens the disk";
            for (std::int64_t i = 0; i < c.count; ++i) {
                if (c.first + i == c.bad) continue;
                ASSERT_TRUE(HoldsUnits(buf.data() + i * 512, c.first + i, 1)) << "sector " << c.first + i;
            }
            if (marked) {
                EXPECT_EQ(unread, (SectorSpans{{c.bad, c.bad + 1}}));
            }
        }
    }
}

TEST(DyingDisk, AStopIsNotHeldUpByReadsOfTheDamageAndTeachesTheMapNothing) {
    // The stop comes while a failing read is under way (a slow drive would
    // spend seconds on it): after it the disk reads nothing more of the
    // damage, whatever its shape, and learns nothing from the pieces it no
    // longer reads (they are not damage). It comes at the request's first
    // failing read, or in the middle of narrowing a failed piece down.
    struct Case {
        const char* name;
        std::set<std::int64_t> bad;
    };
    std::set<std::int64_t> oneInEveryPiece;
    for (std::int64_t s = 1000; s < 1000 + 8192; s += 160) oneInEveryPiece.insert(s);
    const Case cases[] = {
        {"scattered sectors, one in every piece", oneInEveryPiece},
        {"a dead tail", Range(1000, kSectors)},
        {"a run of 1,000", Range(1500, 2500)},
    };
    for (const auto& c : cases) {
        for (const std::size_t stopAt : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE(testing::Message() << c.name << ", stop at failing read " << stopAt);
            Disk disk(c.bad);
            std::atomic<bool> stopped{false};
            std::size_t failedAtStop = 0;
            ReadDamage damageAtStop;
            const DamageStopScope stop(disk.device.get(), [&] { return stopped.load(); });
            disk.state->onFailedRead = [&] {
                if (stopAt == 0 || stopped.load() || disk.FailedReads() < stopAt) return;
                failedAtStop = disk.FailedReads();  // the one failing now is logged
                damageAtStop = disk.device->GetDamageMap()->GetReadDamage();
                stopped.store(true);
            };
            std::vector<std::uint8_t> buf(8192 * 512);
            ASSERT_EQ(disk.device->ReadSectors(buf.data(), 1000, 8192), 1);
            if (stopAt == 0) {
                EXPECT_GT(disk.FailedReads(), 3u) << "the case needs more than the one read to pass its damage";
                continue;
            }
            EXPECT_EQ(disk.FailedReads(), failedAtStop) << "failing reads after the stop";
            // At most the sector failing at the stop is learned as bad.
            const ReadDamage after = disk.device->GetDamageMap()->GetReadDamage();
            EXPECT_LE(after.unreadableSectors, damageAtStop.unreadableSectors + 1);
            EXPECT_LE(after.skippedSectors, damageAtStop.skippedSectors);
        }
    }
}

TEST(DyingDisk, AfterAStopNoReadOfDamageTheMapKnowsReachesTheMedium) {
    // What is read after a stop (the files found so far being built) costs
    // no failing read where the map already knows damage, however it asks.
    Disk disk(Range(1000, kSectors));
    std::vector<std::uint8_t> buf(8192 * 512);
    ASSERT_EQ(disk.device->ReadSectors(buf.data(), 1000, 8192), 1);  // the map learns the dead area
    const DamageStopScope stop(disk.device.get(), [] { return true; });
    struct Case {
        const char* how;
        std::int64_t first, count;
        int ok;
    };
    const Case cases[] = {
        {"strict", 1100, 8, 0}, {"plain", 5000, 64, 1}, {"marked", 900, 400, 1}, {"wanted", 1000, 8192, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        disk.state->reads.clear();
        SectorSpans unread;
        const std::string how = c.how;
        const int ok = how == "strict"  ? disk.device->ReadSectorsStrict(buf.data(), c.first, c.count)
                       : how == "plain" ? disk.device->ReadSectors(buf.data(), c.first, c.count)
                                        : disk.device->ReadSectorsMarked(buf.data(), c.first, c.count, &unread,
                                                                         how == "wanted" ? StepOverUse::kWanted
                                                                                         : StepOverUse::kPass);
        EXPECT_EQ(ok, c.ok);
        EXPECT_TRUE(disk.state->reads.empty()) << disk.state->reads.size() << " reads of the medium";
        if (how == "marked") {
            EXPECT_EQ(unread, (SectorSpans{{900, 1300}})) << "the request is given up whole";
        }
    }
}

}  // namespace
