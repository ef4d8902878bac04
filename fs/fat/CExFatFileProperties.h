// The file properties of the exFAT kind (4), made from a gathered entry set;
// saved in the same record layout as the FAT kind.
#pragma once

#include "fs/fat/CFatFamilyProperties.h"

class CExFatFileProperties final : public CFatFamilyProperties {
public:
    std::uint8_t GetMark() const override { return m_mark; }
    int SetMark(std::uint8_t mark) override {
        m_mark = mark;
        return 1;
    }
    int GetFileSystemKind() const override { return 4; }
    // Reads the shared record, then clears the mark (the walk flag stays).
    int Load(IRSData& stream) override;

    void SetCreationTime(std::uint64_t fileTime) { m_creationTime = fileTime; }
    void SetLastWriteTime(std::uint64_t fileTime) { m_lastWriteTime = fileTime; }
    void SetLastAccessTime(std::uint64_t fileTime) { m_lastAccessTime = fileTime; }
    void SetFirstCluster(std::uint32_t cluster) { m_startCluster = cluster; }
    std::uint32_t GetFirstCluster() const { return m_startCluster; }
    // The stream entry's valid data length: bytes from it to the size read as zeros.
    void SetValidDataLength(std::int64_t valid) { m_validDataLength = valid; }
    // Its stream entry says the data lies in one run without a FAT chain (not
    // saved: the searches that make the runs read it from the entry set).
    void SetNoFatChain(bool noFatChain) { m_noFatChain = noFatChain; }
    bool GetNoFatChain() const { return m_noFatChain; }
    // 1 in every object; the quick search hands it to its folder walk.
    std::uint8_t GetWalkFlag() const { return m_walkFlag; }

private:
    std::uint8_t m_mark = 0;
    std::uint8_t m_walkFlag = 1;
    bool m_noFatChain = false;
};

// A new empty object.
platform::RefPtr<CExFatFileProperties> CreateExFatFileProperties();
