// A failing drive on the deep road: a disk of bitmaps written raw (no file
// system; lengths stated in their headers), served through the program's own
// disk device by a block device whose reads of chosen sectors fail with EIO,
// as a failing drive's do. Each run scans the disk deeply, recovers every
// carved file and compares it with what was written.
//
// Arguments: the disk's size in MiB, the number of scattered unreadable
// sectors (each inside a file), the first sector of a dead tail (every
// sector from it to the disk's end fails; 0: none) and the length of one run
// of unreadable sectors inside the largest file (0: none). Counters:
// - files: files written; whole: recovered byte for byte; onlyBadLost:
//   recovered with zeros exactly in their unreadable sectors and nothing else
//   lost; readableLostKiB: readable data written wrong or not at all;
//   wholeBeforeDead / filesBeforeDead: files that end before the dead tail;
// - failedReads (all, and per damaged spot: scan and recovery apart), and
//   slowDriveSeconds: the failing reads at 0.25 s each, what a dying drive
//   that takes that long per failure would add.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "carving/RegisterCarving.h"
#include "carving/RegisterFileSystems.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/ScanSettings.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/OutputFile.h"
#include "storage/CDiskDevice.h"
#include "storage/IDiskProvider.h"
#include "tools/qvscan/DeepScanSinks.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = 512;

struct Disk {
    Bytes bytes;
    std::vector<std::pair<std::size_t, std::size_t>> files;  // offset, size
    std::set<std::int64_t> bad;
    std::int64_t failedReads = 0;
};

