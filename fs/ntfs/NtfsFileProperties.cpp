/*
 * Holds the facts of one NTFS file and turns them into and out of a stream record. Facts arrive
 * through InitFromInfo or the setters, and runs are kept packed and unpacked on request. Save and
 * Load must agree on field order and widths, because nothing in the record names its fields; a
 * flag word tells Load which optional parts follow. The functions at the end make empty, folder
 * and root objects.
 */
#include "fs/ntfs/NtfsFileProperties.h"

#include "engine/PropertyKinds.h"
#include "engine/RSStreamIO.h"

#include <algorithm>

namespace {
// Bits of the word before the packed runs of a saved record. Records saved
// before the valid data length was kept have only the first.
constexpr std::int32_t kSavedRuns = 0x1;
constexpr std::int32_t kSavedValidDataLength = 0x2;  // 8 bytes of it follow the word
}  // namespace

void CNTFSFileProperties::SetName(const char* name) {
    if (name) m_info.name = name;
}

std::unique_ptr<IDataRunList> CNTFSFileProperties::CreateDataRunList() const {
    return m_info.dataRuns ? m_info.dataRuns->Unpack() : nullptr;
}

// A negative length means none was recorded. With size 1000, a stored 400 gives 400, while 1200
// and -1 both give 1000.
std::int64_t CNTFSFileProperties::GetValidDataLength() const {
    if (m_info.validDataLength < 0) return m_info.fileSize;
    return std::min(m_info.validDataLength, m_info.fileSize);
}

int CNTFSFileProperties::SetMark(std::uint8_t mark) {
    const std::uint8_t old = m_info.mark;
    m_info.mark = mark;
    return old;
}

int CNTFSFileProperties::GetFileSystemKind() const { return kPropertyKindNtfs; }

void CNTFSFileProperties::SetDataRuns(const IDataRunList* list) {
    if (list) m_info.dataRuns = PackedDataRuns::Pack(list);
}

// Copies member by member because a whole-struct assignment would also replace the mark and
// extension references held here; a field added to CNTFSFileInfo must be added here as well.
void CNTFSFileProperties::InitFromInfo(CNTFSFileInfo&& info) {
    m_info.name = std::move(info.name);
    m_info.fileSize = info.fileSize;
    m_info.attributes = info.attributes;
    m_info.creationTime = info.creationTime;
    m_info.lastWriteTime = info.lastWriteTime;
    m_info.lastAccessTime = info.lastAccessTime;
    m_info.state = info.state;
    m_info.recordSector = info.recordSector;
    m_info.dataRuns = std::move(info.dataRuns);
    m_info.recordNumber = info.recordNumber;
    m_info.validDataLength = info.validDataLength;
    m_info.lsn = info.lsn;
}

// The mark, record number and log sequence number are not written, so they do not survive a round
// trip. A name longer than 65535 bytes is cut to fit its 16-bit count.
int CNTFSFileProperties::Save(IRSData& stream) const {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(m_info.name.size(), 0xFFFF));
    WriteStreamLE<std::uint16_t>(stream, n);
    if (n) stream.Write(m_info.name.data(), n);
    WriteStreamLE<std::int64_t>(stream, m_info.fileSize);
    WriteStreamLE<std::uint16_t>(stream, m_info.attributes);
    WriteStreamLE<std::uint64_t>(stream, m_info.creationTime);
    WriteStreamLE<std::uint64_t>(stream, m_info.lastWriteTime);
    WriteStreamLE<std::uint64_t>(stream, m_info.lastAccessTime);
    WriteStreamLE<std::uint8_t>(stream, m_info.state);
    WriteStreamLE<std::int64_t>(stream, m_info.recordSector);
    // The valid data length is saved only when it says less than the size.
    const bool partial = m_info.validDataLength >= 0 && m_info.validDataLength < m_info.fileSize;
    // With runs present, size 1000 and valid length 400 the word is 0x1 | 0x2 = 3, and the length
    // goes before the runs, in the order Load reads them.
    WriteStreamLE<std::int32_t>(stream, (m_info.dataRuns ? kSavedRuns : 0) | (partial ? kSavedValidDataLength : 0));
    if (partial) WriteStreamLE<std::int64_t>(stream, m_info.validDataLength);
    if (m_info.dataRuns) m_info.dataRuns->Save(stream);
    // A missing list and an empty one both save a count of 0, and Load turns either into no list.
    const std::uint64_t m = m_info.extensionRefs ? m_info.extensionRefs->GetCount() : 0;
    WriteStreamLE<std::uint64_t>(stream, m);
    if (m_info.extensionRefs)
        for (const auto& ref : m_info.extensionRefs->Items()) {
            WriteStreamLE<std::int64_t>(stream, ref.sector);
            WriteStreamLE<std::int64_t>(stream, ref.recordNumber);
        }
    return 1;
}

int CNTFSFileProperties::Load(IRSData& stream) {
    const auto n = ReadStreamLE<std::uint16_t>(stream);
    const auto nameBytes = ReadStreamBytes(stream, n, 0xFFFF);
    m_info.name.assign(nameBytes.begin(), nameBytes.end());
    m_info.fileSize = ReadStreamLE<std::int64_t>(stream);
    m_info.attributes = ReadStreamLE<std::uint16_t>(stream);
    m_info.creationTime = ReadStreamLE<std::uint64_t>(stream);
    m_info.lastWriteTime = ReadStreamLE<std::uint64_t>(stream);
    m_info.lastAccessTime = ReadStreamLE<std::uint64_t>(stream);
    m_info.state = ReadStreamLE<std::uint8_t>(stream);
    m_info.recordSector = ReadStreamLE<std::int64_t>(stream);
    const auto saved = ReadStreamLE<std::int32_t>(stream);
    // Without the bit the length becomes -1, which GetValidDataLength takes as the whole size;
    // this covers older records too.
    m_info.validDataLength = (saved & kSavedValidDataLength) ? ReadStreamLE<std::int64_t>(stream) : -1;
    m_info.dataRuns.reset();
    if (saved & kSavedRuns) m_info.dataRuns = PackedDataRuns::Load(stream);
    const auto m = ReadStreamLE<std::uint64_t>(stream);
    m_info.extensionRefs.reset();
    if (m) {
        // References are added as they are read, so a damaged count cannot
        // make memory grow beyond the data that is really there.
        auto refs = std::make_unique<CNTFSRecordRefList>();
        for (std::uint64_t i = 0; i < m; ++i) {
            NtfsRecordRef ref;
            ref.sector = ReadStreamLE<std::int64_t>(stream);
            ref.recordNumber = ReadStreamLE<std::int64_t>(stream);
            refs->Add(ref);
        }
        // The list is installed only once complete; if a read throws earlier, the member stays
        // null from the reset above.
        m_info.extensionRefs = std::move(refs);
    }
    m_info.mark = 0;
    return 1;
}

platform::RefPtr<CNTFSFileProperties> CreateNTFSFileProperties() {
    return platform::RefPtr<CNTFSFileProperties>(new CNTFSFileProperties());
}

void InitNTFSFolderProperties(IFileProperties& properties, const char* name) {
    if (auto* ntfs = dynamic_cast<CNTFSFileProperties*>(&properties)) {
        ntfs->SetName(name);
        ntfs->SetAttributes(kAttrFolder);
    }
}

// Only a null label falls back to "NTFS"; an empty one is used as it is.
platform::RefPtr<CNTFSFileProperties> CreateNTFSRootProperties(const char* label) {
    auto p = CreateNTFSFileProperties();
    p->SetName(label ? label : "NTFS");
    p->SetAttributes(kAttrFolder);
    return p;
}
