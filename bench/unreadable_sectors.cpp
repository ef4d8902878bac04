// A failing drive on the deep road: a disk of files written raw (no file
// system): bitmaps, whose lengths their headers state, or also PDFs and
// photos, whose lengths are found by walking them; served through the program's own
// disk device by a block device whose reads of chosen sectors fail with EIO,
// as a failing drive's do. Each run scans the disk deeply, recovers every
// carved file and compares it with what was written.
//
// Arguments: the disk's size in MiB, the number of scattered unreadable
// sectors (each inside a file), the first sector of a dead area and the
// sector after it (every sector between fails; 0 and 0: none; an end of 0: up
// to the disk's end, a dead tail), the length of one run of unreadable
// sectors inside the largest file (0: none) and, when not 0, how many sectors
// after that run a second run as long begins (without a run, how many
// sectors after the dead area's end one more dead sector lies); then 1 for
// a disk of bitmaps, PDFs and photos, 0 for one of bitmaps alone; then how
// the dead area ends the scan: 0 it only fails, 1 the drive dies at its
// first failing read (a disk that stops answering), 2 a Ctrl-C lands on the
// 4th failing read of a slow drive (0.25 s a failing read); last, a pattern:
// 0 none, 1 two dead sectors every 64 over 8 MiB from sector 100,000, 2 the
// scattered sectors marginal (they fail and read in turn) instead of dead.
// Counters:
// - files: files written; whole: recovered byte for byte; onlyBadLost:
//   recovered with zeros exactly in their unreadable sectors and nothing else
//   lost; readableLostKiB: readable data written wrong or not at all;
//   wholeBeforeDead / filesBeforeDead: files that end before the dead area;
//   wholeAfterDead / filesAfterDead: files that start after it;
// - listed: files the scan listed; failedAfterStop: failing reads after
//   the Ctrl-C;
// - failedReads (all, and per damaged spot: scan and recovery apart), and
//   slowDriveSeconds: the failing reads at 0.25 s each, what a dying drive
//   that takes that long per failure would add.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/FailingDrive.h"
#include "carving/RegisterCarving.h"
#include "carving/RegisterFileSystems.h"
#include "engine/ScanSettings.h"
#include "engine/controller/CCompleteRecoveryController.h"

namespace {

namespace fs = std::filesystem;
using failingdrive::Bytes;
using failingdrive::kSector;

struct Disk : failingdrive::Medium {
    std::vector<std::pair<std::size_t, std::size_t>> files;  // offset, size
};

// A bitmap (its length in its header) of random pixels.
void PutBitmap(std::uint8_t* b, std::size_t size, std::mt19937& random) {
    for (std::size_t i = 54; i < size; ++i) b[i] = static_cast<std::uint8_t>(random());
    const auto put32 = [&](std::size_t off, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, 256);
    put32(22, static_cast<std::uint32_t>((size - 54) / 768));
    put32(26, 1 | (24u << 16));
    put32(34, static_cast<std::uint32_t>((size - 54) / 768 * 768));
}

// A PDF (its length found by walking to its end marker) of random letters.
void PutPdf(std::uint8_t* b, std::size_t size, std::mt19937& random) {
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>('a' + random() % 26);
    std::memcpy(b, "%PDF-1.4\n%", 10);
    std::memcpy(b + size - 7, "\n%%EOF\n", 7);
}

// A JFIF photo (its length found by walking to its end marker): a comment
// segment over bytes 24 to 79, a 2000 x 2000 frame, a start of scan, coded
// bytes that are never 00 or FF, the end marker.
void PutJpeg(std::uint8_t* b, std::size_t size, std::mt19937& random) {
    const std::uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
                                 0xFF, 0xFE, 0, 58};
    const std::uint8_t frame[] = {0xFF, 0xC0, 0, 17, 8, 0x07, 0xD0, 0x07, 0xD0, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1,
                                  0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3F, 0};
    std::memcpy(b, head, sizeof head);
    std::memset(b + sizeof head, ' ', 80 - sizeof head);
    std::memcpy(b + 80, frame, sizeof frame);
    for (std::size_t i = 80 + sizeof frame; i + 2 < size; ++i) b[i] = static_cast<std::uint8_t>(1 + random() % 254);
    b[size - 2] = 0xFF;
    b[size - 1] = 0xD9;
}

