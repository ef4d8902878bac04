// Disk 0 of a test, whatever disk is at "/dev/sdq" now (a FakeDiskState),
// with its serial: a test makes the disk fall silent and puts another, or
// the same one changed, at its path, as a disk unplugged and plugged back.
#pragma once

#include "storage/CDiskDevice.h"
#include "storage/DamageMap.h"
#include "storage/IDiskProvider.h"
#include "tests/storage/FakeDisk.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace storage_test {

class PathDiskProvider : public IDiskProvider {
public:
    std::shared_ptr<FakeDiskState> at;
    std::string serial;

    PathDiskProvider() { CDiskDevice::SetAskAgainPausesForNewDisks(CDiskDevice::Pauses(3)); }
    std::unique_ptr<platform::IBlockDevice> OpenDisk(int index, int* error) override {
        return OpenDiskAt(index, DiskPath(index), error);
    }
    std::unique_ptr<platform::IBlockDevice> OpenDiskAt(int, const std::string& path, int* error) override {
        if (path != "/dev/sdq" || !at) {
            if (error) *error = ENOENT;
            return nullptr;
        }
        ++at->opens;
        return std::make_unique<FakeBlockDevice>(at);
    }
    std::optional<platform::BlockDeviceDescriptor> DescribeDisk(int) override {
        platform::BlockDeviceDescriptor d;
        d.busType = platform::kBusUsb;
        d.product = "Stick";
        d.serial = serial;
        return d;
    }
    std::optional<std::vector<platform::BlockPartitionSlice>> DiskLayout(int) override { return std::nullopt; }
    std::string DiskPath(int index) override { return index == 0 ? "/dev/sdq" : std::string(); }
};

// A disk of 512-byte sectors holding `bytes` at the path, read, falling
// silent and coming back (or another in its place) as the test says.
class DiskAtPath {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit DiskAtPath(Bytes bytes, std::string serial = {}) {
        m_provider.serial = std::move(serial);
        m_provider.at = Disk(std::move(bytes));
        m_device = std::make_unique<CDiskDevice>(0, &m_provider);
    }
    // Reads [first, first + count): its bytes, empty when a sector of it
    // did not read.
    Bytes Read(std::int64_t first, std::int64_t count) {
        Bytes out(static_cast<std::size_t>(count) * 512);
        if (m_device->ReadSectorsStrict(out.data(), first, count) != 1) return {};
        return out;
    }
    // The disk falls silent; a disk holding `bytes` is at its path now.
    void FallSilentAndPut(Bytes bytes) {
        m_provider.at->deadError = EIO;
        m_provider.at = Disk(std::move(bytes));
    }
    ReadDamage Met() { return m_device->GetDamageMap()->GetReadDamage(); }
    const FakeDiskState& Now() const { return *m_provider.at; }

private:
    static std::shared_ptr<FakeDiskState> Disk(Bytes bytes) {
        auto s = std::make_shared<FakeDiskState>();
        s->sizeBytes = bytes.size();
        s->image = std::make_shared<const Bytes>(std::move(bytes));
        return s;
    }

    PathDiskProvider m_provider;
    std::unique_ptr<CDiskDevice> m_device;
};

}  // namespace storage_test
