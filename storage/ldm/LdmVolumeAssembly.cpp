// From the linked records of one disk's database to volume devices and their
// rows' descriptions.
#include "storage/CDiskDevice.h"
#include "storage/dynamic/DynamicVolumeFactories.h"
#include "storage/ldm/CLdmDatabase.h"
#include "storage/ldm/LdmPrivHead.h"
#include "storage/ldm/LdmVolumeNames.h"
#include "storage/volumes/FileSystemTypes.h"
#include "storage/volumes/VolumeAnalyzerList.h"

#include <algorithm>

namespace {

// A member counts as present when its disk was found and has at least as many sectors as the
// member is long.
bool AllMembersPresent(const MemberExtentList& members) {
    return std::all_of(members.begin(), members.end(),
                       [](const MemberExtent& m) { return m.disk && m.disk->GetSectorCount() >= m.length; });
}

std::uint64_t SumMemberLengths(const MemberExtentList& members) {
    std::uint64_t sum = 0;
    for (const auto& m : members) sum += static_cast<std::uint64_t>(m.length);
    return sum;
}

// BuildMemberExtents delivers members last in the database first, so their order is settled here.
// Members that compare equal keep the order they came in.
void SortMembers(MemberExtentList& members) {
    std::stable_sort(members.begin(), members.end(), CompareMemberExtentOrder);
}

}  // namespace

// Judges the database links, not the attached disks: a partition must have a disk record, but that
// disk may be absent and still pass. BuildVolumes relies on this check when it takes the first
// component without testing for one.
bool IsVolumeComplete(const LdmVolumeRecord& volume) {
    if (volume.typeCode != 3 && volume.typeCode != 4) return false;
    if (volume.components.empty()) return false;
    return std::all_of(volume.components.begin(), volume.components.end(), [](const LdmComponentRecord* c) {
        return c->type >= 1 && c->type <= 3 && !c->partitions.empty() &&
               std::all_of(c->partitions.begin(), c->partitions.end(),
                           [](const LdmPartitionRecord* p) { return p->disk != nullptr; });
    });
}

// Settles the file system type and size, and has to run before the factories, which are handed the
// description. The members must already be sorted, since the first one is read as the start of the
// volume. A recognised boot sector outweighs the partition type.
void PrepareVolume(std::int32_t typeCode, LdmVolumeDescription& description, const MemberExtentList& members) {
    description.fileSystemType = FileSystemTypeFromPartitionType(description.partitionType);
    // The volume's first sector lies at the start of its first member.
    std::optional<RecognizedVolume> boot;
    if (!members.empty() && members.front().disk)
        boot = RecognizeVolume(members.front().disk.get(), members.front().firstSector);
    if (boot && boot->fileSystemType != FsType::kUnknown) description.fileSystemType = boot->fileSystemType;

    if (AllMembersPresent(members)) {
        std::uint64_t size = SumMemberLengths(members);
        // One member's worth of space goes to parity: three members of 1000 sectors give 3000 * 2
        // / 3 = 2000.
        if (typeCode == kVolumeRaid5) size = size * (members.size() - 1) / members.size();
        description.size = static_cast<std::int64_t>(size);
        return;
    }
    // With a member missing, the size the file system claims; NTFS keeps a
    // copy of its boot sector in the sector after the size it states. A file
    // system that states no size leaves the database's size.
    if (!boot || boot->totalSectors <= 0) return;
    // An NTFS boot sector that states 204799 sectors gives a volume of 204800.
    description.size = boot->fileSystemType == FsType::kNtfs ? boot->totalSectors + 1 : boot->totalSectors;
}

LdmVolumeDescription CLdmDatabase::FillVolumeDescription(const LdmVolumeRecord& volume) {
    LdmVolumeDescription d;
    d.partitionType = volume.partitionType;
    // A starting value from the database, which PrepareVolume replaces when the members or the
    // boot sector give a better one.
    d.size = static_cast<std::int64_t>(volume.size);
    d.volumeName = volume.name.substr(0, LdmVolumeDescription::kVolumeNameBytes);
    LdmPrivHead head;
    // The group name comes from the PRIVHEAD of the current disk and stays empty when none is
    // found.
    if (m_current && FindPrivHead(*m_current, head))
        d.diskGroupName = head.diskGroupName.substr(0, LdmVolumeDescription::kGroupNameBytes);
    return d;
}

