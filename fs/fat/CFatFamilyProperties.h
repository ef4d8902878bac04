// The fields and the saved record that the FAT (kind 1) and exFAT (kind 4)
// file properties share: name, size, attributes, three times, state, a start
// cluster, the parent folder's cluster, the packed data runs and, for exFAT,
// the valid data length.
#pragma once

#include "engine/IFileProperties.h"
#include "engine/PackedDataRuns.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CFatFamilyProperties : public IFileProperties {
public:
    int GetNameLength() const override { return m_name ? static_cast<int>(m_name->size()) : 0; }
    // Copies the text; null is ignored.
    void SetName(const char* name) override;
    const char* GetName() const override { return m_name ? m_name->c_str() : nullptr; }
    std::int64_t GetFileSize() const override { return m_size; }
    // The valid data length when one below the size was set, else the size.
    std::int64_t GetValidDataLength() const override;
    std::uint16_t GetAttributes() const override { return m_attributes; }
    std::string GetExtraName() const override { return {}; }
    std::uint64_t GetTime1() const override { return m_creationTime; }
    std::uint64_t GetTime2() const override { return m_lastWriteTime; }
    std::uint64_t GetTime3() const override { return m_lastAccessTime; }
    std::uint16_t GetState() const override { return m_state; }
    void SetState(std::uint16_t state) override { m_state = static_cast<std::uint8_t>(state); }
    // A new list unpacked from the packed runs; null without runs.
    std::unique_ptr<IDataRunList> CreateDataRunList() const override;
    int GetValidFieldMask() const override { return 0xFF; }
    // Record: name length (2), name, size (8), attributes (2), three times
    // (8 each), state (1), start cluster (4), parent cluster (4), a 32-bit
    // word of flags, the valid data length (8) when its flag 0x2 is set (only
    // when below the size) and the packed runs when flag 0x1 is set. Records
    // saved before the valid data length was kept hold 0 or 1 there.
    int Save(IRSData& stream) const override;
    int Load(IRSData& stream) override;

    void SetFileSize(std::int64_t size) { m_size = size; }
    void SetAttributes(std::uint16_t attributes) { m_attributes = attributes; }
    bool IsDeleted() const { return (m_state & kStateDeleted) != 0; }
    std::uint32_t GetParentCluster() const { return m_parentCluster; }
    void SetParentCluster(std::uint32_t cluster) { m_parentCluster = cluster; }

    // Takes the list over and keeps only its packed form; null keeps the runs held.
    void SetDataRuns(std::unique_ptr<IDataRunList> runs);
    void FreePackedRuns() { m_runs.reset(); }

protected:
    CFatFamilyProperties() = default;
    ~CFatFamilyProperties() override = default;

    std::optional<std::string> m_name;
    std::int64_t m_size = 0;
    std::uint16_t m_attributes = 0;
    std::uint64_t m_creationTime = 0;
    std::uint64_t m_lastWriteTime = 0;
    std::uint64_t m_lastAccessTime = 0;
    std::uint8_t m_state = 0;
    std::uint32_t m_startCluster = 0;
    std::uint32_t m_parentCluster = 0;
    std::int64_t m_validDataLength = -1;  // -1: the whole size is valid
    std::unique_ptr<PackedDataRuns> m_runs;
};

// A DOS date and time as a FILETIME without time-zone shift; 0 when the
// value is no real date and time.
std::uint64_t DosDateTimeOrZero(std::uint16_t date, std::uint16_t time);
// A time of 2-s steps with the hundredths of a second its entry adds (a
// value past 199 is no such field and adds nothing); 0 stays 0.
std::uint64_t WithHundredths(std::uint64_t fileTime, std::uint8_t hundredths);
