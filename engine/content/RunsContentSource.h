// The bytes of a found file as the recovery would write them, read from its
// volume through its runs: clusters of its runs in order, sparse runs and
// bytes past its valid data as zeros, cut at its size. A read that reaches
// past its runs, or a cluster that does not read, fails.
#pragma once

#include "engine/IDataRunList.h"
#include "engine/content/ContentCheck.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class RunsContentSource final : public IContentSource {
public:
    // Reads bytes of the volume at a byte offset counted from cluster 0 of
    // the runs' numbering; false when any of them did not read.
    using VolumeRead = std::function<bool(std::int64_t offset, std::span<std::uint8_t> out)>;

    RunsContentSource(std::vector<DataRun> runs, std::int64_t clusterBytes, std::int64_t size, std::int64_t valid,
                      VolumeRead read);

    std::int64_t Size() const override { return size_; }
    bool Read(std::int64_t offset, std::span<std::uint8_t> out) override;

private:
    std::vector<DataRun> runs_;
    std::int64_t clusterBytes_;
    std::int64_t size_;
    std::int64_t valid_;
    VolumeRead read_;
};