// Gives one extent per linked partition, up to the component's stated count. A partition whose
// disk is not found still gets an extent, with a null disk, so that the gap remains visible to
// PrepareVolume and the factories.
MemberExtentList CLdmDatabase::BuildMemberExtents(const LdmComponentRecord& component) {
    // The fallback of 512 also keeps the division below from dividing by zero.
    const std::uint32_t sectorSize = m_current && m_current->GetSectorSize() ? m_current->GetSectorSize() : 512;
    MemberExtentList members;
    for (const LdmPartitionRecord* p : component.partitions) {
        // The list runs last in the database first, so when there are too many partitions the
        // earliest records are left out.
        if (members.size() >= component.partitionCount) break;
        MemberExtent m;
        m.columnIndex = static_cast<std::uint32_t>(p->columnIndex);
        if (p->disk) m.diskId = p->disk->diskId.substr(0, ldm_width::kDiskId - 1);
        LdmPrivHead head;
        std::shared_ptr<CDiskDevice> disk = FindDiskDevice(m.diskId, head);
        if (disk) {
            // The partition's start counts from the data area of its own disk, so that disk's
            // PRIVHEAD supplies the base: start 2048 with a logical start of 63 gives sector 2111.
            // The sum is unsigned so that damaged values wrap instead of overflowing.
            m.firstSector = static_cast<std::int64_t>(static_cast<std::uint64_t>(p->start) + head.logicalDiskStart);
            m.disk = std::move(disk);
        }
        // 8192 units of 512 bytes are 1024 sectors of 4096. The length below is taken as it is,
        // because ConvertRecordSizes handles that field.
        m.volumeOffset =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(p->volumeOffset) * 512u) / static_cast<std::int64_t>(sectorSize);
        m.length = p->size;
        members.push_back(std::move(m));
    }
    return members;
}

// Picks the factory from the volume's type code, its stated component count and the first
// component's type. A null result makes BuildVolumes leave the volume out of the list.
std::unique_ptr<IDynamicDevice> CLdmDatabase::CreateVolumeDevice(const LdmVolumeRecord& volume,
                                                                 LdmVolumeDescription& description,
                                                                 const MemberExtentList& list1,
                                                                 const MemberExtentList& list2) {
    // Builds one half of a mirror. A missing component, or one that is neither striped nor
    // concatenated, gives null.
    const auto component = [](const LdmComponentRecord* c, std::int32_t typeCode, const LdmVolumeDescription& d,
                              const MemberExtentList& members) -> std::unique_ptr<IDynamicDevice> {
        if (!c) return nullptr;
        if (c->type == 1) return CreateStripedVolumeDevice(typeCode, d, members);
        if (c->type == 2)
            return c->partitions.size() < 2 ? CreateSimpleVolumeDevice(typeCode, d, members)
                                            : CreateSpannedVolumeDevice(typeCode, d, members);
        return nullptr;
    };
    // Components are linked last in the database first, so this is the later record; components
    // after the second are not used.
    const LdmComponentRecord* first = volume.components.empty() ? nullptr : volume.components[0];
    const LdmComponentRecord* second = volume.components.size() > 1 ? volume.components[1] : nullptr;
    // The count stated in the database decides, not the number linked, so a mirror that lost one
    // component record is still built as a mirror, with a null second half.
    if (volume.typeCode == 3 && volume.componentCount > 1) {
        // The first list alone sets the size: both halves hold the same data, so adding them up
        // would double it.
        PrepareVolume(kVolumeMirror, description, list1);
        auto plex1 = component(first, kVolumeMirror, description, list1);
        auto plex2 = component(second, kVolumeMirror, description, list2);
        return CreateMirrorVolumeDevice(kVolumeMirror, description, std::move(plex1), std::move(plex2));
    }
    if (volume.typeCode == 3 && first) {
        std::int32_t code = 0;
        // A concatenated component with one partition is a simple volume, with two or more a
        // spanned one.
        if (first->type == 1) code = kVolumeStriped;
        else if (first->type == 2) code = first->partitions.size() < 2 ? kVolumeSimple : kVolumeSpanned;
        else if (first->type == 3) code = kVolumeRaid5;
        else return nullptr;
        PrepareVolume(code, description, list1);
        switch (code) {
        case kVolumeStriped: return CreateStripedVolumeDevice(code, description, list1);
        case kVolumeSimple: return CreateSimpleVolumeDevice(code, description, list1);
        case kVolumeSpanned: return CreateSpannedVolumeDevice(code, description, list1);
        default: return CreateRaid5VolumeDevice(code, description, list1);
        }
    }
    // Here the component's type is not consulted; the type code alone makes it RAID-5.
    if (volume.typeCode == 4) {
        PrepareVolume(kVolumeRaid5, description, list1);
        return CreateRaid5VolumeDevice(kVolumeRaid5, description, list1);
    }
    return nullptr;
}

