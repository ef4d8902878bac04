/*
 * Walks the disks of an enumeration and turns each LDM database into volume entries. For each disk
 * ReadDisk finds the PRIVHEAD, reads the configuration area through it, and hands the records to
 * ParseDatabase. Meanwhile m_current is the disk being read and m_disks the list that
 * FindDiskDevice searches.
 */
#include "storage/ldm/CLdmDatabase.h"

#include "storage/CDiskDevice.h"
#include "storage/ldm/LdmPrivHead.h"
#include "storage/ldm/LdmVblk.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

bool SameIdText(const std::string& a, const std::string& b) {
    // The casts matter: std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::vector<DynamicVolumeInfo> CLdmDatabase::CollectDynamicVolumes(const DiskList& disks) {
    // The list is complete before the first disk is read, so FindDiskDevice also covers disks that
    // come later.
    m_disks.clear();
    for (const auto& disk : disks)
        if (disk) m_disks.push_back(disk);
    std::vector<DynamicVolumeInfo> out;
    for (const auto& disk : m_disks) {
        m_current = disk;
        ReadDisk(disk, out);
    }
    m_current.reset();
    return out;
}

bool CLdmDatabase::ReadDisk(const std::shared_ptr<CDiskDevice>& disk, std::vector<DynamicVolumeInfo>& out) {
    if (!disk) return false;
    LdmPrivHead head;
    if (!FindPrivHead(*disk, head)) return false;
    // Put back after parsing, so a direct call leaves m_current as it was.
    const std::shared_ptr<CDiskDevice> previous = std::exchange(m_current, disk);
    ParseDatabase(ReadConfigArea(*disk, head), out);
    m_current = previous;
    return true;
}

void CLdmDatabase::ParseDatabase(const std::vector<LdmRawRecord>& records, std::vector<DynamicVolumeInfo>& out) {
    LdmRecordSet set = ParseRecords(records);
    // Without a current disk, sizes are converted for 512-byte sectors.
    ConvertRecordSizes(set, m_current ? m_current->GetSectorSize() : 512);
    LinkRecords(set);
    BuildVolumes(set, out);
}

std::shared_ptr<CDiskDevice> CLdmDatabase::FindDiskDevice(const std::string& diskId, LdmPrivHead& head) {
    for (const auto& disk : m_disks) {
        if (!disk->IsDynamic()) continue;
        // A fresh local for each disk keeps `head` untouched unless the identifier matches.
        LdmPrivHead found;
        if (FindPrivHead(*disk, found) && SameIdText(found.diskId, diskId)) {
            head = std::move(found);
            return disk;
        }
    }
    return nullptr;
}
