// The NTFS journal reader: loads $LogFile, keeps the MFT-record images and the
// short log records it still holds, and repairs deleted files whose records
// were left with size 0 from the undo data of those log records or from a
// matching record image.
#pragma once

#include "engine/IFileProperties.h"
#include "fs/ntfs/NtfsLayout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CNTFSFileProperties;
class CNTFSRecordRefList;
class CNTFSRunList;
class IDataRunList;
class IStorageDevice;

// Largest $LogFile read into memory; its runs come from disk, real logs stay
// far below this.
inline constexpr std::uint64_t kMaxNtfsLogFileBytes = 256ull << 20;
// Undo images up to this length are not applied (24 for compressed files).
inline constexpr std::uint16_t kNtfsUndoThreshold = 10;
inline constexpr std::uint16_t kNtfsCompressedUndoThreshold = 24;

// The MFT record a log record targets: its byte place in the $MFT data
// (targetVcn clusters plus clusterBlockOffset 512-byte blocks) over the record
// size; -1 when that place is not the start of a record.
std::int64_t GetNTFSLogTargetRecord(std::int64_t targetVcn, std::uint16_t clusterBlockOffset,
                                    std::uint32_t clusterBytes, std::uint32_t recordSize);

// A kept log record: the fields the repair reads and where its copy lies.
struct NtfsLogEntry {
    std::int64_t lsn = 0;
    std::uint16_t undoOffset = 0;       // from offset 48 of the record
    std::uint16_t undoLength = 0;
    std::uint16_t recordOffset = 0;     // the attribute's offset in the MFT record
    std::uint16_t attributeOffset = 0;  // offset inside the attribute
    std::uint16_t clusterBlockOffset = 0;
    std::int64_t targetVcn = 0;
    std::size_t storeOffset = 0;        // the record's copy in the record store
    std::size_t size = 0;
};

// Record offset, then attribute offset (unsigned 16-bit).
bool LessLogFileEntry(const NtfsLogEntry& a, const NtfsLogEntry& b);

class CNTFSLogFile {
public:
    CNTFSLogFile() = default;
    ~CNTFSLogFile();
    CNTFSLogFile(const CNTFSLogFile&) = delete;
    CNTFSLogFile& operator=(const CNTFSLogFile&) = delete;

    void Reset();
    // device: the partition. Finds $LogFile in MFT record 2 (the first $MFT
    // extent's clusters hold it) and keeps its runs; answers whether the read
    // succeeded. recordSize: bytes per MFT record, which places record 2 and
    // numbers the records the log names.
    bool Init(IStorageDevice* device, const CNTFSRunList* mftRuns, std::uint32_t sectorsPerCluster,
              std::uint32_t recordSize = 1024);
    // Reads the log once, collects record images and log entries, frees the
    // log copy. True.
    bool Prepare();
    bool IsPrepared() const { return m_prepared; }
    bool IsEnabled() const { return m_enabled; }

    // For the base record `image` of a deleted, not-folder file whose
    // properties show size 0: takes size and runs from the log. False when
    // nothing could be tried.
    bool MergeDeletedFile(ntfs::Bytes image, CNTFSFileProperties* properties, std::int64_t parent,
                          const CNTFSRecordRefList* refs);

    // Pages of the $LogFile runs (each run's bytes / 4096, summed).
    std::size_t GetPageCount() const;
    std::size_t GetLogEntryCount() const { return m_entries.size(); }

    // Patches `image` (1024 bytes) with the undo images of every $DATA
    // attribute; exposed for the tests.
    void ApplyLogToRecord(ntfs::MutableBytes image);

private:
    struct RecordImage {
        FilePropertiesRef properties;  // CNTFSFileProperties
        std::int64_t parent = -1;
    };

    std::uint32_t ClusterBytes() const;
    bool ReadLog(std::vector<std::uint8_t>& log);
    void CollectRecord(ntfs::Bytes record, std::uint64_t totalSize);
    void CollectMftImage(ntfs::Bytes record, std::uint64_t totalSize);
    void CollectLogEntry(ntfs::Bytes record, std::uint64_t totalSize);
    const RecordImage* FindRecordImage(const char* name, std::int64_t parent) const;
    bool PatchAttributeFromLog(std::uint32_t recordNumber, std::size_t attributeOffset, ntfs::MutableBytes image,
                               std::size_t& outEnd);
    std::int64_t TargetRecord(const NtfsLogEntry& entry) const;

    bool m_enabled = false;
    IStorageDevice* m_device = nullptr;
    std::unique_ptr<IDataRunList> m_logRuns;
    std::uint32_t m_sectorsPerCluster = 8;
    std::uint32_t m_recordSize = 1024;
    std::vector<std::uint8_t> m_recordStore;
    FilePropertiesRef m_logFileProperties;
    std::vector<RecordImage> m_images;
    std::vector<NtfsLogEntry> m_entries;
    bool m_compressed = false;
    bool m_prepared = false;
};
