// A failing drive under a FAT32 volume: a 300 MiB disk holding one FAT32
// volume of 512-byte clusters from its first sector (FAT copies of about
// 4,600 sectors each), made by mkfs.fat and mcopy with 40 files of 20 KiB to
// 400 KiB, all then deleted. The disk is served through the program's own
// disk device by a block device whose reads of chosen sectors fail with EIO.
// Each run scans it quickly (its FAT32 volume), recovers every file found and
// compares it with what was written. Skipped without the tools.
//
// Argument: the dead sectors in each FAT copy, one run each (the first copy's
// from its sector 500 on, the second's from where the first's end, so every
// entry reads in one copy). Counters: files, found (of those deleted), whole,
// and the failing reads as in unreadable_sectors.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/FailingDrive.h"
#include "carving/RegisterFileSystems.h"
#include "engine/ScanSettings.h"
#include "engine/controller/CDeletedRecoveryController.h"
#include "storage/volumes/FileSystemTypes.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

namespace fs = std::filesystem;
using failingdrive::Bytes;

constexpr int kFiles = 40;

Bytes Content(int i) {
    Bytes out(20480 + static_cast<std::size_t>(i * 7919 % 380) * 1024);
    std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    std::snprintf(reinterpret_cast<char*>(out.data()), 16, "file%03d", i);
    return out;
}

std::string Name(int i) { return "file" + std::to_string(i) + ".bin"; }

std::string Fill(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mkfs.fat", "mcopy", "mdel"}); !missing.empty()) return missing;
    if (!qvtest::MakeSparseFile(image, 300ull << 20)) return "cannot make the image file";
    if (!qvtest::RunTool({"mkfs.fat", "-F", "32", "-S", "512", "-s", "1", image.string()}).Ok()) return "mkfs.fat failed";
    for (int i = 0; i < kFiles; ++i) {
        const fs::path from = work / Name(i);
        if (!qvtest::WriteFileBytes(from, Content(i)) ||
            !qvtest::RunTool({"mcopy", "-i", image.string(), from.string(), "::/" + Name(i)}).Ok())
            return "mcopy failed";
    }
    for (int i = 0; i < kFiles; ++i)
        if (!qvtest::RunTool({"mdel", "-i", image.string(), "::/" + Name(i)}).Ok()) return "mdel failed";
    return {};
}

void BM_FatCopiesOnAFailingDrive(benchmark::State& state) {
    RegisterFileSystems();
    const std::int64_t dead = state.range(0);
    const qvtest::MadeImage& made = qvtest::CachedImage("bench: fat32 300 MiB, 512-byte clusters, 40 files deleted", Fill);
    if (!made.Ok()) return state.SkipWithError(made.skipReason.c_str());
    failingdrive::Medium disk;
    disk.bytes = failingdrive::ReadBack(made.path.string());
    if (disk.bytes.size() < 512) return state.SkipWithError("the image did not read");
    const std::int64_t reserved = disk.bytes[14] | (disk.bytes[15] << 8);
    std::int64_t perFat = 0;
    std::memcpy(&perFat, disk.bytes.data() + 36, 4);
    if (perFat < 500 + 2 * dead) return state.SkipWithError("the FAT copies are too short for the dead sectors");
    for (std::int64_t s = 0; s < dead; ++s) {
        disk.bad.insert(reserved + 500 + s);
        disk.bad.insert(reserved + perFat + 500 + dead + s);
    }
    ScanContext context = ScanSettings::Instance().MakeScanContext();
    const fs::path out = fs::temp_directory_path() / "qv-bench-unreadable-fat";
    std::int64_t found = 0, whole = 0;
    failingdrive::Round round;
    for (auto _ : state) {
        found = whole = 0;
        auto* quick = new CDeletedRecoveryController();
        quick->SetFileSystemType(FsType::kFat32, "bench");
        round = failingdrive::ScanAndRecover(state, quick, disk, context, out, [&](CFileNode*, const Bytes& got) {
            if (got.size() < 8) return;
            const int i = std::atoi(reinterpret_cast<const char*>(got.data()) + 4);
            if (i < 0 || i >= kFiles || std::memcmp(got.data(), "file", 4) != 0) return;
            ++found;
            whole += got == Content(i);
        });
    }
    state.counters["files"] = kFiles;
    state.counters["found"] = static_cast<double>(found);
    state.counters["whole"] = static_cast<double>(whole);
    failingdrive::SetReadCounters(state, round, dead > 0 ? 2.0 : 0.0);
}

BENCHMARK(BM_FatCopiesOnAFailingDrive)
    ->Arg(0)     // no damage
    ->Arg(2000)  // 2,000 dead sectors in each FAT copy
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
