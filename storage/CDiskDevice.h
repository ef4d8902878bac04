// A physical disk (or a disk image standing in for one), read-only, with a
// serialised read path and a reopen when the medium reports "not ready".
//
// A request that fails is read again in smaller pieces (64 KiB, 4 KiB, then
// single sectors), so that only the sectors whose own read fails are lost;
// those are recorded (BadSectorRangeSet) and never read again. Where pieces
// keep failing side by side, the rest of the enclosing piece is stepped over
// without reads, sparing a dying drive; stepped-over sectors are not bad.
// ReadSectors answers such a request with zeros in the sectors it could not
// read (the bad-sector switch, on by default); ReadSectorsStrict fails it.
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
#include <string>
#include <vector>

class IDiskProvider;

class CDiskDevice : public IStorageDevice {
public:
    static constexpr std::size_t kBounceBufferBytes = 4194304;
    static constexpr int kHighestDiskIndex = 19;
    // The pieces a failed request is read again in, largest first.
    static constexpr std::int64_t kPieceSectors[] = {128, 8, 1};
    // Damaged pieces side by side (pieces of several sectors whose smaller
    // pieces met that many failing sectors side by side) after which the rest
    // of the enclosing piece is stepped over; among the largest pieces, the
    // step doubles at each further failure, and a piece that reads ends it.
    // Single sectors are never stepped over.
    static constexpr int kFailuresBeforeStep = 2;

    // Opens disk `diskIndex` of `provider` (the system's catalogue when null).
    // A disk that cannot be opened still yields an object; see IsOpen.
    explicit CDiskDevice(int diskIndex, IDiskProvider* provider = nullptr);
    ~CDiskDevice() override;

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    // Never zero-fills: an unreadable sector fails the read. A request that
    // holds a recorded bad sector fails without I/O; a one-sector request
    // that fails records its sector.
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    std::int64_t GetSectorCount() override;
    ReadDamage GetReadDamage() override;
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
    // What the system called the disk when this object was made (see
    // IDiskProvider::DiskPath); empty when it could not say.
    const std::string& GetDiskPath() const { return m_path; }
    int IsDynamic() const { return m_dynamic.load(); }
    // The partitions the system knows on this disk; 0 when it cannot say.
    int GetDriveLayout(std::vector<platform::BlockPartitionSlice>* out);
    // Fills `out` (zeroed first); 1 when the system describes the disk.
    int QueryDeviceDescriptor(DiskDescriptorInfo* out);

    // Whether [first, end) shares a sector with a recorded bad sector.
    bool IsInBadRange(std::int64_t first, std::int64_t end);
    std::vector<BadSectorRange> GetBadRanges() { return m_badRanges.Ranges(); }

private:
    struct RawResult {
        int ok = 0;
        int error = 0;  // errno of a failed read
    };
    int Read(void* buffer, std::int64_t firstSector, std::int64_t count, bool zeroFillBadSectors);
    // One request inside the device, with the reopen rule; records the
    // sector of a one-sector request that fails on the medium.
    RawResult ReadWithReopen(unsigned char* target, std::int64_t first, std::int64_t count);
    RawResult ReadRaw(unsigned char* target, std::int64_t first, std::int64_t count);
    // Reads [first, first + count) in pieces of kPieceSectors[level] and
    // smaller; what does not read is left as zeros. True when the span is a
    // damaged area rather than a sector or two here and there.
    bool ReadInPieces(unsigned char* target, std::int64_t first, std::int64_t count, std::size_t level);
    // Reads a span stepped over from its end back, in pieces of
    // kPieceSectors[level] and smaller, until a sector does not read: the
    // readable sectors after a damaged area are not lost.
    void ReadBackwards(unsigned char* target, std::int64_t first, std::int64_t count, std::size_t level);

    IDiskProvider* m_provider;
    int m_index;
    std::string m_path;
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
    std::atomic<std::int64_t> m_skippedSectors{0};
};
