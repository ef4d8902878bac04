// A failing drive under an NTFS volume: a 256 MiB disk holding one NTFS
// volume from its first sector, made by mkntfs and filled through an ntfs-3g
// mount with 300 files in 10 folders (4 KiB to 1.2 MiB, the first one 6 MiB
// and written first), every fourth of them then deleted, the first one too. The disk is served
// through the program's own disk device by a block device whose reads of
// chosen sectors fail with EIO. Each run scans it (the quick scan of its NTFS
// volume, or the deep scan), recovers every file found and compares it with
// what was written. Skipped without the tools.
//
// Arguments: the scan (0 quick, 1 deep), the first sector of a dead tail
// (every sector from it to the disk's end fails; 0: none), the length of
// one run of unreadable sectors inside the largest file, from its 17th
// sector on (0: none), and a number of dead $MFT records in one run, from
// record 100 on (0: none; the files they held are not found); then n > 0
// when the run's sectors are marginal instead (each read touching one fails
// with probability 1/2): the round is run n times, with the draws' seeds 1
// to n; last, a silence of the whole drive: 0 none, 1 or 2 every read fails
// from the drive's first or its 10th read (its table, its boot sector: the
// quick scan's first reads) until it is asked again after the second pause,
// 3 the drive falls silent at its 10th read for good on what was opened,
// and answers when opened again (a disk unplugged and back at its path); the
// pauses before it is asked again are 1 ms each; then the seconds a real
// drive takes to fail each unreadable sector (0: at once), at a hundredth
// of a real drive's times (the read deadline and the pauses too), and 1
// when the drive answers one request at a time (nothing else is answered
// while it fails a sector), 0 when it answers reads beside it.
// Counters as in unreadable_sectors, of the files the
// scan looks for (a quick scan the deleted ones, a deep scan all); found:
// those of them it found; with marginal sectors marginal: their number,
// everRead: those some read delivered, delivered: those the recovered file
// holds right, each summed over the seeds as the failing reads are (the
// other counters are the last round's); mostReadsOfASector: the failing
// reads of the unreadable sector read most.
//
// Every 512 bytes of every file begin with 8 bytes of their own, so the
// disk's sectors tell where each piece of each file lies.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/FailingDrive.h"
#include "carving/RegisterCarving.h"
#include "carving/RegisterFileSystems.h"
#include "engine/ScanSettings.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/controller/CDeletedRecoveryController.h"
#include "storage/volumes/FileSystemTypes.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/Tool.h"

