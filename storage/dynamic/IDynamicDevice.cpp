/*
 * Compares volume types first, then member lists, gathered as pointers the devices still own.
 */
#include "storage/dynamic/IDynamicDevice.h"

bool IsSameDynamicVolume(IDynamicDevice& self, IDynamicDevice& other) {
    if (other.GetVolumeType() != self.GetVolumeType()) return false;
    std::vector<const MemberExtent*> mine, theirs;
    self.GetMembers(mine);
    other.GetMembers(theirs);
    return CompareMemberLists(mine, theirs);
}
