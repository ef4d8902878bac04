// Finding a volume's $MFT for the quick search: the boot sector at sector 0,
// record 0 through $MFT or else $MFTMirr, a $MFT spread over extension records
// through its attribute list, and the volume label from record 3.
#pragma once

#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsMftRuns.h"

#include <cstdint>
#include <string>

class IStorageDevice;

// Largest record read while locating the $MFT.
inline constexpr std::uint32_t kMaxMftLocateBytes = 64 * 1024;

// Loads `sector` into the boot sector object when it is a valid NTFS one.
bool ReadNTFSBootSector(IStorageDevice* device, std::int64_t sector, CNTFSDBR& dbr);

// Reads `count` sectors at `sector` and, when they are a valid $MFT record,
// fills the runs (from the record, or through its attribute list, which
// leaves the record sector unset).
bool ReadMftRecordZero(std::int64_t sector, std::uint32_t count, IStorageDevice* device, CNTFSMftRuns& mftRuns,
                       std::int64_t partitionStart, std::uint32_t sectorsPerCluster);

// $MFT first, $MFTMirr second; false when neither gives runs.
bool LocateNTFSMft(const CNTFSDBR& dbr, IStorageDevice* device, CNTFSMftRuns& mftRuns, std::int64_t partitionStart);

// The label of record 3, found three records after the $MFT record sector;
// false (no label) without that sector or for records outside 1024..4096 bytes.
bool ReadNTFSVolumeLabel(std::int64_t mftRecordSector, IStorageDevice* device, std::string& out,
                         std::uint32_t recordSize);
