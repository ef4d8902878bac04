// The progress sink of `qvscan deep`: counts the sectors the sector scan has
// read and the files found so far and draws one line on a terminal rewritten
// in place; the candidates the carver found are said apart, never counted as
// files, and the line's last drawing counts the files listed. It never stops the scan itself: Ctrl-C sets the scan's stop flag
// (InterruptStop). Without a terminal it draws nothing, so scripts see the
// listing alone.
#pragma once

#include "engine/scan/IProgress.h"
#include "storage/IStorageDevice.h"
#include "tools/qvscan/HeldReadNotice.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>

namespace qvscan {

class DeepProgress final : public IProgress {
public:
    // `terminal` is where the line is drawn, or null for no line; `carved`
    // answers how many files the scan has carved so far.
    DeepProgress(std::int64_t sectorCount, std::uint32_t sectorSize, std::FILE* terminal,
                 std::function<std::int64_t()> carved);
    ~DeepProgress() override;
    DeepProgress(const DeepProgress&) = delete;
    DeepProgress& operator=(const DeepProgress&) = delete;

    int OnProgress(const ProgressRecord* record) override;
    void WaitWhilePaused() override {}
    bool IsStopped() override { return false; }
    int GetState() override { return kProgressActive; }

    // What the scanned disk met so far: the line says the sectors that did
    // not read, and its speed counts only those that did.
    void SetDamage(std::function<ReadDamage()> damage) { damage_ = std::move(damage); }
    // A file (not a folder) of a file system the scan has accepted.
    void CountFile() { files_.fetch_add(1, std::memory_order_relaxed); }
    std::int64_t SectorsRead() const { return sectorsRead_; }
    // The results are built: the line is drawn a last time with the files
    // the listing shows (while scanning it can only count what the searches
    // found, some of which the results merge or leave out) and ended.
    void Finish(std::int64_t listedFiles);

private:
    using Clock = std::chrono::steady_clock;

    void Draw(bool force);
    void DrawLocked(bool force);
    void EndLine();

    const std::int64_t sectorCount_;
    const std::uint32_t sectorSize_;
    std::FILE* terminal_;
    std::function<std::int64_t()> carved_;
    std::function<ReadDamage()> damage_;
    std::atomic<std::int64_t> files_{0};
    std::int64_t listed_ = -1;  // the files listed, once known
    bool scanning_ = false;  // between the sector scan's start and its end
    std::int64_t blocks_ = 0;
    std::int64_t sectorsRead_ = 0;
    Clock::time_point started_;
    Clock::time_point drawn_;
    bool lineOpen_ = false;
    // The line is drawn by the scan and, while the disk holds a read, by
    // the held-read notice (which says where the disk is slow on it).
    std::mutex drawLock_;
    std::optional<HeldReadNotice::ProgressLine> heldLine_;
};

}  // namespace qvscan
