// How far into its partition an NTFS volume's data reaches, by its own
// records: the last cluster its $Bitmap marks in use and the end of its
// $MFT. A volume whose boot sector claims more than its partition held ends
// before the next volume when this lies before it.
#pragma once

#include <cstdint>

class CNTFSMftRuns;
class CNTFSRunList;
class IStorageDevice;

struct NtfsVolumePlace {
    std::int64_t clusterBase = 0;       // device sector of cluster 0
    std::uint32_t sectorsPerCluster = 0;
    std::int64_t clusterCount = 0;      // the clusters the volume claims
};

// The last device sector the volume uses: the last cluster below the cluster
// count that record 6 ($Bitmap) marks in use, or the $MFT's last cluster when
// that lies further. -1 when the $Bitmap record cannot be read or its runs
// decoded (nothing is then known).
std::int64_t NtfsLastUsedSector(IStorageDevice& device, const CNTFSMftRuns& mft, const NtfsVolumePlace& place);

// The runs of record 6's ($Bitmap) unnamed $DATA; false when the record is
// not there or its runs do not decode.
bool ReadNtfsBitmapRuns(IStorageDevice& device, const CNTFSMftRuns& mft, const NtfsVolumePlace& place,
                        CNTFSRunList& runs);
