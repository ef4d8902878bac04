// Reads the LDM database of every dynamic disk of an enumeration and turns
// each complete volume into a volume device over its member disks, described
// for the partition list. Every disk of a group carries the same database, so
// a volume met again on another disk of its group is listed once.
#pragma once

#include "storage/collection/DynamicVolumeSource.h"
#include "storage/dynamic/IDynamicDevice.h"
#include "storage/ldm/LdmRecordParser.h"
#include "storage/ldm/LdmRecords.h"

#include <memory>
#include <string>
#include <vector>

class CLdmDatabase : public IDynamicVolumeSource {
public:
    // Every disk is tried in order; basic disks have no PRIVHEAD and give none.
    std::vector<DynamicVolumeInfo> CollectDynamicVolumes(const DiskList& disks) override;

    // One disk's database: its volumes appended to `out`; false when the disk
    // has no PRIVHEAD.
    bool ReadDisk(const std::shared_ptr<CDiskDevice>& disk, std::vector<DynamicVolumeInfo>& out);
    void ParseDatabase(const std::vector<LdmRawRecord>& records, std::vector<DynamicVolumeInfo>& out);
    void BuildVolumes(const LdmRecordSet& set, std::vector<DynamicVolumeInfo>& out);

    // The first dynamic disk of the enumeration whose PRIVHEAD carries the
    // identifier (compared without regard to letter case); `head` then holds
    // that PRIVHEAD.
    std::shared_ptr<CDiskDevice> FindDiskDevice(const std::string& diskId, LdmPrivHead& head);

    // Member extents of a component's partitions, at most as many as it
    // claims, in its list order.
    MemberExtentList BuildMemberExtents(const LdmComponentRecord& component);

private:
    LdmVolumeDescription FillVolumeDescription(const LdmVolumeRecord& volume);
    std::unique_ptr<IDynamicDevice> CreateVolumeDevice(const LdmVolumeRecord& volume, LdmVolumeDescription& description,
                                                       const MemberExtentList& list1, const MemberExtentList& list2);
    void AddVolumeIfNew(std::unique_ptr<IDynamicDevice> device, const LdmVolumeRecord& volume,
                        std::vector<DynamicVolumeInfo>& out);
    void DescribeVolume(std::shared_ptr<IDynamicDevice> device, std::vector<DynamicVolumeInfo>& out);

    DiskList m_disks;
    std::shared_ptr<CDiskDevice> m_current;
};

// Whether the volume's tree is whole: a known type code, components of known
// types, each with partitions that all have their disk record.
bool IsVolumeComplete(const LdmVolumeRecord& volume);

// Before a volume device is made: its file system from the partition type,
// corrected by the boot sector read through the first member, and its size
// from the members when all are present, else from that boot sector.
void PrepareVolume(std::int32_t typeCode, LdmVolumeDescription& description, const MemberExtentList& members);
