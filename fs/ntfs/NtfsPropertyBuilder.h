// Turning an MFT record into the properties of a found file: the name chosen
// among the $FILE_NAME attributes, the parent, times, attributes, size and the
// resident or non-resident data runs.
#pragma once

#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsLayout.h"
#include "fs/ntfs/NtfsRunList.h"

#include <cstdint>
#include <memory>

class CNTFSFileRecord;
class CNoneResidentNTFSDataRunList;
class CResidentNTFSDataRunList;

// Name, parent, folder flag, times and size from the $FILE_NAME attributes (a
// second one in the Windows namespace names the file). outParent is written
// when a parent is known. False without a usable name.
bool FillNTFSInfoFromFileName(CNTFSFileRecord& record, CNTFSFileInfo& info, std::int64_t* outParent);
// Times and the read-only, hidden, system, archive and reparse bits.
void FillNTFSInfoFromStandardInformation(CNTFSFileRecord& record, CNTFSFileInfo& info);
// The unnamed $DATA runs (resident or non-resident) and the size they give.
// Runs that name a cluster a second time end the file there (its size with
// it) and set the damaged state bit: the same clusters are never read twice.
// So do runs reaching into `metadataRuns` (the $MFT's own clusters, when
// known): those clusters belong to the file system, not to the file.
bool FillNTFSInfoDataRuns(CNTFSFileRecord& record, CNTFSFileInfo& info, std::int64_t clusterBytes,
                          const CNTFSRunList* metadataRuns = nullptr);

// The extents (sorted by VCN) with every cluster from VCN `keptClusters` on
// made sparse: the part of a file past its initialized size.
CNTFSRunList ZeroPastCluster(const CNTFSRunList& extents, std::int64_t keptClusters);

// The first VCN whose cluster an extent before it (in list order, sorted by
// VCN) already holds; -1 when no cluster is named twice. A file whose runs
// name a cluster again was not written that way: its records are damaged.
std::int64_t FirstRepeatedClusterVcn(const CNTFSRunList& extents);
// The first VCN whose cluster one of `held` holds (in `extents`' VCN order,
// sorted by VCN); -1 when none does. Sparse extents hold nothing.
std::int64_t FirstVcnInsideRuns(const CNTFSRunList& extents, const CNTFSRunList& held);
// The extents below VCN `keptClusters`, the rest left out.
CNTFSRunList CutAtCluster(const CNTFSRunList& extents, std::int64_t keptClusters);

// A new properties object, or null for a record without image or usable name.
// clusterBytes: sectors per cluster x sector size. metadataRuns: the $MFT's
// runs where known; the caller leaves it null for the metadata files.
platform::RefPtr<CNTFSFileProperties> BuildNTFSFileProperties(std::int64_t recordSector, CNTFSFileRecord& record,
                                                              std::int64_t clusterBytes, std::int64_t* outParent,
                                                              const CNTFSRunList* metadataRuns = nullptr);

// One run {LCN, length} per extent in list order; null for an empty list.
std::unique_ptr<CNoneResidentNTFSDataRunList> MakeNTFSNonResidentRunList(const CNTFSRunList& runs,
                                                                         std::int64_t* outTotalClusters);
// The run {recordSector, 1} with the value's offset inside the record.
std::unique_ptr<CResidentNTFSDataRunList> MakeNTFSResidentRunList(ntfs::Bytes attribute, std::int64_t recordSector,
                                                                  std::size_t attributeOffset,
                                                                  std::uint32_t* outValueLength);

// A size past `roomBytes` (the volume's bytes, or the device's where the
// volume is not known) is cut there and the damaged state bit set: no file
// is listed larger than what holds it without saying it is damaged.
void CutNTFSSizeAtRoom(CNTFSFileProperties& properties, std::int64_t roomBytes);
// A negative size of a non-resident file becomes its clusters x spc x 512.
void FixNTFSNegativeSize(CNTFSFileProperties& properties, std::uint32_t sectorsPerCluster);
// At least 1024 bytes forming a metadata-file record.
bool IsNTFSMetadataFileImage(ntfs::Bytes image);
