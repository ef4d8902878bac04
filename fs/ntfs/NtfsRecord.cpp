#include "fs/ntfs/NtfsRecord.h"

#include "fs/ntfs/NtfsFixup.h"
#include "platform/os/ByteReader.h"

#include <cstddef>
#include <cstring>

using ntfs::FileRecordHeader;

bool IsValidNTFSFileRecordHeader(ntfs::Bytes image) {
    platform::ByteReader r(image);
    auto magic = r.Span(0, 4);
    if (!magic || std::memcmp(magic->data(), "FILE", 4) != 0) return false;
    const auto usaOffset = r.U16(offsetof(FileRecordHeader, usaOffset));
    const auto usaCount = r.U16(offsetof(FileRecordHeader, usaCount));
    const auto allocated = r.U32(offsetof(FileRecordHeader, allocatedSize));
    if (!usaOffset || !usaCount || !allocated) return false;
    if (*usaCount > 16) return false;
    if (*allocated > 4096 || *allocated % 1024 != 0) return false;
    // Compared unsigned, so a count of 0 fails.
    if (static_cast<std::uint16_t>(*usaCount - 1) > *allocated / 512) return false;
    return *usaOffset >= 42 && *usaOffset <= 256;
}

namespace {

// Strides the record fix-up covers: count - 1 saved words, at most two.
unsigned RecordFixupStrides(const platform::ByteReader& r) {
    const unsigned count = r.U16Or(offsetof(FileRecordHeader, usaCount));
    if (count <= 1) return 0;
    return count - 1 < 2 ? count - 1 : 2;
}

}  // namespace

namespace {

std::size_t RecordUsaOffset(ntfs::Bytes image) {
    return platform::ByteReader(image).U16Or(offsetof(FileRecordHeader, usaOffset));
}

}  // namespace

bool CheckNTFSRecordFixup(ntfs::Bytes image) {
    if (image.size() < ntfs::kRecordCoreSize) return false;
    const unsigned strides = RecordFixupStrides(platform::ByteReader(image));
    return strides == 0 || ntfs::CheckFixupStrides(image, RecordUsaOffset(image), strides);
}

bool ApplyNTFSRecordFixup(ntfs::MutableBytes image) {
    if (!CheckNTFSRecordFixup(image)) return false;
    return ntfs::ApplyFixupStrides(image, RecordUsaOffset(image), RecordFixupStrides(platform::ByteReader(image)));
}

bool UndoNTFSRecordFixup(ntfs::MutableBytes image) {
    if (image.size() < ntfs::kRecordCoreSize) return false;
    return ntfs::UndoFixupStrides(image, RecordUsaOffset(image), RecordFixupStrides(platform::ByteReader(image)));
}

bool IsValidNTFSFileRecord(ntfs::MutableBytes image) {
    if (image.size() < ntfs::kRecordCoreSize || !IsValidNTFSFileRecordHeader(image)) return false;
    const bool applied = CheckNTFSRecordFixup(image) && ApplyNTFSRecordFixup(image);
    const bool ok = ValidateNTFSAttributes(image);
    if (applied) UndoNTFSRecordFixup(image);
    return ok;
}

bool IsNTFSRecordInUse(ntfs::Bytes image) { return (GetNTFSRecordFlags(image) & ntfs::kRecordInUse) != 0; }
bool IsNTFSDirectoryRecord(ntfs::Bytes image) { return (GetNTFSRecordFlags(image) & ntfs::kRecordDirectory) != 0; }
std::uint16_t GetNTFSRecordFlags(ntfs::Bytes image) {
    return platform::ByteReader(image).U16Or(offsetof(FileRecordHeader, flags));
}
bool IsNTFSExtensionRecord(ntfs::Bytes image) {
    return platform::ByteReader(image).U64Or(offsetof(FileRecordHeader, baseReference)) != 0;
}
std::uint64_t GetNTFSBaseRecordReference(ntfs::Bytes image) {
    return platform::ByteReader(image).U64Or(offsetof(FileRecordHeader, baseReference)) & ntfs::kRecordNumberMask;
}
bool HasNTFSAttributeList(ntfs::Bytes image) { return FindNTFSAttribute(image, ntfs::kAttrAttributeList, 0).has_value(); }
bool HasNTFSRecordNumberField(ntfs::Bytes image) {
    platform::ByteReader r(image);
    return r.U16Or(offsetof(FileRecordHeader, usaOffset)) >= 48 &&
           r.U16(offsetof(FileRecordHeader, recordNumberHigh)) == 0;
}
std::uint32_t GetNTFSRecordNumberField(ntfs::Bytes image) {
    return platform::ByteReader(image).U32Or(offsetof(FileRecordHeader, recordNumber));
}
std::int64_t GetNTFSRecordLsn(ntfs::Bytes image) {
    return platform::ByteReader(image).I64(offsetof(FileRecordHeader, lsn)).value_or(0);
}
std::uint32_t GetNTFSRecordBytesInUse(ntfs::Bytes image) {
    return platform::ByteReader(image).U32Or(offsetof(FileRecordHeader, bytesInUse));
}
std::uint32_t GetNTFSRecordAllocatedSize(ntfs::Bytes image) {
    return platform::ByteReader(image).U32Or(offsetof(FileRecordHeader, allocatedSize));
}

CNTFSRecordView::CNTFSRecordView(ntfs::MutableBytes image, bool copy) {
    if (image.empty() || !IsValidNTFSFileRecord(image)) return;
    if (copy) {
        m_copy.assign(image.begin(), image.end());
        Init(m_copy);
    } else {
        Init(image);
    }
}

CNTFSRecordView::CNTFSRecordView(ntfs::Bytes image) {
    if (image.empty()) return;
    m_copy.assign(image.begin(), image.end());
    if (!IsValidNTFSFileRecord(m_copy)) {
        m_copy.clear();
        return;
    }
    Init(m_copy);
}

void CNTFSRecordView::Init(ntfs::MutableBytes image) {
    m_image = image;
    m_valid = true;
    // An image already fixed up fails the check and is used as it is.
    if (CheckNTFSRecordFixup(image.first(ntfs::kRecordCoreSize)))
        m_appliedFixup = ApplyNTFSRecordFixup(image);
}

CNTFSRecordView::~CNTFSRecordView() {
    // A private copy dies with the view; only a caller's buffer is restored.
    if (m_valid && m_appliedFixup && m_copy.empty()) UndoNTFSRecordFixup(m_image);
}

std::optional<NtfsAttributeRef> CNTFSRecordView::FindAttribute(std::uint32_t type, int index) const {
    if (!m_valid) return std::nullopt;
    return FindNTFSAttribute(m_image, type, index);
}
