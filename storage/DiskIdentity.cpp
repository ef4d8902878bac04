// How the disk knows itself again when it is opened at its path after a
// silence: the name a disk had is free once it is unplugged, and the next disk
// plugged in may take it; an image's path may hold another file. Reading on
// from such a device would give its bytes as the scanned disk's, so a device
// at the path is the disk only when its length and sector size and what the
// system says of it agree, and every sector of a sample spread over all the
// disk read (DiskSamples.h) that it reads holds what it held, but for the
// bytes a mount writes. Its serial shows nothing of itself: another card in
// a reader that gives its own serial says the same one.
#include "storage/CDiskDevice.h"
#include "storage/IDiskProvider.h"

namespace {

bool SameDescription(const std::optional<platform::BlockDeviceDescriptor>& a,
                     const std::optional<platform::BlockDeviceDescriptor>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->busType == b->busType && a->vendor == b->vendor && a->product == b->product &&
                  a->serial == b->serial);
}

}  // namespace

void CDiskDevice::KeepIdentity() {
    m_identity = Identity{QueryDiskSize(m_handle.get()), m_provider->DescribeDiskAt(m_index, m_path)};
}

void CDiskDevice::KeepReadBytes(const unsigned char* data, std::int64_t first, std::int64_t count) {
    m_samples.Keep(data, first, count, static_cast<std::size_t>(m_map.Bad().GetSectorSize()));
}

CDiskDevice::Recognition CDiskDevice::Recognise() {
    const DiskSize size = QueryDiskSize(m_handle.get());
    const auto described = m_provider->DescribeDiskAt(m_index, m_path);
    if (size.sectorCount != m_identity->size.sectorCount || size.sectorSize != m_identity->size.sectorSize ||
        !SameDescription(described, m_identity->described))
        return Recognition::kAnotherDisk;
    // The sampled sectors are read from the drive: what the system holds in
    // memory may be of the disk that was there before.
    const auto read = [this](std::int64_t sector, unsigned char* out) {
        const RawResult r = ReadRaw(out, sector, 1, true);
        return DiskSamples::ReadBack{r.ok != 0, r.notAnswering};
    };
    const bool serialShows = described && !described->serial.empty();
    switch (m_samples.Compare(read, static_cast<std::size_t>(m_map.Bad().GetSectorSize()), serialShows)) {
    case DiskSamples::Verdict::kSame: return Recognition::kTheDisk;
    case DiskSamples::Verdict::kOther: return Recognition::kAnotherDisk;
    case DiskSamples::Verdict::kUnread: return Recognition::kSilent;
    case DiskSamples::Verdict::kTooFew: break;
    }
    return Recognition::kCannotTell;
}

namespace {

// A disk's handle whose reads all go to the medium.
class MediumReads final : public platform::IBlockDevice {
public:
    explicit MediumReads(std::shared_ptr<platform::IBlockDevice> device) : m_device(std::move(device)) {}
    platform::BlockReadResult ReadAt(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        return m_device->ReadFromMedium(offset, buffer, bytes);
    }
    platform::BlockReadResult ReadFromMedium(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        return m_device->ReadFromMedium(offset, buffer, bytes);
    }
    std::optional<platform::DiskGeometry> Geometry() override { return m_device->Geometry(); }
    std::optional<std::uint64_t> LengthBytes() override { return m_device->LengthBytes(); }
    std::optional<std::uint64_t> ReadCapacity10(int target) override { return m_device->ReadCapacity10(target); }

private:
    std::shared_ptr<platform::IBlockDevice> m_device;
};

}  // namespace

std::shared_ptr<platform::IBlockDevice> CDiskDevice::MediumHandle() const {
    return m_handle ? std::make_shared<MediumReads>(m_handle) : nullptr;
}
