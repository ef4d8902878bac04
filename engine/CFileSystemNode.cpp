/*
 * Keeps what a file-system node knows of its volume (partition start, cluster size, type, label)
 * together with counters over the files below it. The counters change in two ways: a check toggle
 * applies a difference through AdjustStatistics, while a recount walks the subtree afresh. Save
 * and Load share one fixed field order, so a change to either must be matched in the other. Saved
 * records hold zeros for the checked counters, which therefore stay zero after loading until a
 * toggle or recount updates them.
 */
#include "engine/CFileNode.h"

#include <cstring>

#include "engine/CRSException.h"
#include "engine/IFileProperties.h"
#include "engine/PropertyKinds.h"
#include "engine/RSStreamIO.h"
#include "engine/WrapArith.h"
#include "platform/os/Text.h"
#include "storage/volumes/FileSystemTable.h"

// Copies this node's own fields and attaches no children. The properties object is made anew from
// the type instead of being shared, so a mark or state set on the original's properties does not
// carry over.
FileNodePtr CFileSystemNode::Clone() const {
    auto copy = std::make_unique<CFileSystemNode>();
    copy->SetParentID(GetParentID());
    copy->SetID(GetID());
    copy->SetRecordSector(GetRecordSector());
    copy->statistics_ = statistics_;
    copy->extraBlock_ = extraBlock_;
    copy->partitionStartSector_ = partitionStartSector_;
    copy->sectorsPerCluster_ = sectorsPerCluster_;
    copy->fileSystemType_ = fileSystemType_;
    copy->knownStoredType_ = knownStoredType_;
    copy->label_ = label_;
    // Has to follow the copying of fileSystemType_, because the copy picks its property kind and
    // name from its own type.
    copy->SetProperties(copy->CreateRootProperties());
    return copy;
}

// Either pointer may be null when the caller wants just the other value.
bool CFileSystemNode::GetPartitionInfo(std::int64_t* startSector, std::int32_t* sectorsPerCluster) const {
    if (startSector) *startSector = partitionStartSector_;
    if (sectorsPerCluster) *sectorsPerCluster = sectorsPerCluster_;
    return true;
}

void CFileSystemNode::SetPartitionInfo(std::int64_t startSector, std::int32_t sectorsPerCluster) {
    partitionStartSector_ = startSector;
    sectorsPerCluster_ = sectorsPerCluster;
}

// A code that TypeCodeFromStored does not recognise becomes kUnknown, and knownStoredType_ records
// that the stored number had no match. The number itself is not kept.
void CFileSystemNode::SetStoredFileSystemType(std::int32_t stored) {
    const std::optional<FileSystemTypeCode> code = TypeCodeFromStored(stored);
    fileSystemType_ = code.value_or(FsType::kUnknown);
    knownStoredType_ = code.has_value();
}

// The caller's buffer must hold at least extraBlock_.size() bytes, as no length is passed;
// SetExtraBlock reads the same amount.
int CFileSystemNode::GetExtraBlock(std::uint8_t* out) const {
    std::memcpy(out, extraBlock_.data(), extraBlock_.size());
    return 1;
}

int CFileSystemNode::SetExtraBlock(const std::uint8_t* in) {
    std::memcpy(extraBlock_.data(), in, extraBlock_.size());
    return 1;
}

// The leading :: selects the free function; without it the call would resolve to this method and
// recurse without end.
int CFileSystemNode::ToggleCheck(CFileNode* node, int onlyThisNode) { return ::ToggleCheck(node, onlyThisNode); }

// Gives 0 for a null node or one without properties; otherwise the result is whatever the
// properties object answers.
int CFileSystemNode::SetFileMark(CFileNode* node, std::uint8_t mark) {
    if (!node || !node->GetProperties()) return 0;
    return node->GetProperties()->SetMark(mark);
}

void CFileSystemNode::SetVolumeLabel(const char* label) {
    if (!label) {
        label_.reset();
        return;
    }
    // Cutting to kMaxLabelBytes here keeps the label within the limit that Load enforces, so a
    // label set this way can be read back.
    label_ = platform::CutUtf8(label, kMaxLabelBytes);
}

FilePropertiesRef CFileSystemNode::CreateRootProperties() const {
    // Named after the type, for file systems that have property objects.
    const FileSystemDescriptor* d = FileSystemTable::Data(fileSystemType_);
    // A null result leaves the node without properties, a case that SetFileMark and the statistics
    // walk both allow for.
    if (!d || d->propertyKind == kPropertyKindNone) return nullptr;
    return CreateFolderProperties(d->propertyKind, d->NameOf(fileSystemType_));
}

