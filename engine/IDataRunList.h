// A found file's extents: runs of clusters (start -1 marks a sparse run that
// reads as zeros) or the place of data held inside an NTFS record. Readers
// get a fresh list from IFileProperties::CreateDataRunList and own it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IRSData;

// One extent, in clusters of the file's file system (512-byte sectors for
// carved files). The cluster at `start` lies at device sector
// partition start + start x sectors per cluster.
struct DataRun {
    std::int64_t start = 0;
    std::int64_t length = 0;

    static constexpr std::int64_t kSparse = -1;
    bool IsSparse() const { return start == kSparse; }
    void Clear() { start = 0; length = 0; }
    void Assign(const DataRun& other) { *this = other; }
    friend bool operator==(const DataRun&, const DataRun&) = default;
};
static_assert(sizeof(DataRun) == 16);

// Kind numbers of run lists (GetKind).
enum DataRunListKind : int {
    kRunListFat = 0,
    kRunListNtfsResident = 1,
    kRunListNtfsNonResident = 2,  // also every list unpacked from PackedDataRuns
    kRunListRaw = 3,
    kRunListExFat = 4,
};

class IDataRunList {
public:
    virtual ~IDataRunList() = default;

    virtual int IsResident() const { return 0; }
    virtual int GetResidentOffset() const { return 0; }
    // Stored form: int32 run count, then per run int64 start, int64 length.
    virtual int Save(IRSData& stream) const;
    // Appends the runs of a stored form as they stand (no merging). A negative
    // count is a malformed record (CRSException kRSBadData).
    virtual int Load(IRSData& stream);
    virtual int GetKind() const = 0;

    // Appends a copy of the run; the FAT and exFAT lists merge adjoining runs.
    virtual void AddRun(const DataRun& run) { runs_.push_back(run); }
    // Appends a run with these values, never merging.
    void AddRunFromValues(std::int64_t start, std::int64_t length) { runs_.push_back({start, length}); }

    // Iteration. The pointers stay valid until the list is changed.
    const DataRun* GetFirstRun();
    const DataRun* GetNextRun();
    bool IsEnd() const { return cursor_ >= runs_.size(); }

    void Clear() { runs_.clear(); cursor_ = 0; }
    std::size_t GetRunCount() const { return runs_.size(); }
    const std::vector<DataRun>& Runs() const { return runs_; }

protected:
    // Lengthens the last run when it is not sparse and ends where `run`
    // starts; otherwise appends. Shared by the FAT and exFAT lists.
    void MergeOrAppend(const DataRun& run);

private:
    std::vector<DataRun> runs_;
    std::size_t cursor_ = 0;
};

// FAT cluster chains: adjoining runs are merged as they are added.
class CFATDataRunList : public IDataRunList {
public:
    int GetKind() const override { return kRunListFat; }
    void AddRun(const DataRun& run) override { MergeOrAppend(run); }
};

// Data held inside an NTFS record: one run {record sector, 1} plus the byte
// offset of the value inside that record.
class CResidentNTFSDataRunList : public IDataRunList {
public:
    int IsResident() const override { return 1; }
    int GetResidentOffset() const override { return residentOffset_; }
    int Save(IRSData& stream) const override;  // base form, then int32 offset
    int Load(IRSData& stream) override;
    int GetKind() const override { return kRunListNtfsResident; }
    void SetRun(std::int64_t start, std::int64_t length, std::int32_t residentOffset);

private:
    std::int32_t residentOffset_ = 0;
};

// NTFS non-resident data, and every list unpacked from the packed form.
class CNoneResidentNTFSDataRunList : public IDataRunList {
public:
    int GetKind() const override { return kRunListNtfsNonResident; }
    // Appends the runs of an NTFS mapping-pairs array of `count` bytes.
    // Returns 1 when it ended at a 0 header or at the end of the bytes, 0 when
    // it stopped at a malformed pair (the runs before it stay appended).
    int DecodeMappingPairs(const std::uint8_t* bytes, std::size_t count);
};

// Carved files: one run of 512-byte sectors.
class CRAWDataRunList : public IDataRunList {
public:
    int GetKind() const override { return kRunListRaw; }
};
