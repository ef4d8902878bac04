// An IRSData over bytes in memory with one implicit open section: records are
// written and read back without a file. Used by tests of every saved record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/IRSData.h"

class CMemoryRSData : public IRSData {
public:
    // An empty stream to write to.
    CMemoryRSData() = default;
    // A stream that reads the given bytes.
    explicit CMemoryRSData(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return bytes_.size() - pos_; }
    void Rewind() { pos_ = 0; }

    // Raises CRSException(kRSBadData) when fewer than n bytes remain.
    int Read(void* buffer, std::uint32_t n) override;
    int Write(const void* data, std::uint32_t n) override;

    // The container operations have no meaning here.
    int IsValidFile() override { return 0; }
    int Open(const char*, int) override { return 0; }
    int Close() override { return 1; }
    int WriteHeader(const RsfFileHeader&) override { return 0; }
    int ReadHeader(RsfFileHeader&) override { return 0; }
    int GetVersion() override { return 1; }
    int SetVersion(int) override { return 0; }
    int SetName(const char*) override { return 0; }
    int GetName(char*, int) override { return 0; }
    int BeginSection(const RSSectionId&) override { return 1; }
    int EndSection() override { return 1; }
    std::uint32_t GetSectionLength() override { return static_cast<std::uint32_t>(bytes_.size()); }
    int Flush() override { return 1; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};