// The record is 60 bytes plus the label: 40 for the counters, 8 for the start sector, 4 each for
// cluster size, type and label length. A 5-byte label thus makes 65 bytes.
int CFileSystemNode::Save(IRSData& stream) const {
    const FileTreeStatistics& s = statistics_;
    WriteStreamLE(stream, s.fileCount);
    // This zero and the three below fill the checked counters' places, so check marks do not reach
    // the record while the layout stays the one Load expects.
    WriteStreamLE(stream, std::int32_t{0});
    WriteStreamLE(stream, s.totalSize);
    WriteStreamLE(stream, std::int64_t{0});
    WriteStreamLE(stream, s.compressedCount);
    WriteStreamLE(stream, std::int32_t{0});
    WriteStreamLE(stream, s.count4000);
    WriteStreamLE(stream, std::int32_t{0});
    WriteStreamLE(stream, partitionStartSector_);
    WriteStreamLE(stream, sectorsPerCluster_);
    WriteStreamLE(stream, ToStoredCode(fileSystemType_));
    const int n = GetVolumeLabelLength();
    WriteStreamLE(stream, static_cast<std::int32_t>(n));
    if (n > 0) stream.Write(label_->data(), static_cast<std::uint32_t>(n));
    return 1;
}

// Reads everything into locals first: a CRSException from short data or a bad label length leaves
// the node as it was. A length of 0 loads as no label.
int CFileSystemNode::Load(IRSData& stream) {
    FileTreeStatistics s;
    s.fileCount = ReadStreamLE<std::int32_t>(stream);
    s.checkedFileCount = ReadStreamLE<std::int32_t>(stream);
    s.totalSize = ReadStreamLE<std::int64_t>(stream);
    s.checkedSize = ReadStreamLE<std::int64_t>(stream);
    s.compressedCount = ReadStreamLE<std::int32_t>(stream);
    s.checkedCompressedCount = ReadStreamLE<std::int32_t>(stream);
    s.count4000 = ReadStreamLE<std::int32_t>(stream);
    s.checkedCount4000 = ReadStreamLE<std::int32_t>(stream);
    const auto start = ReadStreamLE<std::int64_t>(stream);
    const auto spc = ReadStreamLE<std::int32_t>(stream);
    const auto type = ReadStreamLE<std::int32_t>(stream);
    // A label is at most 40 bytes when saved: a longer claim is a damaged record.
    const std::uint32_t n = CheckStoredLength(ReadStreamLE<std::int32_t>(stream), kMaxLabelBytes);
    std::optional<std::string> label;
    if (n > 0) {
        const auto bytes = ReadStreamBytes(stream, n, kMaxLabelBytes);
        label.emplace(bytes.begin(), bytes.end());
    }
    // Only a whole record changes the node.
    statistics_ = s;
    partitionStartSector_ = start;
    sectorsPerCluster_ = spc;
    SetStoredFileSystemType(type);
    label_ = std::move(label);
    return 1;
}

int CFileSystemNode::RecountStatistics() {
    FileTreeStatistics s;
    // With apply at 0 the walk counts without touching any check state.
    ComputeSubtreeStatistics(this, s, 0, 0);
    statistics_ = s;
    return 1;
}

// Updates the checked counters from a walk made before the states changed; the totals stay, since
// checking a file does not add one. With 10 files walked, 4 of them checked, adding raises
// checkedFileCount by the 6 newly checked, while removing lowers it by 4.
int CFileSystemNode::AdjustStatistics(const StatisticsWalk& walk, bool adding) {
    const FileTreeStatistics& w = walk.stats;
    FileTreeStatistics& s = statistics_;
    // Counters loaded from a damaged file can hold anything: wrap, never trap.
    if (adding) {
        s.checkedFileCount = WrapAdd(s.checkedFileCount, WrapSub(w.fileCount, w.checkedFileCount));
        s.checkedSize = WrapAdd(s.checkedSize, WrapSub(w.totalSize, w.checkedSize));
        s.checkedCompressedCount = WrapAdd(s.checkedCompressedCount, WrapSub(w.compressedCount, w.checkedCompressedCount));
        s.checkedCount4000 = WrapAdd(s.checkedCount4000, WrapSub(w.count4000, w.checkedCount4000));
    } else {
        s.checkedFileCount = WrapSub(s.checkedFileCount, w.checkedFileCount);
        s.checkedSize = WrapSub(s.checkedSize, w.checkedSize);
        s.checkedCompressedCount = WrapSub(s.checkedCompressedCount, w.checkedCompressedCount);
        s.checkedCount4000 = WrapSub(s.checkedCount4000, w.checkedCount4000);
    }
    return 1;
}

// Rederives folder states from the bottom up, then replaces all counters with a fresh count, so
// earlier differences no longer matter.
int CFileSystemNode::RefreshCheckStates() {
    RecomputeCheckStates(this);
    RecountStatistics();
    return 1;
}
