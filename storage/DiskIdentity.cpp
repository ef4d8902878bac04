// How the disk knows itself again when it is opened at its path after a
// silence: the name a disk had is free once it is unplugged, and the next disk
// plugged in may take it; an image's path may hold another file. Reading on
// from such a device would give its bytes as the scanned disk's, so a device
// at the path is the disk only when its length and sector size, what the
// system says of it, and the bytes of sectors that read before all agree.
#include "storage/CDiskDevice.h"
#include "storage/IDiskProvider.h"

#include <algorithm>
#include <cstring>

namespace {

// Failing reads of the kept sectors after which a device at the path counts
// as silent (as many as StillAnswers spends).
constexpr int kFailingSampleReads = 2;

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
    if (!data || count <= 0) return;
    const auto sectorSize = static_cast<std::size_t>(m_map.Bad().GetSectorSize());
    const auto keep = [&](ReadSample& sample, std::int64_t sector) {
        sample.sector = sector;
        sample.bytes.assign(data + static_cast<std::size_t>(sector - first) * sectorSize,
                            data + static_cast<std::size_t>(sector - first + 1) * sectorSize);
    };
    if (m_firstSample.sector < 0) keep(m_firstSample, first);
    const std::int64_t last = first + count - 1;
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
    if (size.sectorCount != m_identity->size.sectorCount || size.sectorSize != m_identity->size.sectorSize ||
        !SameDescription(m_provider->DescribeDiskAt(m_index, m_path), m_identity->described))
        return Recognition::kAnotherDisk;
    // The kept sectors, the latest first: each that reads must hold what it
    // held; one that did not read proves nothing either way.
    std::vector<const ReadSample*> samples;
    for (std::size_t i = 1; i <= kRecentSamples; ++i)
        samples.push_back(&m_recentSamples[(m_nextSample + kRecentSamples - i) % kRecentSamples]);
    samples.insert(samples.begin() + 1, &m_firstSample);
    int failed = 0;
    bool read = false, asked = false;
    for (const ReadSample* sample : samples) {
        if (sample->sector < 0 || sample->bytes.empty()) continue;
        asked = true;
        m_checkBuffer.resize(sample->bytes.size());
        if (!ReadRaw(m_checkBuffer.data(), sample->sector, 1).ok) {
            if (++failed == kFailingSampleReads) break;
            continue;
        }
        if (!std::equal(sample->bytes.begin(), sample->bytes.end(), m_checkBuffer.begin()))
            return Recognition::kAnotherDisk;
        read = true;
    }
    // Nothing read before: the length and the description are all there is.
    if (!asked) return Recognition::kTheDisk;
    return read ? Recognition::kTheDisk : Recognition::kSilent;
}
