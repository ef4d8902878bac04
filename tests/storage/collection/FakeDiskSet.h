// Disks for collection tests: each a SparseTestDisk behind the raw
// block-device interface, with the descriptor and kernel partition layout the
// system would report for it.
#pragma once

#include "storage/IDiskProvider.h"
#include "tests/storage/partitions/SparseTestDisk.h"

#include <cerrno>
#include <memory>
#include <vector>

namespace collection_test {

// Serves memory-held disks to the collection code through the same provider and block-device
// interfaces that real disks use. A test fills the public list of disks, and the position in it is
// the disk index. Opening an index wraps its content in a new block device, which turns byte
// offsets into sector reads, while the descriptor and the partition slices are handed out as the
// test set them. The wrapper shares ownership of the content, so it stays readable after the set
// is gone.
struct FakeDisk {
    std::shared_ptr<testdisk::SparseTestDisk> content;
    std::optional<platform::BlockDeviceDescriptor> descriptor;
    std::vector<platform::BlockPartitionSlice> slices;
};

class SparseBlockDevice : public platform::IBlockDevice {
public:
    explicit SparseBlockDevice(std::shared_ptr<testdisk::SparseTestDisk> d) : m_d(std::move(d)) {}

    platform::BlockReadResult ReadAt(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        platform::BlockReadResult r;
        const std::uint64_t ss = m_d->GetSectorSize();
        const auto count = static_cast<std::uint64_t>(m_d->GetSectorCount());
        if (offset % ss || bytes % ss) {
            r.error = EINVAL;
            return r;
        }
        const std::uint64_t first = offset / ss;
        // A read that runs past the end is shortened, not failed: on 8000 sectors of 512 bytes,
        // 2048 bytes from sector 7998 give n = 2 and 1024 bytes. From sector 8000 on, n is 0 and
        // the disk is not asked.
        const std::uint64_t n = first >= count ? 0 : std::min<std::uint64_t>(bytes / ss, count - first);
        if (n && !m_d->ReadSectors(buffer, static_cast<std::int64_t>(first), static_cast<std::int64_t>(n))) {
            r.error = EIO;
            return r;
        }
        r.bytes = static_cast<std::size_t>(n * ss);
        return r;
    }
    std::optional<platform::DiskGeometry> Geometry() override {
        return platform::MadeUpGeometry(*LengthBytes(), m_d->GetSectorSize());
    }
    std::optional<std::uint64_t> LengthBytes() override {
        return static_cast<std::uint64_t>(m_d->GetSectorCount()) * m_d->GetSectorSize();
    }
    std::optional<std::uint64_t> ReadCapacity10(int) override { return std::nullopt; }

private:
    std::shared_ptr<testdisk::SparseTestDisk> m_d;
};

class FakeDiskSet : public IDiskProvider {
public:
    std::vector<FakeDisk> disks;

    std::unique_ptr<platform::IBlockDevice> OpenDisk(int index, int* error) override {
        // Empty content stands for a disk that does not open. It keeps its place in the list, so
        // the indexes after it do not move.
        if (index < 0 || static_cast<std::size_t>(index) >= disks.size() || !disks[index].content) {
            if (error) *error = ENOENT;
            return nullptr;
        }
        return std::make_unique<SparseBlockDevice>(disks[index].content);
    }
    std::optional<platform::BlockDeviceDescriptor> DescribeDisk(int index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= disks.size()) return std::nullopt;
        return disks[index].descriptor;
    }
    std::optional<std::vector<platform::BlockPartitionSlice>> DiskLayout(int index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= disks.size()) return std::nullopt;
        return disks[index].slices;
    }
};

inline platform::BlockDeviceDescriptor Descriptor(int bus, const char* vendor, const char* product) {
    platform::BlockDeviceDescriptor d;
    d.busType = bus;
    d.vendor = vendor;
    d.product = product;
    return d;
}

}  // namespace collection_test
