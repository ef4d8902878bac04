// The properties of a carved file and of the folders of the carved-file tree
// (property kind 3): a name of at most 254 bytes, a size, an attribute word, a
// state and one run of 512-byte sectors over the file; no times, no second
// name. Saved into and loaded from scan-result files. The run is kept as its
// start and length (a disk can hold millions of carved files); its list, and
// its packed form for a saved scan, are made when asked for. A carved
// file's place is guessed (ClusterDoubt::guessed): only its bytes say it is
// whole, through the same content check as any file whose place is guessed.
#pragma once

#include <memory>
#include <string>

#include "engine/IFileProperties.h"
#include "engine/PackedDataRuns.h"

class CRawFileInfo;

class CRAWFileProperties final : public IFileProperties {
public:
    static constexpr int kKind = 3;
    static constexpr int kValidFields = 0x1CF;

    CRAWFileProperties() = default;

    int GetNameLength() const override { return static_cast<int>(name_.size()); }
    // Carved names are set only through SetNameText.
    void SetName(const char*) override {}
    const char* GetName() const override { return name_.c_str(); }
    std::int64_t GetFileSize() const override { return size_; }
    std::uint16_t GetAttributes() const override { return attributes_; }
    std::string GetExtraName() const override { return {}; }
    std::uint64_t GetTime1() const override { return 0; }
    std::uint64_t GetTime2() const override { return 0; }
    std::uint64_t GetTime3() const override { return 0; }
    std::uint16_t GetState() const override { return state_; }
    void SetState(std::uint16_t state) override { state_ = static_cast<std::uint8_t>(state); }
    std::unique_ptr<IDataRunList> CreateDataRunList() const override;
    int GetValidFieldMask() const override { return kValidFields; }
    std::uint8_t GetMark() const override { return mark_; }
    int SetMark(std::uint8_t mark) override {
        mark_ = mark;
        return 1;
    }
    int Save(IRSData& stream) const override;
    int GetFileSystemKind() const override { return kKind; }
    int Load(IRSData& stream) override;
    std::int64_t GetBytesCutOff() const override { return cutOff_; }

    // The name, cut to 254 bytes at a character boundary.
    void SetNameText(const std::string& text);
    void SetAttributes(std::uint16_t attributes) { attributes_ = attributes; }
    // A second name is not kept.
    void SetExtraName(const std::string&) {}
    // Size from the record and one run of (size + 511) / 512 sectors at its
    // start sector; the bytes its header states past that size are cut off.
    int InitFromRecord(const CRawFileInfo& record);

private:
    // A carved file's place is guessed: its doubt says so (folders aside).
    void MarkPlaceGuessed();

    std::string name_;
    std::int64_t size_ = 0;
    std::int64_t runStart_ = 0;
    std::int64_t runSectors_ = 0;
    // Not saved with a scan: a reloaded scan does not know it (0).
    std::int64_t cutOff_ = 0;
    std::uint16_t attributes_ = 0;
    std::uint8_t mark_ = 0;
    std::uint8_t state_ = 0;
    bool hasRun_ = false;
    // Runs loaded from a saved scan that are not one plain run, kept as read.
    std::unique_ptr<PackedDataRuns> loadedRuns_;
};

// A new empty object.
platform::RefPtr<CRAWFileProperties> CreateRAWFileProperties();