namespace {

namespace fs = std::filesystem;
using failingdrive::Bytes;
using failingdrive::kSector;

constexpr std::uint64_t kDiskBytes = 256ull << 20;
constexpr int kFiles = 300;
constexpr int kFolders = 10;

bool Deleted(int i) { return i % 4 == 0; }
// A quick scan lists the volume's deleted files; a deep scan, every file.
bool Sought(bool deep, int i) { return deep || Deleted(i); }

std::size_t FileSize(int i) {
    return i == 0 ? std::size_t{6} << 20 : 4096 + static_cast<std::size_t>((i * 7919) % 1200) * 1000;
}

// Multiples of 8 bytes drawn from the file's own generator.
Bytes Content(int i) {
    Bytes out(FileSize(i));
    std::mt19937_64 random(static_cast<std::uint64_t>(i) + 1);
    for (std::size_t at = 0; at < out.size(); at += 8) {
        const std::uint64_t v = random();
        std::memcpy(out.data() + at, &v, 8);
    }
    return out;
}

std::uint64_t Key(const std::uint8_t* bytes) {
    std::uint64_t v = 0;
    std::memcpy(&v, bytes, 8);
    return v;
}

fs::path FilePath(const fs::path& mnt, int i) {
    return mnt / ("dir" + std::to_string(i % kFolders)) / ("file" + std::to_string(i));
}

std::string Fill(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mkntfs", "ntfs-3g", "umount"}); !missing.empty()) return missing;
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse for the ntfs-3g mount that fills the volume";
    if (!qvtest::MakeSparseFile(image, kDiskBytes)) return "cannot make the image file";
    if (!qvtest::RunTool({"mkntfs", "-F", "-q", "-f", "-c", "4096", image.string()}).Ok()) return "mkntfs failed";
    const fs::path mnt = work / "mnt";
    fs::create_directory(mnt);
    if (!qvtest::RunTool({"ntfs-3g", image.string(), mnt.string()}).Ok()) return "ntfs-3g could not mount the image";
    bool ok = true;
    for (int d = 0; ok && d < kFolders; ++d) ok = fs::create_directory(mnt / ("dir" + std::to_string(d)));
    for (int i = 0; ok && i < kFiles; ++i) {
        const Bytes bytes = Content(i);
        std::ofstream out(FilePath(mnt, i), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ok = static_cast<bool>(out);
    }
    std::error_code ec;
    for (int i = 0; ok && i < kFiles; ++i)
        if (Deleted(i)) ok = fs::remove(FilePath(mnt, i), ec);
    const bool unmounted = qvtest::RunTool({"umount", mnt.string()}).Ok();
    return ok && unmounted ? std::string() : std::string("filling the mounted volume failed");
}

struct NtfsDisk : failingdrive::Medium {
    std::vector<std::vector<std::int64_t>> sectors;  // per file, the disk sector of each of its sectors (-1: none)
    std::unordered_map<std::uint64_t, int> byKey;    // a file's first 8 bytes -> the file
    std::string skipReason;
};

NtfsDisk LoadDisk(std::int64_t deadFrom, std::int64_t run, std::int64_t deadRecords, bool marginalRun) {
    NtfsDisk d;
    const qvtest::MadeImage& made =
        qvtest::CachedImage("bench: ntfs 256 MiB, 300 files in 10 folders, every fourth from the first deleted", Fill);
    if (!made.Ok()) {
        d.skipReason = made.skipReason;
        return d;
    }
    d.bytes = failingdrive::ReadBack(made.path.string());
    std::unordered_map<std::uint64_t, std::int64_t> where;
    for (std::size_t s = 0; s + 1 <= d.bytes.size() / kSector; ++s)
        if (const std::uint64_t k = Key(d.bytes.data() + s * kSector); k != 0) where.emplace(k, static_cast<std::int64_t>(s));
    for (int i = 0; i < kFiles; ++i) {
        const Bytes bytes = Content(i);
        d.byKey[Key(bytes.data())] = i;
        auto& at = d.sectors.emplace_back();
        for (std::size_t s = 0; s * kSector < bytes.size(); ++s) {
            const auto it = where.find(Key(bytes.data() + s * kSector));
            at.push_back(it == where.end() ? -1 : it->second);
        }
    }
    const auto total = static_cast<std::int64_t>(d.bytes.size() / kSector);
    for (std::int64_t s = deadFrom > 0 ? deadFrom : total; s < total; ++s) d.bad.insert(s);
    for (std::int64_t s = 16; s < 16 + run; ++s)
        if (const std::int64_t at = d.sectors[0][static_cast<std::size_t>(s)]; at >= 0) (marginalRun ? d.marginal : d.bad).insert(at);
    if (deadRecords > 0 && d.bytes.size() >= kSector) {
        // The $MFT's first cluster (boot sector offset 48; clusters of 4 KiB), records of 1 KiB.
        std::int64_t mftCluster = 0;
        std::memcpy(&mftCluster, d.bytes.data() + 48, 8);
        const std::int64_t first = mftCluster * 8 + 100 * 2;
        for (std::int64_t s = first; s < first + deadRecords * 2; ++s) d.bad.insert(s);
    }
    return d;
}

void BM_NtfsOnAFailingDrive(benchmark::State& state) {
    RegisterFileSystems();
    const bool deep = state.range(0) != 0;
    const std::int64_t deadFrom = state.range(1), run = state.range(2), deadRecords = state.range(3);
    NtfsDisk disk = LoadDisk(deadFrom, run, deadRecords, state.range(4) != 0);
    if (!disk.skipReason.empty()) return state.SkipWithError(disk.skipReason.c_str());
    const std::int64_t silence = state.range(5);
    if (silence != 0) {
        disk.silentFromRead = silence == 1 ? 0 : 10;
        disk.outageOpens = silence == 3 ? -1 : 2;
        disk.backOnReopen = silence == 3;
        CDiskDevice::SetAskAgainPausesForNewDisks(CDiskDevice::Pauses(5, std::chrono::milliseconds(1)));
    }
    std::optional<failingdrive::HundredthTimes> slowly;
    if (state.range(6) > 0) {
        disk.oneAtATime = state.range(7) != 0;
        slowly.emplace(disk, static_cast<double>(state.range(6)));
    }
    const auto isBad = [&](int file, std::size_t s) {
        const std::int64_t at = disk.sectors[static_cast<std::size_t>(file)][s];
        return at >= 0 && disk.bad.count(at) != 0;
    };
    ScanContext context = ScanSettings::Instance().MakeScanContext();
    context.carving = MakeCarvingServices();
    const fs::path out = fs::temp_directory_path() / "qv-bench-unreadable-ntfs";
    std::int64_t found = 0, whole = 0, onlyBad = 0, lostBytes = 0, wholeBeforeDead = 0, delivered = 0, everRead = 0;
    failingdrive::Round round, rounds;
    const std::int64_t seeds = std::max<std::int64_t>(1, state.range(4));
    for (auto _ : state) {
        delivered = everRead = 0;
        rounds = failingdrive::Round{};
        for (std::int64_t seed = 1; seed <= seeds; ++seed) {
            disk.marginalSeed = disk.marginal.empty() ? 0 : static_cast<unsigned>(seed);
            std::vector<bool> seen(kFiles);
            found = whole = onlyBad = lostBytes = wholeBeforeDead = 0;
            IRecoveryController* controller = nullptr;
            if (deep) {
                controller = new CCompleteRecoveryController();
            } else {
                auto* quick = new CDeletedRecoveryController();
                quick->SetFileSystemType(FsType::kNtfs, "bench");
                controller = quick;
            }
            round = failingdrive::ScanAndRecover(state, controller, disk, context, out, [&](CFileNode* node, const Bytes& got) {
                // By its name where the scan read it from the file's record
                // (its first sector may be unreadable), else by its first bytes.
                int file = -1;
                const char* name = node->GetProperties()->GetName();
                if (name && std::strncmp(name, "file", 4) == 0) file = std::atoi(name + 4);
                if (file < 0 && got.size() >= 8)
                    if (const auto it = disk.byKey.find(Key(got.data())); it != disk.byKey.end()) file = it->second;
                if (file < 0 || file >= kFiles || seen[static_cast<std::size_t>(file)]) return;
                seen[static_cast<std::size_t>(file)] = true;
                ++found;
                const Bytes want = Content(file);
                const failingdrive::Comparison c = failingdrive::Compare(
                    got, want.size(), [&](std::size_t s) { return want.data() + s * kSector; },
                    [&](std::size_t s) { return isBad(file, s); });
                whole += c.exact;
                onlyBad += c.badOnly && !c.exact;
                lostBytes += c.readableLost;
                const auto& at = disk.sectors[static_cast<std::size_t>(file)];
                for (std::size_t s = 0; s < at.size(); ++s)
                    delivered += disk.marginal.count(at[s]) != 0 && (s + 1) * kSector <= std::min(got.size(), want.size()) &&
                                 std::memcmp(got.data() + s * kSector, want.data() + s * kSector, kSector) == 0;
                if (deadFrom > 0 && std::all_of(at.begin(), at.end(), [&](std::int64_t s) { return s < deadFrom; }))
                    wholeBeforeDead += c.exact;
            });
            for (int i = 0; i < kFiles; ++i) {
                if (seen[static_cast<std::size_t>(i)] || !Sought(deep, i)) continue;
                // Only the readable part of a file not found is lost data.
                const std::size_t size = FileSize(i);
                for (std::size_t s = 0; s * kSector < size; ++s)
                    if (!isBad(i, s)) lostBytes += static_cast<std::int64_t>(std::min(kSector, size - s * kSector));
            }
            everRead += static_cast<std::int64_t>(disk.marginalEverRead.size());
            rounds.scanFailed += round.scanFailed;
            rounds.recoverFailed += round.recoverFailed;
        }
    }
    std::int64_t filesBeforeDead = 0, deleted = 0;
    for (int i = 0; i < kFiles; ++i) {
        const auto& at = disk.sectors[static_cast<std::size_t>(i)];
        filesBeforeDead += Sought(deep, i) && deadFrom > 0 && std::all_of(at.begin(), at.end(), [&](std::int64_t s) { return s < deadFrom; });
        deleted += Deleted(i);
    }
    state.counters["files"] = static_cast<double>(deep ? kFiles : deleted);
    state.counters["deleted"] = static_cast<double>(deleted);
    state.counters["found"] = static_cast<double>(found);
    state.counters["whole"] = static_cast<double>(whole);
    state.counters["onlyBadLost"] = static_cast<double>(onlyBad);
    state.counters["wholeBeforeDead"] = static_cast<double>(wholeBeforeDead);
    state.counters["filesBeforeDead"] = static_cast<double>(filesBeforeDead);
    state.counters["readableLostKiB"] = static_cast<double>(lostBytes) / 1024.0;
    if (!disk.marginal.empty()) {
        state.counters["marginal"] = static_cast<double>(disk.marginal.size()) * static_cast<double>(seeds);
        state.counters["everRead"] = static_cast<double>(everRead);
        state.counters["delivered"] = static_cast<double>(delivered);
    }
    int most = 0;
    for (const auto& [sector, reads] : disk.failedReadsOf) most = std::max(most, reads);
    state.counters["mostReadsOfASector"] = most;
    failingdrive::SetReadCounters(state, rounds,
                                  static_cast<double>((deadFrom > 0) + (run > 0) + (deadRecords > 0) + (silence != 0)));
    if (silence != 0) CDiskDevice::SetAskAgainPausesForNewDisks(CDiskDevice::DefaultAskAgainPauses());
}

BENCHMARK(BM_NtfsOnAFailingDrive)
    ->Args({0, 300000, 0, 0, 0, 0, 0, 0})  // quick scan, sectors 300000 to the end dead
    ->Args({1, 300000, 0, 0, 0, 0, 0, 0})  // deep scan, the same
    ->Args({0, 0, 1000, 0, 0, 0, 0, 0})    // quick scan and recovery over one run of 1,000 unreadable sectors
    ->Args({0, 0, 0, 64, 0, 0, 0, 0})      // quick scan with 64 dead $MFT records
    ->Args({1, 0, 0, 64, 0, 0, 0, 0})      // deep scan, the same
    ->Args({0, 0, 4, 0, 20, 0, 0, 0})   // quick scan and recovery over one run of 4 marginal sectors, 20 seeds
    ->Args({1, 0, 4, 0, 5, 0, 0, 0})    // deep scan, the same, 5 seeds
    ->Args({0, 0, 0, 0, 0, 1, 0, 0})    // quick scan, the drive silent from its first read for two pauses
    ->Args({0, 0, 0, 0, 0, 2, 0, 0})    // ... from its 10th read
    ->Args({0, 0, 0, 0, 0, 3, 0, 0})    // quick scan, the drive dead on its handle from its 25th read, back at its path
    ->Args({0, 0, 1, 0, 0, 0, 40, 1})   // quick scan and recovery, a sector of the largest file 40 s to fail, one request at a time
    ->Args({0, 0, 1, 0, 0, 0, 90, 1})   // ... 90 s
    ->Args({0, 0, 1, 0, 0, 0, 40, 0})   // ... 40 s, the drive answering reads beside it
    ->Args({0, 0, 1, 0, 0, 0, 90, 0})   // ... 90 s
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
