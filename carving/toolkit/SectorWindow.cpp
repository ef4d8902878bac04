#include "carving/toolkit/SectorWindow.h"

#include <algorithm>

#include "storage/IStorageDevice.h"

SectorWindow::SectorWindow(IStorageDevice* device, std::int64_t startSector) : device_(device), start_(startSector) {
    if (device_ && device_->GetSectorSize() > 0) sectorSize_ = device_->GetSectorSize();
    const std::int64_t fits = static_cast<std::int64_t>(kBufferBytes / sectorSize_) - 1;
    blockSectors_ = std::clamp<std::int64_t>(fits, 0, kBlockSectors);
}

SectorView SectorWindow::GetSector(std::uint64_t offset) {
    if (!device_ || blockSectors_ <= 0 || start_ < 0 || over_) return {};
    if (offset > lastOffset_)
        repeats_ = 0;
    else if (!StepBack(offset))
        return {};
    lastOffset_ = offset;
    const std::uint64_t blockBytes = static_cast<std::uint64_t>(blockSectors_) * sectorSize_;
    const std::uint64_t block = offset / blockBytes;
    if (block > static_cast<std::uint64_t>(INT64_MAX / kBlockSectors)) return {};
    if (static_cast<std::int64_t>(block) != loadedBlock_ && !Load(static_cast<std::int64_t>(block))) return {};
    const std::size_t within = static_cast<std::size_t>(offset % blockBytes);
    if (within >= loadedBytes_) return {};
    return SectorView(buffer_.data() + within, loadedBytes_ - within);
}

bool SectorWindow::StepBack(std::uint64_t offset) {
    if (offset == lastOffset_) {
        if (repeats_ >= kMostRepeats) return false;
        ++repeats_;
    } else {
        repeats_ = 0;
    }
    if (stepBackLeft_ == 0) {
        over_ = true;
        return false;
    }
    --stepBackLeft_;
    return true;
}

bool SectorWindow::Load(std::int64_t block) {
    // The first sector of the block, refused when it would lie past the
    // device's end (or overflow): nothing before the start, nothing past the end.
    std::int64_t first = 0;
    if (__builtin_mul_overflow(block, blockSectors_, &first) || __builtin_add_overflow(first, start_, &first))
        return false;
    const std::int64_t total = device_->GetSectorCount();
    if (first >= total) return false;
    const std::int64_t count = std::min<std::int64_t>(blockSectors_ + 1, total - first);
    buffer_.resize(static_cast<std::size_t>(blockSectors_ + 1) * sectorSize_);
    // Only what the read does not fill is cleared.
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(count * sectorSize_), buffer_.end(), 0);
    // A walk's device may end inside the read, where sectors that do not
    // read begin: only what lies before that end is loaded.
    const std::int64_t held = device_->ReadSectors(buffer_.data(), first, count)
                                  ? std::clamp<std::int64_t>(device_->GetSectorCount() - first, 0, count)
                                  : 0;
    if (held == 0) {
        loadedBlock_ = -1;
        loadedBytes_ = 0;
        return false;
    }
    loadedBlock_ = block;
    loadedBytes_ = static_cast<std::size_t>(held) * sectorSize_;
    const std::uint64_t more = loadedBytes_ * kStepBackPerLoadedByte;
    stepBackLeft_ = more > UINT64_MAX - stepBackLeft_ ? UINT64_MAX : stepBackLeft_ + more;
    return true;
}
