/*
 * Builds ZIP archives in memory from a list of members, for use as test input. Local headers with
 * their data come first, then optionally a central directory and end records. Nothing is
 * compressed or checksummed: data bytes go in as given, the method is only recorded in the
 * headers, and CRC fields are zero. Member offsets are computed separately from the writing, so
 * the length arithmetic and the header writer must stay in step.
 */
#include "tests/carving/ZipBuilder.h"

#include "platform/os/ByteReader.h"

namespace qvtest {
namespace {

constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;
constexpr std::size_t kZip64Extra = 20;  // id, length, both sizes

// Must equal the bytes LocalHeader writes, or later members' central directory offsets go wrong. A
// 5-byte name with 10 data bytes and a plain descriptor gives 30 + 5 + 10 + 16 = 61.
std::size_t LocalLength(const ZipMember& m, bool zip64) {
    const std::size_t descriptor = m.dataDescriptor ? (zip64 ? 24 : 16) : 0;
    return 30 + m.name.size() + (zip64 ? kZip64Extra : 0) + m.data.size() + descriptor;
}

// The ZIP64 extra field with both sizes.
void Zip64Extra(platform::ByteWriter& w, std::uint64_t size) {
    w.U16(1);
    w.U16(16);
    w.U64(size);
    w.U64(size);
}

void LocalHeader(platform::ByteWriter& w, const ZipMember& m, bool zip64) {
    // With a data descriptor the header sizes are zero, and the real ones follow the data.
    const std::uint32_t size = m.dataDescriptor ? 0 : static_cast<std::uint32_t>(m.data.size());
    w.U32(0x04034B50);
    w.U16(zip64 ? 45 : 20);
    w.U16(m.dataDescriptor ? 8 : 0);
    w.U16(m.method);
    w.U32(0);  // time, date
    w.U32(0);  // crc
    // All ones in sizeField means no override. Another value replaces only this compressed size,
    // and only without ZIP64; the data written keeps its length.
    w.U32(zip64 ? kAllOnes : m.sizeField != kAllOnes ? m.sizeField : size);
    w.U32(zip64 ? kAllOnes : size);
    w.U16(static_cast<std::uint16_t>(m.name.size()));
    w.U16(zip64 ? kZip64Extra : 0);
    w.Raw(m.name.data(), m.name.size());
    if (zip64) Zip64Extra(w, size);
    w.Raw(m.data.data(), m.data.size());
    if (m.dataDescriptor) {
        w.U32(0x08074B50);
        w.U32(0);
        if (zip64) {
            w.U64(m.data.size());
            w.U64(m.data.size());
        } else {
            w.U32(static_cast<std::uint32_t>(m.data.size()));
            w.U32(static_cast<std::uint32_t>(m.data.size()));
        }
    }
}

void CentralHeader(platform::ByteWriter& w, const ZipMember& m, std::size_t offset, bool zip64) {
    w.U32(0x02014B50);
    w.U16(zip64 ? 45 : 20);
    w.U16(zip64 ? 45 : 20);
    w.U16(m.dataDescriptor ? 8 : 0);
    w.U16(m.method);
    w.U32(0);
    w.U32(0);
    // Real sizes go here even when a descriptor left the local ones zero.
    w.U32(zip64 ? kAllOnes : static_cast<std::uint32_t>(m.data.size()));
    w.U32(zip64 ? kAllOnes : static_cast<std::uint32_t>(m.data.size()));
    w.U16(static_cast<std::uint16_t>(m.name.size()));
    w.U16(zip64 ? kZip64Extra : 0);
    w.U16(static_cast<std::uint16_t>(m.comment.size()));
    w.U16(0);
    w.U16(0);
    w.U32(0);
    w.U32(static_cast<std::uint32_t>(offset));
    w.Raw(m.name.data(), m.name.size());
    if (zip64) Zip64Extra(w, m.data.size());
    w.Raw(m.comment.data(), m.comment.size());
}

// The ZIP64 end record and its locator.
void Zip64EndRecords(platform::ByteWriter& w, std::uint64_t count, std::uint64_t directory, std::uint64_t directoryBytes) {
    // Taken before writing, because the locator points back to this record.
    const std::uint64_t at = w.size();
    w.U32(0x06064B50);
    // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 × 8 = 44.
    w.U64(44);
    w.U16(45);
    w.U16(45);
    w.U32(0);
    w.U32(0);
    w.U64(count);
    w.U64(count);
    w.U64(directoryBytes);
    w.U64(directory);
    w.U32(0x07064B50);
    w.U32(0);
    w.U64(at);
    w.U32(1);
}

}  // namespace

std::size_t ZipMemberOffset(const ZipArchive& archive, std::size_t n) {
    std::size_t offset = 0;
    // An n past the last member yields the end of all local entries.
    for (std::size_t i = 0; i < n && i < archive.members.size(); ++i)
        offset += LocalLength(archive.members[i], archive.zip64);
    return offset;
}

std::vector<std::uint8_t> BuildZip(const ZipArchive& archive) {
    platform::ByteWriter w;
    for (const ZipMember& m : archive.members) LocalHeader(w, m, archive.zip64);
    if (!archive.centralDirectory) return w.data();
    const std::size_t directory = w.size();
    for (std::size_t i = 0; i < archive.members.size(); ++i)
        CentralHeader(w, archive.members[i], ZipMemberOffset(archive, i), archive.zip64);
    const auto count = static_cast<std::uint16_t>(archive.members.size());
    // Measured before the end records are appended, so it covers central headers only.
    const auto directoryBytes = static_cast<std::uint32_t>(w.size() - directory);
    if (archive.zip64) Zip64EndRecords(w, count, directory, directoryBytes);
    w.U32(0x06054B50);
    w.U16(0);
    w.U16(0);
    w.U16(count);
    w.U16(count);
    w.U32(directoryBytes);
    // All ones sends readers to the ZIP64 end record for the offset.
    w.U32(archive.zip64 ? kAllOnes : static_cast<std::uint32_t>(directory));
    w.U16(static_cast<std::uint16_t>(archive.comment.size()));
    w.Raw(archive.comment.data(), archive.comment.size());
    return w.data();
}

}  // namespace qvtest
