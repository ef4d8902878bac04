#include "fs/ntfs/NtfsRecord.h"

#include "fs/ntfs/NtfsFixup.h"
#include "platform/os/ByteReader.h"

#include <algorithm>
#include <array>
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

// Strides the record fix-up covers: count - 1 saved words, as many as lie in
// the image (a 1024-byte view of a larger record fixes up its two strides).
unsigned RecordFixupStrides(ntfs::Bytes image) {
    const unsigned count = platform::ByteReader(image).U16Or(offsetof(FileRecordHeader, usaCount));
    if (count <= 1) return 0;
    return std::min<unsigned>(count - 1, static_cast<unsigned>(image.size() / ntfs::kStride));
}

std::size_t RecordUsaOffset(ntfs::Bytes image) {
    return platform::ByteReader(image).U16Or(offsetof(FileRecordHeader, usaOffset));
}

}  // namespace

bool CheckNTFSRecordFixup(ntfs::Bytes image) {
    if (image.size() < ntfs::kRecordCoreSize) return false;
    const unsigned strides = RecordFixupStrides(image);
    return strides == 0 || ntfs::CheckFixupStrides(image, RecordUsaOffset(image), strides);
}

bool ApplyNTFSRecordFixup(ntfs::MutableBytes image) {
    if (!CheckNTFSRecordFixup(image)) return false;
    return ntfs::ApplyFixupStrides(image, RecordUsaOffset(image), RecordFixupStrides(image));
}

bool UndoNTFSRecordFixup(ntfs::MutableBytes image) {
    if (image.size() < ntfs::kRecordCoreSize) return false;
    return ntfs::UndoFixupStrides(image, RecordUsaOffset(image), RecordFixupStrides(image));
}

bool IsValidNTFSFileRecord(ntfs::Bytes image) {
    if (image.size() < ntfs::kRecordCoreSize || !IsValidNTFSFileRecordHeader(image)) return false;
    // Bytes in use beyond the allocated record would walk into what follows it.
    if (GetNTFSRecordBytesInUse(image) > GetNTFSRecordAllocatedSize(image)) return false;
    // The test works on its own copy: the caller's bytes are never changed,
    // not even for a moment (another reader may share them). A valid record
    // lies in its first 4096 bytes (allocated size, strides, bytes in use).
    std::array<std::uint8_t, ntfs::kMaxRecordSize> copy;
    const std::size_t n = std::min(image.size(), copy.size());
    std::copy_n(image.begin(), n, copy.begin());
    const ntfs::MutableBytes record(copy.data(), n);
    if (CheckNTFSRecordFixup(record)) ApplyNTFSRecordFixup(record);
    return ValidateNTFSAttributes(record);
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
    if (image.empty() || !IsValidNTFSFileRecord(ntfs::Bytes(image))) return;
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
    if (CheckNTFSRecordFixup(image)) m_appliedFixup = ApplyNTFSRecordFixup(image);
}

CNTFSRecordView::~CNTFSRecordView() {
    // A private copy dies with the view; only a caller's buffer is restored.
    if (m_valid && m_appliedFixup && m_copy.empty()) UndoNTFSRecordFixup(m_image);
}

std::optional<NtfsAttributeRef> CNTFSRecordView::FindAttribute(std::uint32_t type, int index) const {
    if (!m_valid) return std::nullopt;
    return FindNTFSAttribute(m_image, type, index);
}
