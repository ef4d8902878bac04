// Decides whether one cluster of bytes is a FAT directory cluster, and hands
// each accepted entry with its long-name run to a callback (the deep search).
#pragma once

#include "fs/fat/CFATDirEntry.h"

#include <cstdint>

class FatDirSectorAnalysis;

class CFatFolderAnalyzeCB {
public:
    virtual ~CFatFolderAnalyzeCB() = default;
    // longNameStart: slot index of the first long-name entry of the run just
    // before this entry, or -1; dotsSeen: 1 when "." and ".." opened the cluster.
    virtual void OnDirEntry(FatDirSectorAnalysis& analysis, const CFATDirEntry& entry, std::int32_t longNameStart,
                            std::int32_t index, std::int32_t dotsSeen, void* user) = 0;
};

class FatDirSectorAnalysis {
public:
    enum Kind : std::uint32_t { kNotDirectory = 0, kEntries = 1, kDotEntries = 2 };

    void SetByteLength(std::uint32_t bytes) { m_byteLength = bytes; }
    void SetEntryChecks(FatEntryChecks checks) { m_checks = checks; }
    // Examines the first byte-length bytes of `cluster` (fewer when the buffer
    // is shorter); true for kinds 1 and 2.
    bool Analyze(platform::Bytes cluster, CFatFolderAnalyzeCB* callback, void* user);

    std::uint32_t GetKind() const { return m_kind; }
    std::uint32_t GetEntryCount() const { return m_entryCount; }
    std::uint32_t GetSelfCluster() const { return m_selfCluster; }
    std::uint32_t GetParentCluster() const { return m_parentCluster; }
    std::uint32_t GetHighestCluster() const { return m_highestCluster; }

private:
    std::uint32_t m_kind = 0;
    std::uint32_t m_entryCount = 0;
    std::uint32_t m_selfCluster = 0;
    std::uint32_t m_parentCluster = 0;
    std::uint32_t m_highestCluster = 0;
    std::uint32_t m_byteLength = 0;
    FatEntryChecks m_checks;
};
