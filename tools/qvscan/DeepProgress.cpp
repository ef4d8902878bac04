#include "tools/qvscan/DeepProgress.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

namespace qvscan {

namespace {

// Redraws closer together than this only cost the terminal time.
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
// The rate is not trusted, and no time left shown, before this much reading.
constexpr auto kRateAfter = std::chrono::seconds(1);

}  // namespace

DeepProgress::DeepProgress(std::int64_t sectorCount, std::uint32_t sectorSize, std::FILE* terminal,
                           std::function<std::int64_t()> carved)
    : sectorCount_(std::max<std::int64_t>(sectorCount, 0)),
      sectorSize_(sectorSize ? sectorSize : 512),
      terminal_(terminal),
      carved_(std::move(carved)) {
    if (terminal_) heldLine_.emplace([this] { Draw(true); });
}

DeepProgress::~DeepProgress() {
    // No redraw of the notice's is under way from here on.
    heldLine_.reset();
    std::lock_guard lock(drawLock_);
    EndLine();
}

int DeepProgress::OnProgress(const ProgressRecord* record) {
    if (!record || record->total == 0) return -1;
    std::lock_guard lock(drawLock_);
    switch (record->kind) {
        case kProgressScanStarts:
            scanning_ = true;
            blocks_ = record->total - 1;
            sectorsRead_ = 0;
            started_ = Clock::now();
            DrawLocked(true);
            break;
        case kProgressRunning:
            // One report per block searched, with the sectors read up to its
            // end (or to where a stop or a silent disk cut its reading); the
            // one before the scan starts is not.
            if (!scanning_) break;
            sectorsRead_ = std::clamp<std::int64_t>(record->done, sectorsRead_, sectorCount_);
            DrawLocked(sectorsRead_ == sectorCount_);
            break;
        default:  // building the results or finished: the line waits for the files listed
            if (scanning_) DrawLocked(true);
            scanning_ = false;
            break;
    }
    return 1;
}

void DeepProgress::Finish(std::int64_t listedFiles) {
    heldLine_.reset();
    std::lock_guard lock(drawLock_);
    listed_ = std::max<std::int64_t>(listedFiles, 0);
    if (lineOpen_) DrawLocked(true);
    EndLine();
}

void DeepProgress::Draw(bool force) {
    if (!terminal_) return;
    std::lock_guard lock(drawLock_);
    DrawLocked(force);
}

void DeepProgress::DrawLocked(bool force) {
    if (!terminal_) return;
    // A read the disk holds: the time left means nothing while it waits.
    const std::string slow = HeldReadNotice::LineWords();
    // Before the scan starts (its first blocks are read before it says it
    // started), the line is drawn only to say a read the disk holds.
    if (!scanning_ && !lineOpen_ && slow.empty()) return;
    const Clock::time_point now = Clock::now();
    if (!force && lineOpen_ && now - drawn_ < kRedrawEvery) return;
    drawn_ = now;
    lineOpen_ = true;

    const double percent = sectorCount_ ? 100.0 * static_cast<double>(sectorsRead_) / sectorCount_ : 100.0;
    std::fprintf(terminal_, "\r%" PRId64 "/%" PRId64 " sectors %5.1f%%", sectorsRead_, sectorCount_, percent);
    const double seconds = std::chrono::duration<double>(now - started_).count();
    // Sectors stepped over or failing were not read: the speed leaves them out.
    const ReadDamage met = damage_ ? damage_() : ReadDamage{};
    const std::int64_t notRead =
        std::max<std::int64_t>(met.unreadableSectors, 0) + std::max<std::int64_t>(met.skippedSectors, 0);
    const std::int64_t readable = std::max<std::int64_t>(sectorsRead_ - notRead, 0);
    if (now - started_ >= kRateAfter && sectorsRead_ > 0) {
        const double bytesPerSecond = static_cast<double>(readable) * sectorSize_ / seconds;
        std::fprintf(terminal_, "  %.1f MB/s", bytesPerSecond / 1e6);
    }
    if (notRead > 0) std::fprintf(terminal_, "  %" PRId64 " sectors not read", notRead);
    // Files found are files the listing shows: the volumes' files while
    // scanning, the files listed once the listing is made. What the carver
    // found by content is a candidate until the results are built (they
    // leave out those that are a volume's files or lie inside another
    // file), so it is said apart and never counted as files.
    std::fprintf(terminal_, "  files found: %" PRId64, listed_ >= 0 ? listed_ : files_.load(std::memory_order_relaxed));
    if (const std::int64_t candidates = listed_ < 0 && carved_ ? carved_() : 0; candidates > 0)
        std::fprintf(terminal_, "  candidates by content: %" PRId64, candidates);
    if (now - started_ >= kRateAfter && sectorsRead_ > 0 && sectorsRead_ < sectorCount_) {
        const double left = static_cast<double>(sectorCount_ - sectorsRead_) * seconds / sectorsRead_;
        const auto whole = static_cast<std::int64_t>(left + 0.5);
        std::fprintf(terminal_, "  %" PRId64 ":%02" PRId64 ":%02" PRId64 " left", whole / 3600, whole / 60 % 60,
                     whole % 60);
    }
    if (!slow.empty()) std::fprintf(terminal_, "  %s", slow.c_str());
    // Clears what a longer earlier line left at the end.
    std::fputs("\x1b[K", terminal_);
    std::fflush(terminal_);
}

void DeepProgress::EndLine() {
    if (!lineOpen_) return;
    std::fputc('\n', terminal_);
    std::fflush(terminal_);
    lineOpen_ = false;
}

}  // namespace qvscan
