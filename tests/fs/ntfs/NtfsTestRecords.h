// Builders of hand-made NTFS structures for the tests: FILE records with
// chosen attributes (returned in their on-disk form, fix-up not applied),
// mapping pairs and INDX records.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace ntfstest {

using ByteVec = std::vector<std::uint8_t>;

inline void Put(ByteVec& b, std::size_t off, std::uint64_t v, int n) {
    if (b.size() < off + n) b.resize(off + n, 0);
    for (int i = 0; i < n; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Put16(ByteVec& b, std::size_t off, std::uint64_t v) { Put(b, off, v, 2); }
inline void Put32(ByteVec& b, std::size_t off, std::uint64_t v) { Put(b, off, v, 4); }
inline void Put64(ByteVec& b, std::size_t off, std::uint64_t v) { Put(b, off, v, 8); }
inline std::uint16_t Get16(const ByteVec& b, std::size_t off) { return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8)); }

inline ByteVec Utf16(const std::u16string& s) {
    ByteVec out;
    for (char16_t c : s) { out.push_back(static_cast<std::uint8_t>(c)); out.push_back(static_cast<std::uint8_t>(c >> 8)); }
    return out;
}

// A copy of bytes in pages mapped read-only: code that writes to them, even
// for a moment, faults. Span() is mutable only so that functions taking
// writable bytes can be handed it.
class ReadOnlyBytes {
public:
    explicit ReadOnlyBytes(const ByteVec& bytes) : size_(bytes.size()) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        mapped_ = std::max<std::size_t>(1, (bytes.size() + page - 1) / page) * page;
        void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        data_ = static_cast<std::uint8_t*>(p);
        std::memcpy(data_, bytes.data(), bytes.size());
        if (mprotect(data_, mapped_, PROT_READ) != 0) {
            munmap(data_, mapped_);
            data_ = nullptr;
        }
    }
    ~ReadOnlyBytes() {
        if (data_) munmap(data_, mapped_);
    }
    ReadOnlyBytes(const ReadOnlyBytes&) = delete;
    ReadOnlyBytes& operator=(const ReadOnlyBytes&) = delete;
    bool Ok() const { return data_ != nullptr; }
    std::span<std::uint8_t> Span() const { return {data_, size_}; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0, mapped_ = 0;
};

// Turns a fixed-up image into its disk form: the last word of each of the
// first `strides` 512-byte strides moves into the array, the update-sequence
// number takes its place.
inline void ToDiskForm(ByteVec& rec, std::uint16_t usaOffset, int strides, std::uint16_t usn) {
    Put16(rec, usaOffset, usn);
    for (int i = 0; i < strides; ++i) {
        const std::size_t end = i * 512 + 510;
        Put16(rec, usaOffset + 2 + 2 * i, Get16(rec, end));
        Put16(rec, end, usn);
    }
}

struct NonResident {
    ByteVec pairs;
    std::int64_t lowestVcn = 0;
    std::int64_t highestVcn = 0;
    std::int64_t allocated = 0;
    std::int64_t dataSize = 0;
    std::int64_t initialized = 0;
    std::uint16_t flags = 0;
    std::u16string name;
};

struct FileNameSpec {
    std::u16string name;
    std::uint64_t parent = 5;
    std::uint8_t nameSpace = 1;
    std::uint32_t flags = 0;
    std::int64_t realSize = 0;
    std::int64_t created = 0, modified = 0, accessed = 0;
};

class RecordBuilder {
public:
    explicit RecordBuilder(std::uint16_t flags = 1, std::uint32_t recordNumber = 40, std::size_t size = 1024)
        : rec_(size, 0) {
        std::memcpy(rec_.data(), "FILE", 4);
        Put16(rec_, 4, 48);                   // update-sequence offset
        Put16(rec_, 6, 1 + size / 512);       // count: number + one word per stride
        Put64(rec_, 8, 0x1122334455ull);      // LSN
        Put16(rec_, 16, 1);                   // sequence
        Put16(rec_, 18, 1);                   // links
        off_ = (48 + 2 * (1 + size / 512) + 7) & ~std::size_t{7};
        Put16(rec_, 20, off_);                // first attribute, after the array
        Put16(rec_, 22, flags);
        Put32(rec_, 28, static_cast<std::uint32_t>(size));
        Put32(rec_, 44, recordNumber);
    }
    RecordBuilder& Base(std::uint64_t baseRecord) { Put64(rec_, 32, baseRecord); return *this; }

