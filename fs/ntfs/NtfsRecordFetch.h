// Fetching a found file's MFT record again by its stored sector, to read its
// resident data or its raw encrypted (EFS) stream for recovery and previews.
#pragma once

#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsLayout.h"

#include <cstdint>
#include <memory>

class CFileNode;
class IStorageDevice;

// The record of a file node with NTFS properties; null for a file-system
// root, a folder, a node of another kind, or a record that does not read.
std::unique_ptr<CNTFSFileRecord> LoadNTFSFileRecordOfNode(const CFileNode* node, IStorageDevice* device);

// Copies a resident attribute's value when it fits in `buffer`.
bool CopyNTFSResidentValue(ntfs::Bytes attribute, ntfs::MutableBytes buffer, std::uint64_t& outLength);
// The value of the first unnamed $DATA when it is resident and fits.
bool ReadNTFSResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& outLength,
                          ntfs::MutableBytes buffer);
// An attribute's data: resident, or its runs read run by run while whole runs
// fit in `buffer` (sparse runs read as zeros). outLength is the initialized
// size, capped at the bytes read. False when a read fails.
bool ReadNTFSAttributeData(ntfs::Bytes attribute, std::uint64_t& outLength, ntfs::MutableBytes buffer,
                           std::int64_t partitionStartSector, std::uint32_t sectorsPerCluster,
                           IStorageDevice* device);
// The $LOGGED_UTILITY_STREAM of an encrypted file, accepted only when its
// first 64-bit word equals the attribute's data size.
bool ReadNTFSEfsStream(const CFileNode* node, IStorageDevice* device, std::uint64_t& outLength,
                       ntfs::MutableBytes buffer);
