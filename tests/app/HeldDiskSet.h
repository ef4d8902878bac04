// Fake disks 0..n-1 known by paths of their own, one of which may hold every
// read (a drive that neither answers nor fails it) until the test releases
// it; and a reader that leaves a read in that disk's hands, as a scan
// stopped during a held read does.
#pragma once

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage/CDiskDevice.h"
#include "storage/IDiskProvider.h"
#include "tests/storage/FakeDisk.h"

namespace apptest {

class HeldDiskSet : public IDiskProvider {
public:
    // `count` disks of 4 MiB under paths "<prefix><index>"; disk `held`
    // holds its reads from the start (-1: none does).
    HeldDiskSet(std::string prefix, int count, int held) : prefix_(std::move(prefix)) {
        for (int i = 0; i < count; ++i) {
            auto state = std::make_shared<storage_test::FakeDiskState>();
            state->sizeBytes = 4u << 20;
            if (i == held) {
                state->hold = hold_;
                hold_->Hold();
            }
            disks_.push_back(std::move(state));
        }
    }
    // The held read comes back before the disks go.
    ~HeldDiskSet() override { Release(); }

    // Disk `held` holds its reads again from now on.
    void Hold() { hold_->Hold(); }
    void Release() {
        hold_->Release();
        hold_->WaitUntil([&] { return hold_->left == hold_->entered; });
    }
    // Reads held now.
    int HeldNow() {
        std::lock_guard guard(hold_->lock);
        return hold_->entered - hold_->left;
    }
    // Whether a read is held within ReadHold::kLongest.
    bool WaitHeld() {
        return hold_->WaitUntil([&] { return hold_->entered > hold_->left; });
    }
    std::string Path(int index) const { return prefix_ + std::to_string(index); }

    std::unique_ptr<platform::IBlockDevice> OpenDisk(int index, int* error) override {
        if (index < 0 || index >= static_cast<int>(disks_.size())) {
            if (error) *error = ENOENT;
            return nullptr;
        }
        return std::make_unique<storage_test::FakeBlockDevice>(disks_[static_cast<std::size_t>(index)]);
    }
    std::unique_ptr<platform::IBlockDevice> OpenDiskAt(int, const std::string& path, int* error) override {
        for (std::size_t i = 0; i < disks_.size(); ++i)
            if (Path(static_cast<int>(i)) == path) return OpenDisk(static_cast<int>(i), error);
        if (error) *error = ENOENT;
        return nullptr;
    }
    std::optional<platform::BlockDeviceDescriptor> DescribeDisk(int) override { return std::nullopt; }
    std::optional<std::vector<platform::BlockPartitionSlice>> DiskLayout(int) override { return std::nullopt; }
    std::string DiskPath(int index) override {
        return index >= 0 && index < static_cast<int>(disks_.size()) ? Path(index) : std::string{};
    }

private:
    std::string prefix_;
    std::shared_ptr<storage_test::ReadHold> hold_ = std::make_shared<storage_test::ReadHold>();
    std::vector<std::shared_ptr<storage_test::FakeDiskState>> disks_;
};

// Reads disk `index` of `disks` until its read is held, then stops: the
// read stays in the system, the disk's reader holding it.
inline void LeaveAHeldRead(HeldDiskSet& disks, int index) {
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        disks.WaitHeld();
        stop = true;
    });
    // Its opening reads the disk: the first read is held, and the stop ends its wait.
    { const CDiskDevice reader(index, &disks, [&] { return stop.load(); }); }
    stopper.join();
}

}  // namespace apptest
