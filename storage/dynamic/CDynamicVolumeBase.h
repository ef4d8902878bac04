// What every dynamic volume device shares: its description and kind, and the
// checks every read starts with (the buffer zeroed, a request that does not
// start inside the volume refused, one that runs past its end cut). Each
// device reads in one of two ways: the ordinary read (a failed member read
// leaves zeros where the volume kind allows it) and the strict read, which
// fails instead, so that a mirror can turn to its other half and RAID-5 can
// rebuild from parity.
#pragma once

#include "storage/dynamic/IDynamicDevice.h"

#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

class CDynamicVolumeBase : public IDynamicDevice {
public:
    CDynamicVolumeBase(std::int32_t typeCode, const LdmVolumeDescription& description)
        : m_description(description), m_typeCode(typeCode) {}

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    std::int64_t GetSectorCount() override { return m_description.size; }
    // What the member disks met, each disk counted once however many
    // extents of the volume it holds.
    ReadDamage GetReadDamage() override;
    // When any member disk stopped answering.
    bool StoppedAnswering() override;
    bool ConfirmAnswering() override;
    // A stop reaches every member disk.
    int AddDamageStop(std::function<bool()> stopped) override;
    void RemoveDamageStop(int key) override;
    int Open() override { return 1; }
    int Close() override { return 1; }

    bool IsSameVolume(IDynamicDevice& other) override { return IsSameDynamicVolume(*this, other); }
    std::int32_t GetVolumeType() override { return m_typeCode; }
    FileSystemTypeCode GetFileSystemType() override { return m_description.fileSystemType; }
    const LdmVolumeDescription& GetDescription() const override { return m_description; }

protected:
    // Reads `count` sectors at `first` (already cut to the volume) into the
    // zeroed buffer; strict: a member read that fails fails the read.
    virtual int ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, bool strict) = 0;

private:
    int Read(void* buffer, std::int64_t firstSector, std::int64_t count, bool strict);
    // The member disks present, each once.
    std::vector<IStorageDevice*> MemberDisks();

    LdmVolumeDescription m_description;
    std::int32_t m_typeCode;
    std::mutex m_stopLock;
    int m_nextStopKey = 1;                                                 // guarded by m_stopLock
    std::map<int, std::vector<std::pair<IStorageDevice*, int>>> m_stops;  // guarded by m_stopLock: each disk's key
};