// Bitmaps of 100 KiB to 4 MiB, tagged "file<n>" behind their header, with
// gaps of a few sectors, filling about nine tenths of the disk.
Disk MakeDisk(std::size_t mib, std::size_t badSectors, std::int64_t deadFrom, std::int64_t run) {
    Disk d;
    d.bytes.assign(mib << 20, 0);
    std::mt19937 random(12345);
    std::size_t at = 64 * kSector;
    for (unsigned n = 0;; ++n) {
        const std::size_t size = 100 * 1024 + random() % (4u << 20);
        if (at + size > d.bytes.size() * 9 / 10) break;
        std::uint8_t* b = d.bytes.data() + at;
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
    for (std::int64_t s = deadFrom > 0 ? deadFrom : sectors; s < sectors; ++s) d.bad.insert(s);
    if (run > 0) {
        const auto largest = *std::max_element(d.files.begin(), d.files.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
        const auto first = static_cast<std::int64_t>(largest.first / kSector) + 16;
        for (std::int64_t s = first; s < first + run; ++s) d.bad.insert(s);
    }
    return d;
}

class FailingBlockDevice : public platform::IBlockDevice {
public:
    explicit FailingBlockDevice(Disk& d) : d_(d) {}
    platform::BlockReadResult ReadAt(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        platform::BlockReadResult r;
        const auto first = static_cast<std::int64_t>(offset / kSector);
        const auto end = static_cast<std::int64_t>((offset + bytes + kSector - 1) / kSector);
        const auto bad = d_.bad.lower_bound(first);
        if (bad != d_.bad.end() && *bad < end) {
            ++d_.failedReads;
            r.error = EIO;
            return r;
        }
        if (offset >= d_.bytes.size()) return r;
        r.bytes = std::min<std::size_t>(bytes, d_.bytes.size() - offset);
        std::memcpy(buffer, d_.bytes.data() + offset, r.bytes);
        return r;
    }
    std::optional<platform::DiskGeometry> Geometry() override { return platform::MadeUpGeometry(d_.bytes.size(), 512); }
    std::optional<std::uint64_t> LengthBytes() override { return d_.bytes.size(); }
    std::optional<std::uint64_t> ReadCapacity10(int) override { return std::nullopt; }

private:
    Disk& d_;
};

class FailingDisks : public IDiskProvider {
public:
    explicit FailingDisks(Disk& d) : d_(d) {}
    std::unique_ptr<platform::IBlockDevice> OpenDisk(int index, int* error) override {
        if (index == 0) return std::make_unique<FailingBlockDevice>(d_);
        if (error) *error = ENOENT;
        return nullptr;
    }
    std::optional<platform::BlockDeviceDescriptor> DescribeDisk(int) override { return std::nullopt; }
    std::optional<std::vector<platform::BlockPartitionSlice>> DiskLayout(int) override { return std::nullopt; }

private:
    Disk& d_;
};

void Walk(CFileNode* node, std::vector<CFileNode*>& files) {
    for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (!c->GetProperties()->IsFolder()) files.push_back(c);
        Walk(c, files);
    }
}

void BM_DeepRoadOnAFailingDrive(benchmark::State& state) {
    RegisterFileSystems();
    const auto mib = static_cast<std::size_t>(state.range(0));
    const auto badSectors = static_cast<std::size_t>(state.range(1));
    const std::int64_t deadFrom = state.range(2), run = state.range(3);
    Disk disk = MakeDisk(mib, badSectors, deadFrom, run);
    std::map<std::string, std::size_t> byTag;
    for (std::size_t i = 0; i < disk.files.size(); ++i)
        byTag[reinterpret_cast<const char*>(disk.bytes.data() + disk.files[i].first + 54)] = i;
    ScanContext context = ScanSettings::Instance().MakeScanContext();
    context.carving = MakeCarvingServices();
    const fs::path out = fs::temp_directory_path() / "qv-bench-unreadable";
    std::int64_t whole = 0, onlyBad = 0, lostBytes = 0, scanFailed = 0, recoverFailed = 0, wholeBeforeDead = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        FailingDisks provider(disk);
        CDiskDevice device(0, &provider);
        disk.failedReads = 0;
        auto* controller = new CCompleteRecoveryController();
        qvscan::EveryFile filter;
        qvscan::FinishedTrees trees;
        qvscan::ToolProgress progress;
        controller->SetRecoveryFilter(&filter);
        controller->SetScanContext(context);
        if (controller->DoScan(&device, &progress, &trees, "bench", 1) != 0) state.SkipWithError("deep scan failed");
        scanFailed = disk.failedReads;
        std::vector<CFileNode*> files;
        for (CFileNode* root : trees.roots) Walk(root, files);
        CRecoveredFileWriter writer(nullptr, &device);
        std::vector<bool> seen(disk.files.size());
        whole = onlyBad = lostBytes = wholeBeforeDead = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string path = (out / std::to_string(i)).string();
            writer.RecoverFile(files[i], path);
            Bytes got(fs::exists(path) ? fs::file_size(path) : 0);
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                got.resize(std::fread(got.data(), 1, got.size(), f));
                std::fclose(f);
            }
            if (got.size() < 64) continue;
            const auto it = byTag.find(std::string(reinterpret_cast<const char*>(got.data() + 54)));
            if (it == byTag.end() || seen[it->second]) continue;
            seen[it->second] = true;
            const auto [offset, size] = disk.files[it->second];
            bool exact = got.size() == size, badOnly = got.size() == size;
            for (std::size_t s = 0; s * kSector < size; ++s) {
                const std::size_t n = std::min(kSector, size - s * kSector);
                const std::uint8_t* want = disk.bytes.data() + offset + s * kSector;
                const bool isBad = disk.bad.count(static_cast<std::int64_t>((offset + s * kSector) / kSector)) != 0;
                const bool same = s * kSector + n <= got.size() && std::memcmp(got.data() + s * kSector, want, n) == 0;
                const bool zeros = s * kSector + n <= got.size() &&
                                   std::all_of(got.begin() + s * kSector, got.begin() + s * kSector + n, [](auto b) { return b == 0; });
                if (!same) exact = false;
                if (isBad ? !zeros : !same) badOnly = false;
                if (!isBad && !same) lostBytes += static_cast<std::int64_t>(n);
            }
            whole += exact;
            onlyBad += badOnly && !exact;
            if (deadFrom > 0 && static_cast<std::int64_t>((offset + size) / kSector) < deadFrom) wholeBeforeDead += exact;
        }
        for (std::size_t i = 0; i < disk.files.size(); ++i) {
            if (seen[i]) continue;
            // Only the readable part of a file not found is lost data.
            const auto [offset, size] = disk.files[i];
            for (std::size_t s = 0; s * kSector < size; ++s)
                if (!disk.bad.count(static_cast<std::int64_t>((offset + s * kSector) / kSector)))
                    lostBytes += static_cast<std::int64_t>(std::min(kSector, size - s * kSector));
        }
        recoverFailed = disk.failedReads - scanFailed;
        controller->Release();
    }
    fs::remove_all(out);
    const double spots = std::max<double>(1.0, static_cast<double>(badSectors + (deadFrom > 0) + (run > 0)));
    std::int64_t filesBeforeDead = 0;
    for (const auto& [offset, size] : disk.files)
        filesBeforeDead += deadFrom > 0 && static_cast<std::int64_t>((offset + size) / kSector) < deadFrom;
    state.counters["files"] = static_cast<double>(disk.files.size());
    state.counters["whole"] = static_cast<double>(whole);
    state.counters["onlyBadLost"] = static_cast<double>(onlyBad);
    state.counters["wholeBeforeDead"] = static_cast<double>(wholeBeforeDead);
    state.counters["filesBeforeDead"] = static_cast<double>(filesBeforeDead);
    state.counters["scanFailedReads"] = static_cast<double>(scanFailed);
    state.counters["recoverFailedReads"] = static_cast<double>(recoverFailed);
    state.counters["readableLostKiB"] = static_cast<double>(lostBytes) / 1024.0;
    state.counters["failedReads"] = static_cast<double>(scanFailed + recoverFailed);
    state.counters["scanFailsPerSpot"] = static_cast<double>(scanFailed) / spots;
    state.counters["recoverFailsPerSpot"] = static_cast<double>(recoverFailed) / spots;
    state.counters["slowDriveSeconds"] = 0.25 * static_cast<double>(scanFailed + recoverFailed);
}

BENCHMARK(BM_DeepRoadOnAFailingDrive)
    ->ArgsProduct({{64, 512}, {1, 10, 100}, {0}, {0}})
    ->Args({512, 0, 600000, 0})  // a dying tail: the last 43 % dead
    ->Args({64, 0, 0, 1000})     // one run of 1,000 unreadable sectors inside a file
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
