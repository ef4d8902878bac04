// The compact form in which a properties object keeps its file's runs: the
// runs as NTFS mapping pairs plus the resident offset for data inside an NTFS
// record. A fresh IDataRunList is unpacked for each reader.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/IDataRunList.h"

class IRSData;

class PackedDataRuns {
public:
    // Longest mapping-pairs array a stored record may claim (64 MiB: several
    // million runs); a longer claim is a malformed record.
    static constexpr std::uint32_t kMaxStoredBytes = 64u << 20;

    // Null for a null or empty list. A resident list (kind 1) keeps its offset.
    static std::unique_ptr<PackedDataRuns> Pack(const IDataRunList* list);

    // A new list (kind 1 when the resident offset is not 0, else kind 2), or
    // null without bytes, or for a resident form whose array has no run.
    std::unique_ptr<IDataRunList> Unpack() const;

    // Stored form: int32 byte count (0 without bytes), the bytes, u16 offset.
    void Save(IRSData& stream) const;
    // Reads the stored form. A stream failure or a malformed record raises
    // CRSException, which passes on to the caller's load (so a damaged file
    // fails as a whole instead of losing its place in the stream).
    static std::unique_ptr<PackedDataRuns> Load(IRSData& stream);

    // The byte count including the terminating 0 byte; 0 without bytes.
    int GetEncodedLength() const { return static_cast<int>(bytes_.size()); }
    std::span<const std::uint8_t> GetBytes() const { return bytes_; }
    std::uint16_t GetResidentOffset() const { return residentOffset_; }

    friend bool operator==(const PackedDataRuns&, const PackedDataRuns&) = default;

private:
    std::uint16_t residentOffset_ = 0;
    std::vector<std::uint8_t> bytes_;
};
