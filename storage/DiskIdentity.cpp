// How the disk knows itself again when it is opened at its path after a
// silence: the name a disk had is free once it is unplugged, and the next disk
// plugged in may take it; an image's path may hold another file. Reading on
// from such a device would give its bytes as the scanned disk's, so a device
// at the path is the disk only when its length and sector size, what the
// system says of it, and the bytes of sectors with content that read before
// agree, and something shows it: its serial, or such a sector read again.
// Of a disk that says its serial, most of those sectors must read as they
// did (one written while it was away leaves it the disk); of one that says
// none, every one.
#include "storage/CDiskDevice.h"
#include "storage/IDiskProvider.h"

#include <algorithm>
#include <cstring>

namespace {

// Failing reads of the kept sectors after which a device at the path counts
// as silent (as many as StillAnswers spends).
constexpr int kFailingSampleReads = 2;

// Sectors with content that must read the same to show a disk that says no
// serial of itself: one is as a rule its partition table, which a copy of
// the disk, or another partitioned alike, holds too.
constexpr int kSamplesThatShow = 2;

bool SameDescription(const std::optional<platform::BlockDeviceDescriptor>& a,
                     const std::optional<platform::BlockDeviceDescriptor>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->busType == b->busType && a->vendor == b->vendor && a->product == b->product &&
                  a->serial == b->serial);
}

// Whether the sector holds more than one byte value over and over: zeros,
// or an erased medium's 0xFF, are on most disks and tell none apart.
bool HasContent(const unsigned char* sector, std::size_t size) {
    return size > 1 && std::memcmp(sector, sector + 1, size - 1) != 0;
}

}  // namespace

void CDiskDevice::KeepIdentity() {
    m_identity = Identity{QueryDiskSize(m_handle.get()), m_provider->DescribeDiskAt(m_index, m_path)};
}

void CDiskDevice::KeepReadBytes(const unsigned char* data, std::int64_t first, std::int64_t count) {
    if (!data || count <= 0) return;
    const auto sectorSize = static_cast<std::size_t>(m_map.Bad().GetSectorSize());
    const auto at = [&](std::int64_t sector) { return data + static_cast<std::size_t>(sector - first) * sectorSize; };
    const auto keep = [&](ReadSample& sample, std::int64_t sector) {
        sample.sector = sector;
        sample.bytes.assign(at(sector), at(sector) + sectorSize);
    };
    // The first sectors with content the disk gave, each once.
    for (std::int64_t s = first; s < first + count && m_firstSamples.size() < kFirstSamples; ++s) {
        if (!HasContent(at(s), sectorSize)) continue;
        if (std::any_of(m_firstSamples.begin(), m_firstSamples.end(),
                        [&](const ReadSample& kept) { return kept.sector == s; }))
            continue;
        keep(m_firstSamples.emplace_back(), s);
    }
    // The read's last sector with content; a read of none keeps nothing.
    std::int64_t last = first + count - 1;
    while (last >= first && !HasContent(at(last), sectorSize)) --last;
    if (last < first) return;
    // The latest sample is overwritten when the same sector read again.
    const std::size_t latest = (m_nextSample + kRecentSamples - 1) % kRecentSamples;
    if (m_recentSamples[latest].sector == last) {
        keep(m_recentSamples[latest], last);
        return;
    }
    keep(m_recentSamples[m_nextSample], last);
    m_nextSample = (m_nextSample + 1) % kRecentSamples;
}

CDiskDevice::Recognition CDiskDevice::Recognise() {
    const DiskSize size = QueryDiskSize(m_handle.get());
    const auto described = m_provider->DescribeDiskAt(m_index, m_path);
    if (size.sectorCount != m_identity->size.sectorCount || size.sectorSize != m_identity->size.sectorSize ||
        !SameDescription(described, m_identity->described))
        return Recognition::kAnotherDisk;
    // The same serial shows the disk; without one, only its bytes can.
    const bool serialShows = described && !described->serial.empty();
    // The kept sectors, the latest first: each that reads must hold what it
    // held; one that did not read proves nothing either way. They are read
    // from the drive: what the system holds in memory may be of the disk
    // that was there before.
    std::vector<ReadSample*> samples;
    for (std::size_t i = 1; i <= kRecentSamples; ++i)
        samples.push_back(&m_recentSamples[(m_nextSample + kRecentSamples - i) % kRecentSamples]);
    for (ReadSample& sample : m_firstSamples) samples.insert(samples.begin() + 1, &sample);
    // A disk that says its serial may have had a sector written while it
    // was away (a desktop mounting a volume marks its boot sector): it is
    // the disk when most of the kept sectors that read hold what they held.
    // Without a serial, its bytes are all that tell it from a copy of it or
    // a disk partitioned alike: every one must.
    struct Changed {
        ReadSample* sample;
        std::vector<unsigned char> now;
    };
    std::vector<Changed> changed;
    int failed = 0, same = 0, other = 0;
    bool asked = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ReadSample* sample = samples[i];
        if (sample->sector < 0 || sample->bytes.empty()) continue;
        asked = true;
        m_checkBuffer.resize(sample->bytes.size());
        if (!ReadRaw(m_checkBuffer.data(), sample->sector, 1, true).ok) {
            if (++failed == kFailingSampleReads) break;
            continue;
        }
        const bool holds = std::equal(sample->bytes.begin(), sample->bytes.end(), m_checkBuffer.begin());
        if (!holds && !serialShows) return Recognition::kAnotherDisk;
        if (!holds) changed.push_back(Changed{sample, m_checkBuffer});
        // The first and the latest sample may be one sector.
        if (std::none_of(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(i),
                         [&](const ReadSample* before) { return before->sector == sample->sector; }))
            ++(holds ? same : other);
    }
    if (other > 0) {
        if (same <= other) return Recognition::kAnotherDisk;
        // The disk as it is now is what it is known by from here on.
        for (Changed& c : changed) c.sample->bytes = std::move(c.now);
        return Recognition::kTheDisk;
    }
    if (same > 0 && (serialShows || same >= kSamplesThatShow)) return Recognition::kTheDisk;
    if (asked && same == 0) return Recognition::kSilent;
    // Too few sectors with content read before (or none read now): the
    // serial is all there is.
    return serialShows ? Recognition::kTheDisk : Recognition::kCannotTell;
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
