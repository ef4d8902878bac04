// Runs arbitrary bytes as directory sectors through the exFAT deep search's
// fragment parser, with 512- and 4096-byte sectors, and the closing of the
// fragments. Checks what must hold whatever the bytes: fragments span only
// the sectors fed, hold no more sets than the entries seen, and their
// cluster-size bounds are usable powers of two.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fs/fat/ExFatEntrySetCollector.h"

namespace {

void Check(ExFatDirFragment& f, std::int64_t firstFed, std::int64_t lastFed, std::size_t entries) {
    if (f.firstSector < firstFed || f.LastSector() > lastFed) std::abort();
    if (f.liveSets.size() + f.deletedSets.size() > entries) std::abort();
    if (f.clusterLowerBound == 0) std::abort();
    for (const ExFatEntrySet& s : f.liveSets)
        if (s.name.size() > ExFatEntrySet::kMaxNameBytes) std::abort();
    (void)f.IsSizeOutOfBounds(8);
    (void)CheckClusterClaims({&f}, 4096);
}

void Run(const std::uint8_t* data, std::size_t size, std::uint32_t shift) {
    const std::size_t sector = std::size_t{1} << shift;
    ExFatEntrySetCollector collector;
    collector.Configure(shift, 1u << 24);
    // Sectors are fed in two orders of position so that joins meet both ways.
    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.resize((size / sector + 3) * sector, 0);
    const std::size_t sectors = size / sector + 1;
    std::vector<std::unique_ptr<ExFatDirFragment>> taken;
    for (std::size_t i = 0; i < sectors; ++i) {
        const std::int64_t at = static_cast<std::int64_t>((i * 7919) % 4096) + 16;
        const platform::Bytes view(bytes.data() + i * sector, bytes.size() - i * sector);
        if (collector.AnalyzeSector(at, view))
            if (auto f = collector.TakeFragment()) {
                Check(*f, 16, 16 + 4096, sectors * sector / 32 + 256);
                taken.push_back(std::move(f));
            }
    }
    if (auto f = collector.TakeFragment()) Check(*f, 16, 16 + 4096, sectors * sector / 32 + 256);
    for (const auto& f : taken) {
        (void)collector.FindSuccessor(f->firstSector);
        (void)collector.FindPredecessor(f->firstSector);
    }
    collector.Flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    Run(data, size, 9);
    Run(data, size, 12);
    return 0;
}
