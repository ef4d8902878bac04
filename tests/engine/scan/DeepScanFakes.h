// Fakes for the deep-scan tests: a device that makes its stamped sectors on
// the fly (so devices of many 4 MiB blocks cost no memory), a progress sink
// that can pause and stop, and a scripted deep search that writes down what
// it is asked and checks every block it reads through the cache.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/scan/IProgress.h"
#include "engine/search/CRawFileStore.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "engine/search/DeepBlock.h"
#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/ScanContext.h"
#include "storage/IStorageDevice.h"

namespace deep_test {

// Sector n starts with the stamp of unit n; reads past the end fail and are
// counted.
class StampedDevice : public IStorageDevice {
public:
    explicit StampedDevice(std::int64_t sectors) : sectors_(sectors) {}
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (first < 0 || count < 0 || first > sectors_ || count > sectors_ - first) {
            ++readsPastEnd;
            return 0;
        }
        // Only the first 16 bytes carry the stamp (all HoldsStamps reads):
        // blocks of 4 MiB stay cheap under the thread sanitizer.
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::memset(out, 0, static_cast<std::size_t>(count) * 512);
        for (std::int64_t i = 0; i < count; ++i) {
            const auto number = static_cast<std::uint64_t>(first + i);
            std::uint8_t* sector = out + i * 512;
            for (int b = 0; b < 8; ++b) sector[b] = sector[8 + b] = static_cast<std::uint8_t>(number >> (8 * b));
            sector[8] = static_cast<std::uint8_t>(number * 31 + 7);
        }
        return 1;
    }
    std::int64_t GetSectorCount() override { return sectors_; }
    std::uint32_t GetSectorSize() override { return 512; }
    int Open() override { return 1; }
    int Close() override { return 1; }

    std::atomic<int> readsPastEnd{0};

private:
    std::int64_t sectors_;
};

// Writes down every accepted report; can hold the caller in a pause and say
// answer stop once told to.
class ControlledProgress : public IProgress {
public:
    int OnProgress(const ProgressRecord* r) override {
        if (!r || r->total == 0) return -1;
        {
            std::lock_guard guard(lock_);
            reports.push_back(*r);
        }
        return GoOnAfterPause() ? 1 : 0;
    }
    void WaitWhilePaused() override {
        std::unique_lock lock(lock_);
        if (paused_) {
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !paused_; });
            --waiting_;
        }
    }
    bool IsStopped() override {
        std::lock_guard guard(lock_);
        return stopped_;
    }
    int GetState() override {
        std::lock_guard guard(lock_);
        return paused_ ? kProgressPaused : kProgressActive;
    }

    void Pause(bool paused) {
        std::lock_guard guard(lock_);
        paused_ = paused;
        changed_.notify_all();
    }
    // Waits until a caller is held in the pause.
    void WaitForWaiter() {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [this] { return waiting_ > 0; });
    }
    // IsStopped answers true from now on (the user pressed stop).
    void StopNow() {
        std::lock_guard guard(lock_);
        stopped_ = true;
    }
    std::vector<ProgressRecord> Reports() {
        std::lock_guard guard(lock_);
        return reports;
    }

    std::vector<ProgressRecord> reports;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool paused_ = false;
    int waiting_ = 0;
    bool stopped_ = false;
};

// Whether each sector starts with its stamp (the number and the varied byte):
// enough to tell sectors apart, and cheap enough for blocks of 4 MiB.
inline bool HoldsStamps(const std::uint8_t* data, std::int64_t first, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        const auto number = static_cast<std::uint64_t>(first + i);
        const std::uint8_t* sector = data + i * 512;
        for (int b = 0; b < 8; ++b) {
            const auto byte = static_cast<std::uint8_t>(number >> (8 * b));
            if (sector[8 + b] != (b == 0 ? static_cast<std::uint8_t>(number * 31 + 7) : byte)) return false;
            if (sector[b] != byte) return false;
        }
    }
    return true;
}