    // A raw attribute: header fields and body from offset 16 on.
    RecordBuilder& Raw(std::uint32_t type, bool nonResident, const ByteVec& body, std::uint16_t flags = 0,
                       const std::u16string& name = u"") {
        const std::size_t start = off_;
        const std::size_t headerEnd = start + 16 + body.size();
        const std::size_t nameOff = name.empty() ? 0 : headerEnd - start;
        std::size_t len = headerEnd - start + 2 * name.size();
        len = (len + 7) & ~std::size_t{7};
        Put32(rec_, start, type);
        Put32(rec_, start + 4, len);
        rec_[start + 8] = nonResident ? 1 : 0;
        rec_[start + 9] = static_cast<std::uint8_t>(name.size());
        Put16(rec_, start + 10, nameOff);
        Put16(rec_, start + 12, flags);
        Put16(rec_, start + 14, id_++);
        for (std::size_t i = 0; i < body.size(); ++i) rec_[start + 16 + i] = body[i];
        auto n = Utf16(name);
        for (std::size_t i = 0; i < n.size(); ++i) rec_[start + nameOff + i] = n[i];
        off_ += len;
        return *this;
    }
    RecordBuilder& Resident(std::uint32_t type, const ByteVec& value, std::uint16_t flags = 0,
                            const std::u16string& name = u"") {
        // Resident header: value length, value offset 24 (name, if any, after the value).
        ByteVec body(8, 0);
        Put32(body, 0, value.size());
        Put16(body, 4, 24);
        body.insert(body.end(), value.begin(), value.end());
        while (body.size() % 8) body.push_back(0);
        return Raw(type, false, body, flags, name);
    }
    RecordBuilder& StandardInformation(std::int64_t c, std::int64_t m, std::int64_t a, std::uint32_t attrs) {
        ByteVec v(72, 0);
        Put64(v, 0, c); Put64(v, 8, m); Put64(v, 16, m); Put64(v, 24, a); Put32(v, 32, attrs);
        return Resident(0x10, v);
    }
    RecordBuilder& FileName(const FileNameSpec& f) {
        ByteVec v(66, 0);
        Put64(v, 0, f.parent);
        Put64(v, 8, f.created); Put64(v, 16, f.modified); Put64(v, 24, f.modified); Put64(v, 32, f.accessed);
        Put64(v, 40, (f.realSize + 4095) & ~std::int64_t{4095});
        Put64(v, 48, f.realSize);
        Put32(v, 56, f.flags);
        v[64] = static_cast<std::uint8_t>(f.name.size());
        v[65] = f.nameSpace;
        auto n = Utf16(f.name);
        v.insert(v.end(), n.begin(), n.end());
        return Resident(0x30, v);
    }
    RecordBuilder& Data(const NonResident& d, std::uint32_t type = 0x80) {
        // Non-resident header from 16: lowest, highest, pairs offset, unit, pad, sizes; pairs at 64.
        ByteVec body(48, 0);
        Put64(body, 0, d.lowestVcn); Put64(body, 8, d.highestVcn);
        Put16(body, 16, 64);
        Put64(body, 24, d.allocated); Put64(body, 32, d.dataSize); Put64(body, 40, d.initialized);
        body.insert(body.end(), d.pairs.begin(), d.pairs.end());
        while (body.size() % 8) body.push_back(0);
        return Raw(type, true, body, d.flags, d.name);
    }
    std::size_t Offset() const { return off_; }

    // The fixed-up image (end marker and bytes in use written).
    ByteVec Image() {
        ByteVec out = rec_;
        // A record filled to its end has no room for the end marker.
        if (off_ + 4 <= out.size()) Put32(out, off_, 0xFFFFFFFF);
        Put32(out, 24, std::min(off_ + 8, out.size()));
        return out;
    }
    // The on-disk form of Image(), with the fix-up of every stride.
    ByteVec Disk(std::uint16_t usn = 0x0A0B) {
        ByteVec out = Image();
        ToDiskForm(out, 48, static_cast<int>(out.size() / 512), usn);
        return out;
    }

private:
    ByteVec rec_;
    std::size_t off_ = 56;
    std::uint16_t id_ = 0;
};

// The disk form of a record named `name` with one unnamed non-resident
// $DATA of `clusters` clusters through `pairs`, whose allocated, data and
// initialized sizes are `size`.
inline ByteVec RecordWithData(const std::u16string& name, const ByteVec& pairs, std::int64_t clusters,
                              std::int64_t size) {
    RecordBuilder b;
    FileNameSpec f;
    f.name = name;
    b.FileName(f);
    NonResident d;
    d.pairs = pairs;
    d.highestVcn = clusters - 1;
    d.allocated = d.dataSize = d.initialized = size;
    b.Data(d);
    return b.Disk();
}

}  // namespace ntfstest
