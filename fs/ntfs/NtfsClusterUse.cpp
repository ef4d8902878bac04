/*
 * Builds a bitmap of occupied clusters by giving the general tree walk an all-clear map and a
 * callback that adds the NTFS part, the file records.
 */
#include "fs/ntfs/NtfsClusterUse.h"

#include "engine/IDataRunList.h"
#include "engine/search/TreeClusterUse.h"
#include "fs/ntfs/NtfsFileProperties.h"

std::vector<bool> MapNtfsClustersInUse(const CFileNode& root, const NtfsClusterGeometry& g) {
    if (g.sectorsPerCluster <= 0 || g.clusterCount <= 0) return {};
    std::vector<bool> bits(static_cast<std::size_t>(g.clusterCount), false);
    // A record spans two sectors; a resident file's data lies in its record.
    MarkTreeClustersInUse(root, {g.clusterBase, g.sectorsPerCluster}, bits,
                          [](const CFileNode& node, const IDataRunList* runs, TreeClusterMarker& marker) {
                              // `runs` may be null, so it is tested first. Nodes with other
                              // properties mark their record only when their data is resident.
                              if ((runs && runs->IsResident()) ||
                                  dynamic_cast<const CNTFSFileProperties*>(node.GetProperties()))
                                  marker.MarkSectors(node.GetRecordSector(), 2);
                          });
    return bits;
}
