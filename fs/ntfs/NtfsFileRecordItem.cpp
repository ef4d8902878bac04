/*
 * Works out from a record view where a file belongs in the folder tree; an invalid view changes
 * nothing and returns false.
 */
#include "fs/ntfs/NtfsFileRecordItem.h"

#include "fs/ntfs/NtfsRecord.h"

bool CNTFSFileRecordItem::InitFromView(const CNTFSRecordView& view, std::int64_t recordSector) {
    if (!view.IsValid()) return false;
    using FN = CNTFSFileRecordFileNameAttribute;
    m_directory = view.IsDirectory() ? 1 : 0;
    if (view.HasRecordNumberField()) m_recordNumber = view.GetRecordNumberField();
    m_parent = -1;
    // The second name is preferred: parents 3 and 7 in names 1 and 0 give 7, since 3 is below 5.
    for (int index : {1, 0}) {
        const auto name = view.FindAttribute(ntfs::kAttrFileName, index);
        if (name && FN::GetParentRecordNumber(name->bytes) >= 5) {
            m_parent = FN::GetParentRecordNumber(name->bytes);
            break;
        }
    }
    m_recordSector = recordSector;
    return true;
}

bool CNTFSFileRecordItem::InitFromBytes(ntfs::Bytes image, std::int64_t recordSector) {
    CNTFSRecordView view(image);
    return InitFromView(view, recordSector);
}