void CLdmDatabase::BuildVolumes(const LdmRecordSet& set, std::vector<DynamicVolumeInfo>& out) {
    for (const LdmVolumeRecord& volume : set.volumes) {
        if (!IsVolumeComplete(volume)) continue;
        LdmVolumeDescription description = FillVolumeDescription(volume);
        MemberExtentList list1 = BuildMemberExtents(*volume.components[0]);
        MemberExtentList list2;
        if (volume.components.size() > 1) list2 = BuildMemberExtents(*volume.components[1]);
        // Sorting comes before CreateVolumeDevice, because PrepareVolume reads the boot sector
        // through the front of the first list.
        SortMembers(list1);
        SortMembers(list2);
        if (auto device = CreateVolumeDevice(volume, description, list1, list2))
            AddVolumeIfNew(std::move(device), volume, out);
    }
}

// The volume listed first stays; a duplicate is destroyed on return, as this method owns the
// device.
void CLdmDatabase::AddVolumeIfNew(std::unique_ptr<IDynamicDevice> device, const LdmVolumeRecord& /*volume*/,
                                  std::vector<DynamicVolumeInfo>& out) {
    for (const DynamicVolumeInfo& listed : out) {
        // Null when the listed device is not a dynamic one, and such an entry is passed over.
        auto* other = dynamic_cast<IDynamicDevice*>(listed.device.get());
        // The same volume read from another disk of its group.
        if (other == device.get() || (other && device->IsSameVolume(*other))) return;
    }
    DescribeVolume(std::shared_ptr<IDynamicDevice>(std::move(device)), out);
}

void CLdmDatabase::DescribeVolume(std::shared_ptr<IDynamicDevice> device, std::vector<DynamicVolumeInfo>& out) {
    DynamicVolumeInfo info;
    info.size = device->GetSectorCount();
    info.volumeTypeName = GetVolumeTypeName(device->GetVolumeType());
    // The analysers decide over the assembled volume; the database's and the
    // first member's opinion only stand for the boot-sector size above.
    info.fileSystemType = FsType::kUnknown;
    // Sector 0 of the assembled device is the volume's own first sector, whichever disk holds it.
    if (const auto recognized = RecognizeVolume(device.get(), 0)) {
        info.fileSystemType = recognized->fileSystemType;
        info.label = recognized->label;
    }
    std::vector<const MemberExtent*> members;
    // The members are copied into the row by value, apart from the disk, which is shared. A member
    // without a disk gives a null pointer in the row.
    device->GetMembers(members);
    for (const MemberExtent* m : members)
        info.members.push_back({m->firstSector, m->length, std::dynamic_pointer_cast<CDiskDevice>(m->disk)});
    // The device is handed over last because the steps above still use it.
    info.device = std::move(device);
    out.push_back(std::move(info));
}