// A candidate of a given kind (the base class answers 6).
class KindCandidate : public CSearchedPartitionInfo {
public:
    explicit KindCandidate(SearchKind kind) : kind_(kind) {}
    SearchKind GetKind() const override { return kind_; }
    int resolved = 0;
    int ResolveFile(CFileNode*) override { return ++resolved; }

private:
    SearchKind kind_;
};

// What every fake search of one test writes down, in call order.
struct SearchLog {
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<std::string> badBlocks;  // blocks whose bytes were not the device's
    void Add(std::string line) {
        std::lock_guard guard(lock);
        calls.push_back(std::move(line));
    }
};

// A deep search of a kind; `onAnalyze` runs after each block has been
// checked (to add nodes or carved files, stop the scan, ...).
class FakeDeepSearch : public IPartitionDeepSearch {
public:
    FakeDeepSearch(std::string name, SearchKind kind, std::shared_ptr<SearchLog> log) : name_(std::move(name)), kind_(kind), log_(std::move(log)) {}
    ~FakeDeepSearch() override { log_->Add(name_ + " deleted"); }

    void Attach(const DeepSearchSetup& setup) override {
        builder_ = setup.builder;
        device_ = setup.device;
        store_ = setup.store;
    }
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& out) override {
        for (auto& c : candidates) out.push_back(c.get());
        return 1;
    }
    void BeginSearch(const ScanContext& context) override {
        context_ = &context;
        log_->Add(name_ + " begin");
        if (onBegin) onBegin(*this);
    }
    void EndSearch() override { log_->Add(name_ + " end"); }
    // The block and its look-ahead must hold the device's sectors: the
    // look-ahead the next block's, up to the device's end.
    void AnalyzeBlock(const DeepBlock& block) override {
        const std::int64_t first = block.First(), count = block.Count();
        log_->Add(name_ + " " + std::to_string(first) + "+" + std::to_string(count));
        const std::int64_t next = static_cast<std::int64_t>(block.LookAhead().size() / 512);
        const std::int64_t expectedNext = std::min(count, device_->GetSectorCount() - (first + count));
        if (!HoldsStamps(block.Bytes().data(), first, count) || next != expectedNext ||
            (next > 0 && !HoldsStamps(block.LookAhead().data(), first + count, next))) {
            std::lock_guard guard(log_->lock);
            log_->badBlocks.push_back(name_ + " " + std::to_string(first));
        }
        if (onAnalyze) onAnalyze(*this, first);
    }
    void BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& p) override {
        log_->Add(name_ + " build " + std::to_string(p.size()));
        if (onBuild) onBuild(*this, p.front());
    }
    void AddLostFiles(std::vector<CSearchedPartitionInfo*>& p) override { log_->Add(name_ + " lost " + std::to_string(p.size())); }
    int ResolveFileDataRuns(CFileNode*, CSearchedPartitionInfo*) override { return 1; }
    SearchKind GetFileSystemKind() override { return kind_; }
    void SetProgress(IProgress* progress) override { progress_ = progress; }

    IDirectoryTreeBuilder* Builder() const { return builder_; }
    CRawFileStore* Store() const { return store_; }
    // The sink of the scan's context (or one given through SetProgress).
    IProgress* Progress() const { return context_ && context_->progress ? context_->progress : progress_; }
    const ScanContext* Context() const { return context_; }

    std::vector<std::unique_ptr<CSearchedPartitionInfo>> candidates;
    std::function<void(FakeDeepSearch&)> onBegin;
    std::function<void(FakeDeepSearch&, std::int64_t first)> onAnalyze;
    std::function<void(FakeDeepSearch&, CSearchedPartitionInfo*)> onBuild;

private:
    std::string name_;
    SearchKind kind_;
    std::shared_ptr<SearchLog> log_;
    IDirectoryTreeBuilder* builder_ = nullptr;
    IStorageDevice* device_ = nullptr;
    CRawFileStore* store_ = nullptr;
    IProgress* progress_ = nullptr;
    const ScanContext* context_ = nullptr;
};

}  // namespace deep_test
