// Reads the fields of a TIFF-structured file through the sector window, in
// the file's byte order, each read checked against the bytes the window
// holds at that offset: a field that cannot be read is nothing, never a read
// past the loaded data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class SectorWindow;

// Bytes of one value of a TIFF field type (BYTE to DOUBLE); 0 for others.
std::uint64_t TiffTypeSize(std::uint32_t type);

class TiffCursor {
public:
    explicit TiffCursor(SectorWindow& window) : window_(window) {}

    void SetBigEndian(bool big) { big_ = big; }
    bool BigEndian() const { return big_; }

    std::optional<std::uint32_t> U16(std::uint64_t offset) const;
    std::optional<std::uint32_t> U32(std::uint64_t offset) const;
    // Little-endian whatever the file's order (fields kept as the camera's
    // processor stored them).
    std::optional<std::uint32_t> U32Stored(std::uint64_t offset) const;
    std::optional<std::uint32_t> BigU32(std::uint64_t offset) const;
    // An element of `size` bytes (2 or 4) in the file's order; nothing for other sizes.
    std::optional<std::uint32_t> Element(std::uint64_t offset, std::uint64_t size) const;
    // The bytes at `offset` up to the first NUL, at most 64.
    std::optional<std::string> Text(std::uint64_t offset) const;
    // Whether the bytes at `offset` begin with `prefix`.
    bool StartsWith(std::uint64_t offset, const std::string& prefix) const;

private:
    std::optional<std::uint32_t> Read(std::uint64_t offset, int bytes, bool big) const;

    SectorWindow& window_;
    bool big_ = false;
};
