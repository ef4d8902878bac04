// A physical disk (or a disk image standing in for one), read-only, with a
// serialised read path, a reopen when the medium reports "not ready", and
// unreadable stretches answered with zeros (see BadSectorRangeSet).
#pragma once

#include "platform/os/BlockDevice.h"
#include "platform/os/BlockDeviceLayout.h"
#include "storage/AlignedBuffer.h"
#include "storage/BadSectorRangeSet.h"
#include "storage/CriticalSection.h"
#include "storage/DiskDescriptorInfo.h"
#include "storage/IStorageDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class IDiskProvider;

class CDiskDevice : public IStorageDevice {
public:
    static constexpr std::size_t kBounceBufferBytes = 4194304;
    static constexpr int kHighestDiskIndex = 19;
    // Probe of a failed read: blocks of 2048 sectors at 50, 25, 12 blocks on.
    static constexpr std::int64_t kProbeBlockSectors = 2048;
    static constexpr int kProbeMinMultiplier = 10;
    static constexpr int kProbeStartMultiplier = 50;

    // Opens disk `diskIndex` of `provider` (the system's catalogue when null).
    // A disk that cannot be opened still yields an object; see IsOpen.
    explicit CDiskDevice(int diskIndex, IDiskProvider* provider = nullptr);
    ~CDiskDevice() override;

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    // Never zero-fills: an unreadable sector fails the read, and no bad range
    // is probed or recorded.
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    std::int64_t GetSectorCount() override;
    std::uint32_t GetSectorSize() override;
    // 0 for an index outside 0..19 or a disk that does not open.
    int Open() override;
    int Close() override;

    int IsOpen();
    // errno of the last failed open, 0 after a successful one (for diagnosis).
    int GetOpenError() const { return m_openError.load(); }
    // The made-up geometry; 0 when the disk no longer answers.
    int GetGeometry(platform::DiskGeometry* out);
    // The medium's length in bytes, also what lies past its last whole
    // sector; nothing when the disk does not answer.
    std::optional<std::uint64_t> GetLengthBytes();
    // The disk index, or -1 outside 0..20.
    int GetDiskNumber() const;
    int IsDynamic() const { return m_dynamic.load(); }
    // The partitions the system knows on this disk; 0 when it cannot say.
    int GetDriveLayout(std::vector<platform::BlockPartitionSlice>* out);
    // Fills `out` (zeroed first); 1 when the system describes the disk.
    int QueryDeviceDescriptor(DiskDescriptorInfo* out);

    // Whether [first, end) shares a sector with a recorded bad range.
    bool IsInBadRange(std::int64_t first, std::int64_t end);
    std::vector<BadSectorRange> GetBadRanges() { return m_badRanges.Ranges(); }

private:
    struct RawResult {
        int ok = 0;
        int error = 0;          // errno of a failed read
        bool wroteTarget = false;
    };
    int Read(void* buffer, std::int64_t firstSector, std::int64_t count, bool zeroFillBadSectors);
    RawResult ReadRaw(unsigned char* target, std::int64_t first, std::int64_t count, bool zeroFillBadSectors);
    void ProbeBadRange(std::int64_t first, std::int64_t blockSectors, int minMultiplier, int startMultiplier);

    IDiskProvider* m_provider;
    int m_index;
    CCriticalSectionLock m_readLock;
    std::unique_ptr<platform::IBlockDevice> m_handle;
    AlignedBuffer m_bounce;
    bool m_bounceTried = false;
    std::atomic<int> m_dynamic{0};
    std::atomic<int> m_openError{0};
    std::atomic<std::int64_t> m_sectorCount{0};
    int m_reopenCounter = 0;
    // Reads made while the disk reopens itself do not reopen it again.
    bool m_reopening = false;
    BadSectorRangeSet m_badRanges;
};
