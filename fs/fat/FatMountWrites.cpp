#include "fs/fat/FatMountWrites.h"

#include "fs/fat/CExFatDBR.h"
#include "fs/fat/CFATDBR.h"
#include "fs/fat/CFATTables.h"
#include "fs/fat/ExFatBootSectorLayout.h"

#include <cstddef>

namespace {

constexpr std::size_t kFat16State = 37;
constexpr std::size_t kFat32State = 65;
// FSInfo: its three signatures, and the two counts between them.
constexpr std::uint32_t kFsInfoLead = 0x41615252;
constexpr std::uint32_t kFsInfoStruct = 0x61417272;
constexpr std::uint32_t kFsInfoTrail = 0xAA550000;
constexpr std::size_t kFsInfoStructAt = 484;
constexpr std::size_t kFsInfoFreeCount = 488;
constexpr std::size_t kFsInfoNextFree = 492;
constexpr std::size_t kFsInfoTrailAt = 508;
// exFAT VolumeFlags: VolumeDirty and MediaFailure (ActiveFat is no mark).
constexpr std::uint8_t kExFatMountFlags = 0x06;

void Whole(std::size_t offset, std::size_t length, MountWrittenBytes& out) {
    for (std::size_t i = 0; i < length; ++i) out.push_back(MountWrittenByte{offset + i, 0xFF});
}

}  // namespace

void FatMountWrittenBytes(platform::Bytes sector, MountWrittenBytes& out) {
    const CFATDBR boot(sector, static_cast<std::uint32_t>(sector.size()));
    if (boot.GetFATType() == kFat32) Whole(kFat32State, 1, out);
    else if (boot.IsFAT()) Whole(kFat16State, 1, out);
    // Entry 1's top bits: FAT32 0x0C000000 (byte 7), FAT16 0xC000 (byte 3).
    // A sector may look like the start of either; each is set aside.
    if (IsFAT32MediaStart(sector, kAnyFatMedia, true)) out.push_back(MountWrittenByte{7, 0x0C});
    if (IsFAT16MediaStart(sector, kAnyFatMedia, true)) out.push_back(MountWrittenByte{3, 0xC0});
    const platform::ByteReader r(sector);
    if (r.U32Or(0) == kFsInfoLead && r.U32Or(kFsInfoStructAt) == kFsInfoStruct && r.U32Or(kFsInfoTrailAt) == kFsInfoTrail)
        Whole(kFsInfoFreeCount, kFsInfoNextFree + 4 - kFsInfoFreeCount, out);
}

void ExFatMountWrittenBytes(platform::Bytes sector, MountWrittenBytes& out) {
    if (!CExFatDBR(sector).IsValid(static_cast<std::uint32_t>(sector.size()))) return;
    out.push_back(MountWrittenByte{offsetof(ExFatBootSectorLayout, volumeFlags), kExFatMountFlags});
    Whole(offsetof(ExFatBootSectorLayout, percentInUse), 1, out);
}
