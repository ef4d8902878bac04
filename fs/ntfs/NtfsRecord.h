// MFT file records ("FILE"): the header test, the update-sequence fix-up of
// every stride, the header accessors and a view that shows a record fixed up
// for as long as it lives.
#pragma once

#include "fs/ntfs/NtfsAttribute.h"
#include "fs/ntfs/NtfsLayout.h"

#include <cstdint>
#include <optional>
#include <vector>

bool IsValidNTFSFileRecordHeader(ntfs::Bytes image);

// Fix-up of the count - 1 strides of 512 bytes the update-sequence array
// names (those that lie inside the image). Images shorter than 1024 bytes fail.
// Check: each stride ends with the update-sequence number (a count of 0 or 1
// passes with nothing to do). Apply: restores the saved words after a passing
// check, so a second application finds the check failing and changes nothing.
// Undo: puts the update-sequence number back at each stride end.
bool CheckNTFSRecordFixup(ntfs::Bytes image);
bool ApplyNTFSRecordFixup(ntfs::MutableBytes image);
bool UndoNTFSRecordFixup(ntfs::MutableBytes image);

// The header test, bytes in use within the allocated size, and every attribute
// of the walk, tested on a private copy fixed up when its check passes.
bool IsValidNTFSFileRecord(ntfs::Bytes image);

// Header accessors; a field outside the image reads as 0.
bool IsNTFSRecordInUse(ntfs::Bytes image);
bool IsNTFSDirectoryRecord(ntfs::Bytes image);
bool IsNTFSExtensionRecord(ntfs::Bytes image);
std::uint64_t GetNTFSBaseRecordReference(ntfs::Bytes image);  // 48-bit record number
bool HasNTFSAttributeList(ntfs::Bytes image);
bool HasNTFSRecordNumberField(ntfs::Bytes image);
std::uint32_t GetNTFSRecordNumberField(ntfs::Bytes image);
std::int64_t GetNTFSRecordLsn(ntfs::Bytes image);
std::uint32_t GetNTFSRecordBytesInUse(ntfs::Bytes image);
std::uint32_t GetNTFSRecordAllocatedSize(ntfs::Bytes image);
std::uint16_t GetNTFSRecordFlags(ntfs::Bytes image);

// A record image seen through the fix-up. Invalid when the image fails
// IsValidNTFSFileRecord. Over a caller's buffer (copy false) the fix-up it
// applies is undone when the view ends; with copy set it works on its own copy.
class CNTFSRecordView {
public:
    CNTFSRecordView(ntfs::MutableBytes image, bool copy);
    // Always a private copy: for bytes the caller cannot lend for change.
    explicit CNTFSRecordView(ntfs::Bytes image);
    ~CNTFSRecordView();
    CNTFSRecordView(const CNTFSRecordView&) = delete;
    CNTFSRecordView& operator=(const CNTFSRecordView&) = delete;

    bool IsValid() const { return m_valid; }
    // The fixed-up image; empty for an invalid view.
    ntfs::Bytes Image() const { return m_valid ? ntfs::Bytes(m_image) : ntfs::Bytes(); }
    std::optional<NtfsAttributeRef> FindAttribute(std::uint32_t type, int index) const;
    bool IsExtensionRecord() const { return m_valid && IsNTFSExtensionRecord(m_image); }
    bool IsDirectory() const { return m_valid && IsNTFSDirectoryRecord(m_image); }
    bool IsInUse() const { return m_valid && IsNTFSRecordInUse(m_image); }
    std::int64_t GetLsn() const { return m_valid ? GetNTFSRecordLsn(m_image) : 0; }
    bool HasRecordNumberField() const { return m_valid && HasNTFSRecordNumberField(m_image); }
    std::uint32_t GetRecordNumberField() const { return m_valid ? GetNTFSRecordNumberField(m_image) : 0; }

private:
    void Init(ntfs::MutableBytes image);

    ntfs::MutableBytes m_image;
    std::vector<std::uint8_t> m_copy;
    bool m_valid = false;
    bool m_appliedFixup = false;
};
