// The NTFS kind of IFileProperties: the facts of one file found in an MFT
// record, its packed runs and the extension records it is spread over, with
// the record a scan-result file stores for it.
#pragma once

#include "engine/IFileProperties.h"
#include "engine/PackedDataRuns.h"
#include "fs/ntfs/NtfsAttributeList.h"

#include <cstdint>
#include <memory>
#include <string>

// Per-file data filled by the builders and taken over by the properties.
struct CNTFSFileInfo {
    std::string name;                   // UTF-8
    std::int64_t fileSize = 0;
    std::uint16_t attributes = 0;       // IFileProperties attribute bits
    std::uint64_t creationTime = 0;
    std::uint64_t lastWriteTime = 0;
    std::uint64_t lastAccessTime = 0;
    std::uint8_t state = 0;             // 0x1: the record is not in use
    std::uint8_t mark = 0;
    std::int64_t recordSector = 0;      // device sector of the base record
    std::unique_ptr<PackedDataRuns> dataRuns;
    std::unique_ptr<CNTFSRecordRefList> extensionRefs;
    std::int64_t recordNumber = 0;
    std::int64_t validDataLength = -1;  // the initialized size when below the size, else -1
    std::int64_t lsn = 0;               // the base record's log sequence number (not saved)
};

class CNTFSFileProperties : public IFileProperties {
public:
    static constexpr int kValidFieldMask = 0x2FF;

    int GetNameLength() const override { return static_cast<int>(m_info.name.size()); }
    void SetName(const char* name) override;
    const char* GetName() const override { return m_info.name.c_str(); }
    std::int64_t GetFileSize() const override { return m_info.fileSize; }
    // The initialized size when it is below the size, else the size.
    std::int64_t GetValidDataLength() const override;
    std::uint16_t GetAttributes() const override { return m_info.attributes; }
    std::string GetExtraName() const override { return ""; }
    std::uint64_t GetTime1() const override { return m_info.creationTime; }
    std::uint64_t GetTime2() const override { return m_info.lastWriteTime; }
    std::uint64_t GetTime3() const override { return m_info.lastAccessTime; }
    std::uint16_t GetState() const override { return m_info.state; }
    std::int64_t GetChangeOrder() const override { return m_info.lsn; }
    // Names of one record (hard links) share its sector.
    std::int64_t GetRecordKey() const override { return m_info.recordSector; }
    void SetState(std::uint16_t state) override { m_info.state = static_cast<std::uint8_t>(state); }
    std::unique_ptr<IDataRunList> CreateDataRunList() const override;
    int GetValidFieldMask() const override { return kValidFieldMask; }
    std::uint8_t GetMark() const override { return m_info.mark; }
    // Returns the old mark.
    int SetMark(std::uint8_t mark) override;
    int Save(IRSData& stream) const override;
    int GetFileSystemKind() const override;
    // Reads what Save wrote; the mark becomes 0. A malformed record raises
    // CRSException before anything is allocated for it.
    int Load(IRSData& stream) override;

    void SetAttributes(std::uint16_t attributes) { m_info.attributes = attributes; }
    void SetFileSize(std::int64_t size) { m_info.fileSize = size; }
    // Packs the list, replacing the old runs; null is ignored.
    void SetDataRuns(const IDataRunList* list);
    const PackedDataRuns* GetPackedDataRuns() const { return m_info.dataRuns.get(); }
    void SetRecordRefList(std::unique_ptr<CNTFSRecordRefList> refs) { m_info.extensionRefs = std::move(refs); }
    const CNTFSRecordRefList* GetRecordRefList() const { return m_info.extensionRefs.get(); }
    std::int64_t GetRecordSector() const { return m_info.recordSector; }
    std::int64_t GetRecordNumber() const { return m_info.recordNumber; }
    // Takes over everything but the mark and the extension references.
    void InitFromInfo(CNTFSFileInfo&& info);

private:
    ~CNTFSFileProperties() override = default;
    friend platform::RefPtr<CNTFSFileProperties> CreateNTFSFileProperties();
    CNTFSFileProperties() = default;

    CNTFSFileInfo m_info;
};

// A new object with zeroed facts.
platform::RefPtr<CNTFSFileProperties> CreateNTFSFileProperties();
// A folder named `label`, or "NTFS" without one.
platform::RefPtr<CNTFSFileProperties> CreateNTFSRootProperties(const char* label);
// Turns a fresh NTFS object into a folder named `name` (the descriptor's
// folder maker); other objects are left alone.
void InitNTFSFolderProperties(IFileProperties& properties, const char* name);
