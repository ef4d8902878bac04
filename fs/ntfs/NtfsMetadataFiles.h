// The NTFS metadata files ($MFT, $LogFile, ...): the name-to-record-number
// table and the tests that tell a metadata record by its first $FILE_NAME.
#pragma once

#include "fs/ntfs/NtfsRecord.h"

#include <cstdint>
#include <string_view>

// The table's record number for the first $FILE_NAME name (exact, case-
// sensitive), or -1: invalid view, extension record, no $FILE_NAME, unknown name.
std::int64_t GetNTFSMetadataFileNumber(const CNTFSRecordView& view);
// A table name whose first $STANDARD_INFORMATION has hidden and system set.
bool IsNTFSMetadataFile(const CNTFSRecordView& view);

// The first $STANDARD_INFORMATION has hidden and system set and the first
// $FILE_NAME name equals `name` exactly. The byte form views the whole image.
bool IsNamedNTFSMetadataFile(const CNTFSRecordView& view, std::u16string_view name);
bool IsNamedNTFSMetadataFile(ntfs::Bytes image, std::u16string_view name);

inline bool IsNTFSMftRecord(const CNTFSRecordView& v) { return IsNamedNTFSMetadataFile(v, u"$MFT"); }
inline bool IsNTFSMftMirrRecord(const CNTFSRecordView& v) { return IsNamedNTFSMetadataFile(v, u"$MFTMirr"); }
inline bool IsNTFSLogFileRecord(const CNTFSRecordView& v) { return IsNamedNTFSMetadataFile(v, u"$LogFile"); }
inline bool IsNTFSVolumeRecord(const CNTFSRecordView& v) { return IsNamedNTFSMetadataFile(v, u"$Volume"); }
inline bool IsNTFSAttrDefRecord(const CNTFSRecordView& v) { return IsNamedNTFSMetadataFile(v, u"$AttrDef"); }
inline bool IsNTFSUpCaseRecord(const CNTFSRecordView& v) { return IsNamedNTFSMetadataFile(v, u"$UpCase"); }
inline bool IsNTFSBitmapRecord(const CNTFSRecordView& v) { return IsNamedNTFSMetadataFile(v, u"$Bitmap"); }
inline bool IsNTFSMftRecord(ntfs::Bytes b) { return IsNamedNTFSMetadataFile(b, u"$MFT"); }
inline bool IsNTFSMftMirrRecord(ntfs::Bytes b) { return IsNamedNTFSMetadataFile(b, u"$MFTMirr"); }
inline bool IsNTFSLogFileRecord(ntfs::Bytes b) { return IsNamedNTFSMetadataFile(b, u"$LogFile"); }
inline bool IsNTFSVolumeRecord(ntfs::Bytes b) { return IsNamedNTFSMetadataFile(b, u"$Volume"); }
inline bool IsNTFSAttrDefRecord(ntfs::Bytes b) { return IsNamedNTFSMetadataFile(b, u"$AttrDef"); }
inline bool IsNTFSUpCaseRecord(ntfs::Bytes b) { return IsNamedNTFSMetadataFile(b, u"$UpCase"); }
inline bool IsNTFSBitmapRecord(ntfs::Bytes b) { return IsNamedNTFSMetadataFile(b, u"$Bitmap"); }

// A directory whose first $INDEX_ALLOCATION is non-resident.
bool IsNTFSFolderWithIndexAllocation(ntfs::Bytes image);
// The $FILE_NAME's name has exactly the characters of `name`.
bool IsNTFSFileNameEqual(ntfs::Bytes fileNameAttribute, std::u16string_view name);
