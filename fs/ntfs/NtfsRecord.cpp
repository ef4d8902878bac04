#include "fs/ntfs/NtfsRecord.h"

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

bool CheckNTFSRecordFixup(ntfs::Bytes image) {
    if (image.size() < ntfs::kRecordCoreSize) return false;
    platform::ByteReader r(image);
    const unsigned strides = RecordFixupStrides(r);
    if (strides == 0) return true;
    const auto usn = r.U16(r.U16Or(offsetof(FileRecordHeader, usaOffset)));
    if (!usn) return false;
    for (unsigned i = 0; i < strides; ++i)
        if (r.U16(i * ntfs::kStride + 510) != usn) return false;
    return true;
}

bool ApplyNTFSRecordFixup(ntfs::MutableBytes image) {
    if (!CheckNTFSRecordFixup(image)) return false;
    platform::ByteReader r(image);
    const unsigned strides = RecordFixupStrides(r);
    const std::size_t usaOffset = r.U16Or(offsetof(FileRecordHeader, usaOffset));
    // The whole array must be inside before anything is written.
    if (strides && !r.Has(usaOffset, 2 + 2 * strides)) return false;
    for (unsigned i = 0; i < strides; ++i) {
        const std::size_t slot = usaOffset + 2 + 2 * i;
        const std::size_t end = i * ntfs::kStride + 510;
        image[end] = image[slot];
        image[end + 1] = image[slot + 1];
    }
    return true;
}

bool UndoNTFSRecordFixup(ntfs::MutableBytes image) {
    if (image.size() < ntfs::kRecordCoreSize) return false;
    platform::ByteReader r(image);
    const unsigned strides = RecordFixupStrides(r);
    const std::size_t usaOffset = r.U16Or(offsetof(FileRecordHeader, usaOffset));
    if (strides && !r.Has(usaOffset, 2 + 2 * strides)) return false;
    for (unsigned i = 0; i < strides; ++i) {
        const std::size_t slot = usaOffset + 2 + 2 * i;
        const std::size_t end = i * ntfs::kStride + 510;
        image[slot] = image[end];
        image[slot + 1] = image[end + 1];
        image[end] = image[usaOffset];
        image[end + 1] = image[usaOffset + 1];
    }
    return true;
}

bool IsValidNTFSFileRecord(ntfs::MutableBytes image) {
    if (image.size() < ntfs::kRecordCoreSize || !IsValidNTFSFileRecordHeader(image)) return false;
    const bool applied = CheckNTFSRecordFixup(image) && ApplyNTFSRecordFixup(image);
    const bool ok = ValidateNTFSAttributes(image);
    if (applied) UndoNTFSRecordFixup(image);
    return ok;
}

bool IsValidNTFSFileRecordCopy(ntfs::Bytes image) {
    std::vector<std::uint8_t> copy(image.begin(), image.end());
    return IsValidNTFSFileRecord(copy);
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
