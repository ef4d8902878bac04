// The folder tree of one NTFS partition the deep search rebuilt: every record
// sector the scan noted inside the partition is read back (in windows), each
// valid record becomes an item, items are grouped by the $MFT whose data
// holds them, each group is linked from its root folder (record 5) down, and
// what no walk meets is linked among itself under "Other lost files". Files
// whose record shows size 0 are repaired from the $LogFile of a found $MFT.
// A record the disk no longer gives (it stopped answering) is taken from the
// records the scan kept, and every other read of the tree making is filled
// from them where the disk refuses it.
#pragma once

#include "engine/CFileNode.h"
#include "fs/ntfs/NtfsMftDetector.h"
#include "fs/ntfs/NtfsPartitionCandidate.h"
#include "fs/ntfs/NtfsRecordEvidence.h"

#include <string>
#include <vector>

class IRecoveryFilter;
class IStorageDevice;
class KeptSectors;

// What the deep search lends the tree making.
struct NtfsTreeSources {
    IStorageDevice* device = nullptr;
    NtfsMftEvidence* mfts = nullptr;                   // $MFT list and $LogFile readers
    const std::vector<NtfsRecordRun>* runs = nullptr;  // record sectors noted during the scan
    IRecoveryFilter* filter = nullptr;                 // items it refuses are left out; none: all kept
    const KeptSectors* kept = nullptr;                 // sectors of the records the scan read; none: the disk alone
};

// ID and name of the folder of records that no walk from a root meets.
inline constexpr std::int64_t kNtfsOtherLostFilesId = -14;
inline constexpr const char* kNtfsOtherLostFilesName = "Other lost files";

// The partition's root named `name` (holding the partition's cluster base and
// cluster size), or null when the sources are incomplete. The readers of the
// $LogFile files used are reset before it returns.
FileNodeTreePtr BuildNtfsPartitionTree(const NtfsTreeSources& sources, const CSearchedNTFSPartitionInfo& partition,
                                       const std::string& name);
