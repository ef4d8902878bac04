/*
 * Turns the raw bytes of an MFT record into an item with file properties, and that item into a
 * node for the folder tree. When the caller knows the partition and its $MFT, the record number is
 * worked out from the sector, attribute lists are followed and sizes can be corrected by cluster
 * size. Without them the record is read on its own. Each step returns null when the one before it
 * gave nothing.
 */
#include "fs/ntfs/NtfsDeepNodes.h"

#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsMftRuns.h"
#include "fs/ntfs/NtfsPropertyBuilder.h"
#include "fs/ntfs/NtfsQuickSearch.h"
#include "fs/ntfs/NtfsRecord.h"
#include "storage/IStorageDevice.h"

// Maps the sector to a cluster, the cluster to its place in the $MFT data, and that to a record.
// With base 1000 and 8 sectors per cluster, sector 1020 is cluster 2, remainder 4; if that cluster
// is VCN 5, the sector is 44 in the $MFT, so record 22 at two sectors per record. Sector 1021
// gives 45, which is no record start, so -1.
std::int64_t NtfsRecordNumberAt(std::int64_t sector, const NtfsRecordPlace& place, const CNTFSMftRuns& mft) {
    const std::int64_t c = place.sectorsPerCluster;
    if (c <= 0 || sector < place.clusterBase) return -1;
    const std::int64_t offset = sector - place.clusterBase;
    const std::int64_t vcn = mft.GetRuns().LcnToVcn(offset / c);
    if (vcn < 0) return -1;
    const std::int64_t inMft = vcn * c + offset % c;
    const std::int64_t perRecord = mft.GetSectorsPerRecord() > 0 ? mft.GetSectorsPerRecord() : 2;
    return inMft % perRecord == 0 ? inMft / perRecord : -1;
}

std::unique_ptr<CNTFSFileRecordItem> MakeNtfsRecordItem(ntfs::Bytes record, std::int64_t sector,
                                                        const NtfsRecordPlace* place, const CNTFSMftRuns* mft,
                                                        IStorageDevice* device) {
    if (IsNTFSMetadataFileImage(record)) return nullptr;
    const CNTFSRecordView view(record);
    if (!view.IsValid() || view.IsExtensionRecord()) return nullptr;
    auto item = std::make_unique<CNTFSFileRecordItem>();
    if (!item->InitFromView(view, sector)) return nullptr;
    // Cluster addresses mean something only with a base, a cluster size and an $MFT, so the steps
    // below that need them hang on this one flag.
    const bool placed = place && mft && place->sectorsPerCluster > 0;
    std::unique_ptr<CNTFSRecordRefList> refs;
    if (placed) {
        const std::int64_t number = NtfsRecordNumberAt(sector, *place, *mft);
        if (number != -1) item->SetRecordNumber(number);
        if (HasNTFSAttributeList(view.Image()))
            refs = BuildNTFSExtensionRefs(view.Image(), sector, static_cast<std::uint32_t>(place->sectorsPerCluster),
                                          place->clusterBase, device, *mft, mft->GetSectorsPerRecord());
    }
    // The file gets the references as a plain pointer, so ownership stays here until the
    // properties are built and is handed over only then.
    CNTFSFileRecord file(view.Image(), sector, device, refs.get());
    const std::int64_t sectorBytes = device ? device->GetSectorSize() : 512;
    const std::int64_t clusterBytes = placed ? sectorBytes * place->sectorsPerCluster : 0;
    std::int64_t parent = -1;
    auto properties = BuildNTFSFileProperties(sector, file, clusterBytes, &parent, placed ? &mft->GetRuns() : nullptr);
    if (!properties) return nullptr;
    if (placed) FixNTFSNegativeSize(*properties, static_cast<std::uint32_t>(place->sectorsPerCluster));
    if (device) CutNTFSSizeAtRoom(*properties, device->GetSectorCount() * sectorBytes);
    properties->SetRecordRefList(std::move(refs));
    // The parent the item already has wins; the one found while building the properties only fills
    // a gap.
    if (item->GetParent() == -1 && parent != -1) item->SetParent(parent);
    item->SetProperties(std::move(properties));
    return item;
}

FileNodePtr MakeNtfsItemNode(CNTFSFileRecordItem& item) {
    IFileProperties* properties = item.GetProperties();
    if (!properties) return nullptr;
    auto node = std::make_unique<CFileNode>();
    // Read before the properties leave the item, since the ID chosen below depends on them.
    const bool reparse = (properties->GetAttributes() & kAttrReparsePoint) != 0;
    node->SetProperties(item.TakeProperties());
    node->SetRecordSector(item.GetRecordSector());
    node->SetID(reparse ? kNtfsReparsePointId : item.GetRecordNumber());
    node->SetParentID(item.GetParent());
    return node;
}

FileNodePtr CreateNodeFromFileRecord(ntfs::Bytes record, std::int64_t sector, const NtfsRecordPlace* place,
                                     const CNTFSMftRuns* mft, IStorageDevice* device) {
    auto item = MakeNtfsRecordItem(record, sector, place, mft, device);
    return item ? MakeNtfsItemNode(*item) : nullptr;
}
