// Bounds-checked little-endian access to bytes read from disks and files.
// Every parser reads on-disk fields through this: a field that does not lie
// wholly inside the buffer yields std::nullopt, never a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

using Bytes = std::span<const std::uint8_t>;

// True when [off, off + n) lies inside a buffer of `size` bytes (overflow-safe).
constexpr bool InRange(std::size_t size, std::size_t off, std::size_t n) {
    return off <= size && n <= size - off;
}

template <typename T>
std::optional<T> ReadLE(Bytes b, std::size_t off) {
    static_assert(std::is_integral_v<T>);
    if (!InRange(b.size(), off, sizeof(T))) return std::nullopt;
    std::make_unsigned_t<T> v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(b[off + i]) << (8 * i));
    return static_cast<T>(v);
}

inline std::optional<std::uint8_t> le8(Bytes b, std::size_t off) { return ReadLE<std::uint8_t>(b, off); }
inline std::optional<std::uint16_t> le16(Bytes b, std::size_t off) { return ReadLE<std::uint16_t>(b, off); }
inline std::optional<std::uint32_t> le32(Bytes b, std::size_t off) { return ReadLE<std::uint32_t>(b, off); }
inline std::optional<std::uint64_t> le64(Bytes b, std::size_t off) { return ReadLE<std::uint64_t>(b, off); }

// A view of a buffer with checked reads; `Or` forms give a default when out of range.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(Bytes bytes) : b_(bytes) {}
    ByteReader(const void* data, std::size_t size)
        : b_(static_cast<const std::uint8_t*>(data), size) {}

    std::size_t size() const { return b_.size(); }
    Bytes bytes() const { return b_; }
    bool Has(std::size_t off, std::size_t n) const { return InRange(b_.size(), off, n); }

    std::optional<std::uint8_t> U8(std::size_t off) const { return ReadLE<std::uint8_t>(b_, off); }
    std::optional<std::uint16_t> U16(std::size_t off) const { return ReadLE<std::uint16_t>(b_, off); }
    std::optional<std::uint32_t> U32(std::size_t off) const { return ReadLE<std::uint32_t>(b_, off); }
    std::optional<std::uint64_t> U64(std::size_t off) const { return ReadLE<std::uint64_t>(b_, off); }
    std::optional<std::int8_t> I8(std::size_t off) const { return ReadLE<std::int8_t>(b_, off); }
    std::optional<std::int16_t> I16(std::size_t off) const { return ReadLE<std::int16_t>(b_, off); }
    std::optional<std::int32_t> I32(std::size_t off) const { return ReadLE<std::int32_t>(b_, off); }
    std::optional<std::int64_t> I64(std::size_t off) const { return ReadLE<std::int64_t>(b_, off); }

    std::uint8_t U8Or(std::size_t off, std::uint8_t d = 0) const { return U8(off).value_or(d); }
    std::uint16_t U16Or(std::size_t off, std::uint16_t d = 0) const { return U16(off).value_or(d); }
    std::uint32_t U32Or(std::size_t off, std::uint32_t d = 0) const { return U32(off).value_or(d); }
    std::uint64_t U64Or(std::size_t off, std::uint64_t d = 0) const { return U64(off).value_or(d); }

    // Big-endian reads, for the file formats that store them.
    std::optional<std::uint16_t> BE16(std::size_t off) const {
        if (!Has(off, 2)) return std::nullopt;
        return static_cast<std::uint16_t>((b_[off] << 8) | b_[off + 1]);
    }
    std::optional<std::uint32_t> BE32(std::size_t off) const {
        if (!Has(off, 4)) return std::nullopt;
        return (std::uint32_t{b_[off]} << 24) | (std::uint32_t{b_[off + 1]} << 16) |
               (std::uint32_t{b_[off + 2]} << 8) | std::uint32_t{b_[off + 3]};
    }

    // The n bytes at off, or nullopt when they are not all inside.
    std::optional<Bytes> Span(std::size_t off, std::size_t n) const {
        if (!Has(off, n)) return std::nullopt;
        return b_.subspan(off, n);
    }
    std::optional<ByteReader> Sub(std::size_t off, std::size_t n) const {
        auto s = Span(off, n);
        if (!s) return std::nullopt;
        return ByteReader(*s);
    }
    // Copies n bytes at off into out; false (and nothing copied) when out of range.
    bool Copy(std::size_t off, void* out, std::size_t n) const {
        if (!Has(off, n)) return false;
        if (n) std::memcpy(out, b_.data() + off, n);
        return true;
    }

private:
    Bytes b_;
};

// Little-endian field writer for the stored formats (scan-result files, records).
class ByteWriter {
public:
    std::vector<std::uint8_t>& data() { return out_; }
    const std::vector<std::uint8_t>& data() const { return out_; }
    std::size_t size() const { return out_.size(); }

    template <typename T>
    void LE(T v) {
        static_assert(std::is_integral_v<T>);
        auto u = static_cast<std::make_unsigned_t<T>>(v);
        for (std::size_t i = 0; i < sizeof(T); ++i) out_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void U8(std::uint8_t v) { LE(v); }
    void U16(std::uint16_t v) { LE(v); }
    void U32(std::uint32_t v) { LE(v); }
    void U64(std::uint64_t v) { LE(v); }
    void Raw(const void* p, std::size_t n) {
        auto c = static_cast<const std::uint8_t*>(p);
        out_.insert(out_.end(), c, c + n);
    }
    void Zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    // Overwrites an already written field (a length known only later, say).
    void PatchU32(std::size_t off, std::uint32_t v) {
        for (std::size_t i = 0; i < 4 && off + i < out_.size(); ++i) out_[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

private:
    std::vector<std::uint8_t> out_;
};

}  // namespace platform
