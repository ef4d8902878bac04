/*
 * Recognises NTFS system files by the name in a record's first $FILE_NAME attribute. The number
 * lookup compares that name with a fixed table and ignores the file attributes, while the stricter
 * tests also require hidden and system, so that a plain file bearing such a name is turned down.
 */
#include "fs/ntfs/NtfsMetadataFiles.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

using FileName = CNTFSFileRecordFileNameAttribute;

// The numbers also serve as positions: the $MFT detector expects record n at 2n sectors past the
// $MFT record, so $Bitmap (6) belongs 12 sectors on.
constexpr std::array<std::pair<std::u16string_view, std::int64_t>, 15> kMetadataFiles{{
    {u"$MFT", 0}, {u"$MFTMirr", 1}, {u"$LogFile", 2}, {u"$Volume", 3}, {u"$AttrDef", 4},
    {u".", 5}, {u"$Bitmap", 6}, {u"$Boot", 7}, {u"$BadClus", 8}, {u"$Secure", 9},
    {u"$UpCase", 10}, {u"$Extend", 11}, {u"$Quota", 32}, {u"$ObjId", 33}, {u"$Reparse", 34},
}};

bool HasHiddenAndSystem(const CNTFSRecordView& view) {
    const auto si = view.FindAttribute(ntfs::kAttrStandardInformation, 0);
    if (!si) return false;
    const auto fields = GetNTFSStandardInformation(si->bytes);
    // Hidden is 0x2 and system 0x4, and both must be set: 0x26 passes, 0x4 alone does not.
    return fields && (fields->fileAttributes & 0x6) == 0x6;
}

}  // namespace

bool IsNTFSFileNameEqual(ntfs::Bytes fileNameAttribute, std::u16string_view name) {
    if (FileName::GetFileNameLength(fileNameAttribute) != name.size()) return false;
    // A name cut by the attribute's end is shorter than its length byte: unequal.
    return FileName::GetName(fileNameAttribute) == name;
}

std::int64_t GetNTFSMetadataFileNumber(const CNTFSRecordView& view) {
    // An extension record only carries further attributes of another record, so a name found in it
    // must not identify a system file.
    if (!view.IsValid() || view.IsExtensionRecord()) return -1;
    const auto fn = view.FindAttribute(ntfs::kAttrFileName, 0);
    if (!fn) return -1;
    for (const auto& [name, number] : kMetadataFiles)
        if (IsNTFSFileNameEqual(fn->bytes, name)) return number;
    return -1;
}

bool IsNTFSMetadataFile(const CNTFSRecordView& view) {
    return GetNTFSMetadataFileNumber(view) != -1 && HasHiddenAndSystem(view);
}

bool IsNamedNTFSMetadataFile(const CNTFSRecordView& view, std::u16string_view name) {
    if (!view.IsValid() || !HasHiddenAndSystem(view)) return false;
    const auto fn = view.FindAttribute(ntfs::kAttrFileName, 0);
    return fn && IsNTFSFileNameEqual(fn->bytes, name);
}

bool IsNamedNTFSMetadataFile(ntfs::Bytes image, std::u16string_view name) {
    CNTFSRecordView view(image);
    return IsNamedNTFSMetadataFile(view, name);
}

bool IsNTFSFolderWithIndexAllocation(ntfs::Bytes image) {
    if (!IsNTFSDirectoryRecord(image)) return false;
    const auto ia = FindNTFSAttribute(image, ntfs::kAttrIndexAllocation, 0);
    return ia && CNTFSFileRecordAttribute::IsNonResident(ia->bytes);
}
