// A device far larger than memory for the size walks that jump gigabytes:
// its first bytes are given, every other byte reads as zero.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/IStorageDevice.h"

namespace qvtest {

class SparseDevice : public IStorageDevice {
public:
    SparseDevice(std::vector<std::uint8_t> head, std::int64_t sectors, std::uint32_t sectorSize = 512)
        : head_(std::move(head)), sectors_(sectors), sectorSize_(sectorSize) {}

    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (first < 0 || count < 0 || first + count > sectors_) return 0;
        const std::uint64_t from = static_cast<std::uint64_t>(first) * sectorSize_;
        const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sectorSize_;
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::memset(out, 0, bytes);
        if (from < head_.size())
            std::memcpy(out, head_.data() + from, std::min<std::uint64_t>(bytes, head_.size() - from));
        return 1;
    }
    std::int64_t GetSectorCount() override { return sectors_; }
    std::uint32_t GetSectorSize() override { return sectorSize_; }
    int Open() override { return 1; }
    int Close() override { return 1; }

private:
    std::vector<std::uint8_t> head_;
    std::int64_t sectors_;
    std::uint32_t sectorSize_;
};

}  // namespace qvtest