// Files of 100 KiB to 4 MiB, tagged "file<n>" at byte 54, with gaps of a few
// sectors, filling about nine tenths of the disk: bitmaps, or with `mixed`
// bitmaps, PDFs and photos in turn (the last two sized by walks, their last
// sector ending in zeros).
Disk MakeDisk(std::size_t mib, std::size_t badSectors, std::int64_t deadFrom, std::int64_t deadEnd, std::int64_t run,
              std::int64_t secondRunAfter, bool mixed, std::int64_t pattern) {
    Disk d;
    d.bytes.assign(mib << 20, 0);
    std::mt19937 random(12345);
    std::size_t at = 64 * kSector;
    for (unsigned n = 0;; ++n) {
        const unsigned kind = mixed ? n % 3 : 0;
        std::size_t size = 100 * 1024 + random() % (4u << 20);
        if (kind != 0) size = size / kSector * kSector + 300;
        if (at + size > d.bytes.size() * 9 / 10) break;
        std::uint8_t* b = d.bytes.data() + at;
        if (kind == 0) PutBitmap(b, size, random);
        if (kind == 1) PutPdf(b, size, random);
        if (kind == 2) PutJpeg(b, size, random);
        std::snprintf(reinterpret_cast<char*>(b + 54), 16, "file%06u", n);
        d.files.emplace_back(at, size);
        at = (at + size + kSector - 1) / kSector * kSector + (1 + random() % 16) * kSector;
    }
    // Scattered in files, never in a file's first sector.
    while (d.bad.size() < badSectors) {
        const auto& [offset, size] = d.files[random() % d.files.size()];
        d.bad.insert(static_cast<std::int64_t>(offset / kSector + 1 + random() % (size / kSector - 1)));
    }
    const auto sectors = static_cast<std::int64_t>(d.bytes.size() / kSector);
    if (pattern == 2) std::swap(d.bad, d.marginal);
    const std::int64_t deadTo = deadEnd > 0 ? std::min(deadEnd, sectors) : sectors;
    for (std::int64_t s = deadFrom > 0 ? deadFrom : sectors; s < deadTo; ++s) d.bad.insert(s);
    if (run == 0 && secondRunAfter > 0 && deadEnd > 0) d.bad.insert(deadTo + secondRunAfter);
    for (std::int64_t s = 100000; pattern == 1 && s < 100000 + 16384 && s + 1 < sectors; s += 64) d.bad.insert({s, s + 1});
    if (run > 0) {
        const auto largest = *std::max_element(d.files.begin(), d.files.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
        const auto first = static_cast<std::int64_t>(largest.first / kSector) + 16;
        for (std::int64_t s = first; s < first + run; ++s) d.bad.insert(s);
        if (secondRunAfter > 0)
            for (std::int64_t s = first + run + secondRunAfter; s < first + 2 * run + secondRunAfter; ++s) d.bad.insert(s);
    }
    return d;
}

void BM_DeepRoadOnAFailingDrive(benchmark::State& state) {
    RegisterFileSystems();
    const auto mib = static_cast<std::size_t>(state.range(0));
    const auto badSectors = static_cast<std::size_t>(state.range(1));
    const std::int64_t deadFrom = state.range(2), deadEnd = state.range(3), run = state.range(4),
                       secondRunAfter = state.range(5);
    Disk disk = MakeDisk(mib, badSectors, deadFrom, deadEnd, run, secondRunAfter, state.range(6) != 0, state.range(8));
    const std::int64_t ending = state.range(7);
    disk.dies = ending == 1;
    const auto endSector = [](std::size_t bytes) { return static_cast<std::int64_t>(bytes / kSector); };
    std::map<std::string, std::size_t> byTag;
    for (std::size_t i = 0; i < disk.files.size(); ++i)
        byTag[reinterpret_cast<const char*>(disk.bytes.data() + disk.files[i].first + 54)] = i;
    ScanContext context = ScanSettings::Instance().MakeScanContext();
    context.carving = MakeCarvingServices();
    if (ending == 2) {
        disk.stopAt = 4;
        disk.failDelay = std::chrono::milliseconds(250);
        disk.onStop = [stop = context.stop] { stop->RequestStop(); };
    }
    const fs::path out = fs::temp_directory_path() / "qv-bench-unreadable";
    std::int64_t whole = 0, onlyBad = 0, lostBytes = 0, wholeBeforeDead = 0, wholeAfterDead = 0;
    failingdrive::Round round;
    for (auto _ : state) {
        context.stop->Clear();
        std::vector<bool> seen(disk.files.size());
        whole = onlyBad = lostBytes = wholeBeforeDead = wholeAfterDead = 0;
        round = failingdrive::ScanAndRecover(state, new CCompleteRecoveryController(), disk, context, out, [&](CFileNode*, const Bytes& got) {
            if (got.size() < 64) return;
            const auto it = byTag.find(std::string(reinterpret_cast<const char*>(got.data() + 54)));
            if (it == byTag.end() || seen[it->second]) return;
            seen[it->second] = true;
            const auto [offset, size] = disk.files[it->second];
            const auto sector = [&](std::size_t s) { return static_cast<std::int64_t>((offset + s * kSector) / kSector); };
            const failingdrive::Comparison c = failingdrive::Compare(
                got, size, [&](std::size_t s) { return disk.bytes.data() + offset + s * kSector; },
                [&](std::size_t s) { return disk.bad.count(sector(s)) != 0; });
            whole += c.exact;
            onlyBad += c.badOnly && !c.exact;
            lostBytes += c.readableLost;
            if (deadFrom > 0 && endSector(offset + size) < deadFrom) wholeBeforeDead += c.exact;
            if (deadEnd > 0 && endSector(offset) >= deadEnd) wholeAfterDead += c.exact;
        });
        for (std::size_t i = 0; i < disk.files.size(); ++i) {
            if (seen[i]) continue;
            // Only the readable part of a file not found is lost data.
            const auto [offset, size] = disk.files[i];
            for (std::size_t s = 0; s * kSector < size; ++s)
                if (!disk.bad.count(static_cast<std::int64_t>((offset + s * kSector) / kSector)))
                    lostBytes += static_cast<std::int64_t>(std::min(kSector, size - s * kSector));
        }
    }
    std::int64_t filesBeforeDead = 0, filesAfterDead = 0;
    for (const auto& [offset, size] : disk.files) {
        filesBeforeDead += deadFrom > 0 && endSector(offset + size) < deadFrom;
        filesAfterDead += deadEnd > 0 && endSector(offset) >= deadEnd;
    }
    state.counters["files"] = static_cast<double>(disk.files.size());
    state.counters["whole"] = static_cast<double>(whole);
    state.counters["onlyBadLost"] = static_cast<double>(onlyBad);
    state.counters["wholeBeforeDead"] = static_cast<double>(wholeBeforeDead);
    state.counters["filesBeforeDead"] = static_cast<double>(filesBeforeDead);
    state.counters["wholeAfterDead"] = static_cast<double>(wholeAfterDead);
    state.counters["filesAfterDead"] = static_cast<double>(filesAfterDead);
    state.counters["readableLostKiB"] = static_cast<double>(lostBytes) / 1024.0;
    state.counters["listed"] = static_cast<double>(round.found);
    if (ending == 2)
        state.counters["failedAfterStop"] =
            static_cast<double>(disk.failedAtStop < 0 ? -1 : round.scanFailed - disk.failedAtStop);
    failingdrive::SetReadCounters(state, round,
                                  static_cast<double>(badSectors + (deadFrom > 0) + (run > 0) + (secondRunAfter > 0)));
}

BENCHMARK(BM_DeepRoadOnAFailingDrive)
    ->ArgsProduct({{64, 512}, {1, 10, 100}, {0}, {0}, {0}, {0}, {0, 1}, {0}, {0}})
    ->Args({512, 0, 600000, 0, 0, 0, 0, 0, 0})       // a dying tail: the last 43 % dead
    ->Args({512, 0, 600000, 0, 0, 0, 1, 0, 0})
    ->Args({512, 0, 400000, 502400, 0, 0, 0, 0, 0})  // a dead band of 50 MiB in the middle
    ->Args({512, 0, 400000, 502400, 0, 0, 1, 0, 0})
    ->Args({64, 0, 0, 0, 1000, 0, 0, 0, 0})          // one run of 1,000 unreadable sectors inside a file
    ->Args({64, 0, 0, 0, 1000, 0, 1, 0, 0})
    ->Args({64, 0, 0, 0, 3, 100, 0, 0, 0})           // two runs of 3 sectors, 100 apart, inside a file
    ->Args({64, 0, 0, 0, 3, 100, 1, 0, 0})
    ->Args({64, 0, 127001, 0, 0, 0, 1, 1, 0})        // the disk stops answering at 97 %
    ->Args({64, 0, 127001, 0, 0, 0, 1, 2, 0})        // Ctrl-C at the 4th failing read of a dead tail at 97 %
    ->Args({512, 0, 400000, 502400, 0, 7578, 1, 0, 0})   // the band and one dead sector 3.7 MiB after it
    ->Args({512, 0, 400000, 502400, 0, 18022, 1, 0, 0})  // ... 8.8 MiB after it
    ->Args({512, 0, 400000, 404096, 0, 1843, 1, 0, 0})   // a 2 MiB area and one dead sector 0.9 MiB after it
    ->Args({512, 0, 0, 0, 0, 0, 1, 0, 1})                // two dead sectors every 64 over 8 MiB
    ->Args({512, 100, 0, 0, 0, 0, 1, 0, 2})              // 100 marginal sectors
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// What ends the reading of a 64 MiB disk of bitmaps, PDFs and photos, by the
// argument: 0, 1, 2 a stop during the 1st, 5th or 14th failing read of three
// damaged spots (sectors 23,500, 61,500 and 100,000, four each); 3 a stop as
// the disk, silent from 32 MiB on, is about to be asked again after a pause;
// 4 a stop once the reading of a healthy disk reached 40 MiB; 5 the disk
// dies at 97 % after its last read answered short; 6 no stop: 100 marginal
// sectors inside files, each read of one failing with probability 1/2.
// Counters: listed; filesRead: files lying wholly in the sectors read before
// the stop or the death (none of the damaged spots in them), wholeOfRead:
// those recovered byte for byte; stoppedAtSector: how far the reading had
// got; failedAfterStop; with marginal sectors everRead: those some read
// delivered, delivered: those the recovered files hold right.
void BM_WhatEndsTheReading(benchmark::State& state) {
    RegisterFileSystems();
    const std::int64_t kind = state.range(0);
    Disk disk = MakeDisk(64, kind == 6 ? 100 : 0, 0, 0, 0, 0, true, kind == 6 ? 2 : 0);
    const auto sectors = static_cast<std::int64_t>(disk.bytes.size() / kSector);
    ScanContext context = ScanSettings::Instance().MakeScanContext();
    context.carving = MakeCarvingServices();
    const auto stop = [stop = context.stop] { stop->RequestStop(); };
    std::int64_t diesAt = -1;
    if (kind <= 2) {
        for (const std::int64_t spot : {23500, 61500, 100000})
            for (std::int64_t s = spot; s < spot + 4; ++s) disk.bad.insert(s);
        disk.stopAt = kind == 0 ? 1 : kind == 1 ? 5 : 14;
        disk.onStop = stop;
    } else if (kind == 3) {
        diesAt = 65536;
        for (std::int64_t s = diesAt; s < sectors; ++s) disk.bad.insert(s);
        disk.dies = true;
        // Eight failing reads in a row, then the two sectors that read
        // before: the pause comes next.
        disk.stopAt = CDiskDevice::kFailuresBeforeCheck + 2;
        disk.onStop = stop;
    } else if (kind == 4) {
        disk.stopAtByte = 40ll << 20;
        disk.onStop = stop;
    } else if (kind == 5) {
        diesAt = 127001;
        for (std::int64_t s = diesAt; s < sectors; ++s) disk.bad.insert(s);
        disk.dies = true;
        disk.shortReads = true;
    } else {
        disk.marginalSeed = 86;
    }
    std::map<std::string, std::size_t> byTag;
    for (std::size_t i = 0; i < disk.files.size(); ++i)
        byTag[reinterpret_cast<const char*>(disk.bytes.data() + disk.files[i].first + 54)] = i;
    const fs::path out = fs::temp_directory_path() / "qv-bench-ends-reading";
    std::int64_t filesRead = 0, wholeOfRead = 0, delivered = 0;
    failingdrive::Round round;
    for (auto _ : state) {
        context.stop->Clear();
        std::vector<bool> exact(disk.files.size());
        delivered = 0;
        round = failingdrive::ScanAndRecover(state, new CCompleteRecoveryController(), disk, context, out,
                                             [&](CFileNode*, const Bytes& got) {
            if (got.size() < 64) return;
            const auto it = byTag.find(std::string(reinterpret_cast<const char*>(got.data() + 54)));
            if (it == byTag.end()) return;
            const auto [offset, size] = disk.files[it->second];
            exact[it->second] = got.size() == size && std::memcmp(got.data(), disk.bytes.data() + offset, size) == 0;
            for (const std::int64_t m : disk.marginal) {
                const auto at = static_cast<std::size_t>(m) * kSector;
                delivered += at >= offset && at + kSector <= offset + size && at - offset + kSector <= got.size() &&
                             std::memcmp(got.data() + (at - offset), disk.bytes.data() + at, kSector) == 0;
            }
        });
        const std::int64_t reached = disk.readEndAtStop >= 0 ? disk.readEndAtStop : diesAt >= 0 ? diesAt : sectors;
        filesRead = wholeOfRead = 0;
        for (std::size_t i = 0; i < disk.files.size(); ++i) {
            const auto [offset, size] = disk.files[i];
            const auto first = static_cast<std::int64_t>(offset / kSector);
            const auto end = static_cast<std::int64_t>((offset + size + kSector - 1) / kSector);
            const auto bad = disk.bad.lower_bound(first);
            if (end > reached || (bad != disk.bad.end() && *bad < end)) continue;
            ++filesRead;
            wholeOfRead += exact[i];
        }
    }
    state.counters["files"] = static_cast<double>(disk.files.size());
    state.counters["listed"] = static_cast<double>(round.found);
    state.counters["filesRead"] = static_cast<double>(filesRead);
    state.counters["wholeOfRead"] = static_cast<double>(wholeOfRead);
    state.counters["stoppedAtSector"] = static_cast<double>(disk.readEndAtStop);
    state.counters["failedAfterStop"] =
        static_cast<double>(disk.failedAtStop < 0 ? -1 : round.scanFailed - disk.failedAtStop);
    if (kind == 6) {
        state.counters["everRead"] = static_cast<double>(disk.marginalEverRead.size());
        state.counters["delivered"] = static_cast<double>(delivered);
    }
    failingdrive::SetReadCounters(state, round, kind <= 2 ? 3.0 : kind == 6 ? 100.0 : 1.0);
}

BENCHMARK(BM_WhatEndsTheReading)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

// 16 MiB disks of bitmaps, PDFs and photos whose only marginal sectors are
// one short run inside a file, as long as the argument, each read touching
// it failing with probability 1/2: enough disks (each its own place and
// draws) for 100 such sectors, each scanned deeply and its files recovered.
// Nothing but the run shows a disk marginal. Counters: everRead, the run's
// sectors some read delivered; delivered, those the recovered files hold
// right; the failing reads over all the disks, and per disk.
void BM_OneShortMarginalRun(benchmark::State& state) {
    RegisterFileSystems();
    const std::int64_t length = state.range(0);
    const int disks = static_cast<int>((100 + length - 1) / length);
    ScanContext context = ScanSettings::Instance().MakeScanContext();
    context.carving = MakeCarvingServices();
    const fs::path out = fs::temp_directory_path() / "qv-bench-marginal-run";
    std::int64_t everRead = 0, delivered = 0;
    failingdrive::Round all;
    for (auto _ : state) {
        everRead = delivered = 0;
        all = failingdrive::Round{};
        for (int n = 1; n <= disks; ++n) {
            Disk disk = MakeDisk(16, 0, 0, 0, 0, 0, true, 0);
            std::mt19937 place(static_cast<unsigned>(n));
            const auto [offset, size] = disk.files[place() % disk.files.size()];
            const auto first = static_cast<std::int64_t>(offset / kSector) + 1 +
                               static_cast<std::int64_t>(place() % (size / kSector - static_cast<std::size_t>(length) - 2));
            for (std::int64_t s = first; s < first + length; ++s) disk.marginal.insert(s);
            disk.marginalSeed = static_cast<unsigned>(n);
            context.stop->Clear();
            std::set<std::int64_t> right;
            const failingdrive::Round round = failingdrive::ScanAndRecover(
                state, new CCompleteRecoveryController(), disk, context, out, [&](CFileNode*, const Bytes& got) {
                    // The file holding the run, known by its start.
                    if (got.size() < 64 || std::memcmp(got.data(), disk.bytes.data() + offset, 64) != 0) return;
                    for (std::int64_t s = first; s < first + length; ++s) {
                        const auto b = static_cast<std::size_t>(s) * kSector - offset;
                        if (b + kSector <= got.size() && std::memcmp(got.data() + b, disk.bytes.data() + offset + b, kSector) == 0)
                            right.insert(s);
                    }
                });
            delivered += static_cast<std::int64_t>(right.size());
            everRead += static_cast<std::int64_t>(disk.marginalEverRead.size());
            all.scanFailed += round.scanFailed;
            all.recoverFailed += round.recoverFailed;
        }
    }
    state.counters["disks"] = static_cast<double>(disks);
    state.counters["everRead"] = static_cast<double>(everRead);
    state.counters["delivered"] = static_cast<double>(delivered);
    failingdrive::SetReadCounters(state, all, static_cast<double>(disks));
}

BENCHMARK(BM_OneShortMarginalRun)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 64 MiB disk of bitmaps, PDFs and photos with bad sectors inside files
// that the drive is slow to fail (as real drives take 7 s to two minutes over
// one): each failing read takes three read deadlines here (set short), so
// every one of them is a read the disk gives up at its deadline and then,
// the drive answering beside it, waits for on. Arguments: the bad sectors,
// and the seconds a real drive takes to fail one, for the emulated time.
// Counters: whole, onlyBadLost, readableLostKiB as the deep road's; per bad
// sector its failing reads in all (most, mean: the goal is at most 3, two
// made);
// emulatedSeconds, a drive reading 100 MiB/s that takes the given time per
// failing read, beside copySeconds, a plain copy of the disk that reads
// each bad sector once and skips it (timesCopy: the ratio, the goal at
// most 2).
void BM_SectorsSlowToFail(benchmark::State& state) {
    RegisterFileSystems();
    const auto badSectors = static_cast<std::size_t>(state.range(0));
    const double failSeconds = static_cast<double>(state.range(1));
    constexpr std::chrono::milliseconds kDeadline{100};
    CDiskDevice::SetSlowReadForNewDisks(kDeadline);
    CDiskDevice::SetAskAgainPausesForNewDisks(CDiskDevice::Pauses(5));
    Disk disk = MakeDisk(64, badSectors, 0, 0, 0, 0, true, 0);
    disk.failDelay = 3 * kDeadline;
    std::map<std::string, std::size_t> byTag;
    for (std::size_t i = 0; i < disk.files.size(); ++i)
        byTag[reinterpret_cast<const char*>(disk.bytes.data() + disk.files[i].first + 54)] = i;
    ScanContext context = ScanSettings::Instance().MakeScanContext();
    context.carving = MakeCarvingServices();
    const fs::path out = fs::temp_directory_path() / "qv-bench-slow-to-fail";
    std::int64_t whole = 0, onlyBad = 0, lostBytes = 0;
    failingdrive::Round round;
    for (auto _ : state) {
        context.stop->Clear();
        whole = onlyBad = lostBytes = 0;
        std::vector<bool> seen(disk.files.size());
        round = failingdrive::ScanAndRecover(state, new CCompleteRecoveryController(), disk, context, out,
                                             [&](CFileNode*, const Bytes& got) {
            if (got.size() < 64) return;
            const auto it = byTag.find(std::string(reinterpret_cast<const char*>(got.data() + 54)));
            if (it == byTag.end() || seen[it->second]) return;
            seen[it->second] = true;
            const auto [offset, size] = disk.files[it->second];
            const failingdrive::Comparison c = failingdrive::Compare(
                got, size, [&](std::size_t s) { return disk.bytes.data() + offset + s * kSector; },
                [&](std::size_t s) { return disk.bad.count(static_cast<std::int64_t>((offset + s * kSector) / kSector)) != 0; });
            whole += c.exact;
            onlyBad += c.badOnly && !c.exact;
            lostBytes += c.readableLost;
        });
        for (std::size_t i = 0; i < disk.files.size(); ++i)
            if (!seen[i]) lostBytes += static_cast<std::int64_t>(disk.files[i].second);
    }
    CDiskDevice::SetSlowReadForNewDisks(CDiskDevice::DefaultSlowRead());
    CDiskDevice::SetAskAgainPausesForNewDisks(CDiskDevice::DefaultAskAgainPauses());
    int most = 0;
    double reads = 0;
    for (const std::int64_t s : disk.bad) {
        const auto it = disk.failedReadsOf.find(s);
        const int n = it == disk.failedReadsOf.end() ? 0 : it->second;
        most = std::max(most, n);
        reads += n;
    }
    constexpr double kBytesPerSecond = 100.0 * (1 << 20);
    const double emulated = static_cast<double>(disk.bytesRead) / kBytesPerSecond +
                            static_cast<double>(round.scanFailed + round.recoverFailed) * failSeconds;
    const double copy = static_cast<double>(disk.bytes.size()) / kBytesPerSecond + static_cast<double>(badSectors) * failSeconds;
    state.counters["files"] = static_cast<double>(disk.files.size());
    state.counters["whole"] = static_cast<double>(whole);
    state.counters["onlyBadLost"] = static_cast<double>(onlyBad);
    state.counters["readableLostKiB"] = static_cast<double>(lostBytes) / 1024.0;
    state.counters["listed"] = static_cast<double>(round.found);
    state.counters["mostReadsOfABadSector"] = most;
    state.counters["readsPerBadSector"] = reads / static_cast<double>(std::max<std::size_t>(1, disk.bad.size()));
    state.counters["emulatedSeconds"] = emulated;
    state.counters["copySeconds"] = copy;
    state.counters["timesCopy"] = emulated / copy;
    failingdrive::SetReadCounters(state, round, static_cast<double>(badSectors));
}

BENCHMARK(BM_SectorsSlowToFail)
    ->Args({1, 8})
    ->Args({1, 17})
    ->Args({1, 20})
    ->Args({1, 30})
    ->Args({1, 60})
    ->Args({10, 14})  // ten of 8-20 s
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One bad sector inside a file of a 64 MiB disk of bitmaps, PDFs and photos
// that the drive takes long to fail, at a hundredth of a real drive's times
// (HundredthTimes): the disk is scanned deeply and every file recovered.
// Arguments: the seconds a real drive takes to fail the sector, and 1 for a
// drive that answers one request at a time (nothing else is answered while
// it fails the sector), 0 for one that answers reads beside it. Counters:
// files, listed; others / wholeOthers: the files without the bad sector and
// those of them recovered byte for byte (the goal: all); readsOfTheSector:
// its failing reads in all (the goal: at most 2); emulatedSeconds,
// copySeconds, timesCopy as for the sectors slow to fail; roundSeconds: the
// round's own time (scan and recovery), at the hundredth.
void BM_OneSectorSlowToFail(benchmark::State& state) {
    RegisterFileSystems();
    const double failSeconds = static_cast<double>(state.range(0));
    Disk disk = MakeDisk(64, 1, 0, 0, 0, 0, true, 0);
    disk.oneAtATime = state.range(1) != 0;
    const failingdrive::HundredthTimes times(disk, failSeconds);
    const std::int64_t bad = *disk.bad.begin();
    std::map<std::string, std::size_t> byTag;
    for (std::size_t i = 0; i < disk.files.size(); ++i)
        byTag[reinterpret_cast<const char*>(disk.bytes.data() + disk.files[i].first + 54)] = i;
    const auto holdsBad = [&](std::size_t i) {
        const auto [offset, size] = disk.files[i];
        return bad >= static_cast<std::int64_t>(offset / kSector) &&
               bad < static_cast<std::int64_t>((offset + size + kSector - 1) / kSector);
    };
    ScanContext context = ScanSettings::Instance().MakeScanContext();
    context.carving = MakeCarvingServices();
    const fs::path out = fs::temp_directory_path() / "qv-bench-one-slow-sector";
    std::int64_t wholeOthers = 0;
    double roundSeconds = 0;
    failingdrive::Round round;
    for (auto _ : state) {
        context.stop->Clear();
        wholeOthers = 0;
        std::vector<bool> seen(disk.files.size());
        const auto start = std::chrono::steady_clock::now();
        round = failingdrive::ScanAndRecover(state, new CCompleteRecoveryController(), disk, context, out,
                                             [&](CFileNode*, const Bytes& got) {
            if (got.size() < 64) return;
            const auto it = byTag.find(std::string(reinterpret_cast<const char*>(got.data() + 54)));
            if (it == byTag.end() || seen[it->second] || holdsBad(it->second)) return;
            seen[it->second] = true;
            const auto [offset, size] = disk.files[it->second];
            wholeOthers += got.size() == size && std::memcmp(got.data(), disk.bytes.data() + offset, size) == 0;
        });
        roundSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::int64_t others = 0;
    for (std::size_t i = 0; i < disk.files.size(); ++i) others += !holdsBad(i);
    const auto reads = disk.failedReadsOf.find(bad);
    constexpr double kBytesPerSecond = 100.0 * (1 << 20);
    const double emulated = static_cast<double>(disk.bytesRead) / kBytesPerSecond +
                            static_cast<double>(round.scanFailed + round.recoverFailed) * failSeconds;
    const double copy = static_cast<double>(disk.bytes.size()) / kBytesPerSecond + failSeconds;
    state.counters["files"] = static_cast<double>(disk.files.size());
    state.counters["listed"] = static_cast<double>(round.found);
    state.counters["others"] = static_cast<double>(others);
    state.counters["wholeOthers"] = static_cast<double>(wholeOthers);
    state.counters["readsOfTheSector"] = reads == disk.failedReadsOf.end() ? 0 : reads->second;
    state.counters["emulatedSeconds"] = emulated;
    state.counters["copySeconds"] = copy;
    state.counters["timesCopy"] = emulated / copy;
    state.counters["roundSeconds"] = roundSeconds;
    failingdrive::SetReadCounters(state, round, 1.0);
}

BENCHMARK(BM_OneSectorSlowToFail)
    ->ArgsProduct({{20, 40, 60, 90, 120}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
