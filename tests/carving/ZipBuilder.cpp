#include "tests/carving/ZipBuilder.h"

#include "platform/os/ByteReader.h"

namespace qvtest {
namespace {

std::size_t LocalLength(const ZipMember& m) { return 30 + m.name.size() + m.data.size() + (m.dataDescriptor ? 16 : 0); }

void LocalHeader(platform::ByteWriter& w, const ZipMember& m) {
    const std::uint32_t size = m.dataDescriptor ? 0 : static_cast<std::uint32_t>(m.data.size());
    w.U32(0x04034B50);
    w.U16(20);
    w.U16(m.dataDescriptor ? 8 : 0);
    w.U16(m.method);
    w.U32(0);  // time, date
    w.U32(0);  // crc
    w.U32(m.sizeField != 0xFFFFFFFF ? m.sizeField : size);
    w.U32(size);
    w.U16(static_cast<std::uint16_t>(m.name.size()));
    w.U16(0);
    w.Raw(m.name.data(), m.name.size());
    w.Raw(m.data.data(), m.data.size());
    if (m.dataDescriptor) {
        w.U32(0x08074B50);
        w.U32(0);
        w.U32(static_cast<std::uint32_t>(m.data.size()));
        w.U32(static_cast<std::uint32_t>(m.data.size()));
    }
}

void CentralHeader(platform::ByteWriter& w, const ZipMember& m, std::size_t offset) {
    w.U32(0x02014B50);
    w.U16(20);
    w.U16(20);
    w.U16(m.dataDescriptor ? 8 : 0);
    w.U16(m.method);
    w.U32(0);
    w.U32(0);
    w.U32(static_cast<std::uint32_t>(m.data.size()));
    w.U32(static_cast<std::uint32_t>(m.data.size()));
    w.U16(static_cast<std::uint16_t>(m.name.size()));
    w.U16(0);
    w.U16(static_cast<std::uint16_t>(m.comment.size()));
    w.U16(0);
    w.U16(0);
    w.U32(0);
    w.U32(static_cast<std::uint32_t>(offset));
    w.Raw(m.name.data(), m.name.size());
    w.Raw(m.comment.data(), m.comment.size());
}

}  // namespace

std::size_t ZipMemberOffset(const ZipArchive& archive, std::size_t n) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < n && i < archive.members.size(); ++i) offset += LocalLength(archive.members[i]);
    return offset;
}

std::vector<std::uint8_t> BuildZip(const ZipArchive& archive) {
    platform::ByteWriter w;
    for (const ZipMember& m : archive.members) LocalHeader(w, m);
    if (!archive.centralDirectory) return w.data();
    const std::size_t directory = w.size();
    for (std::size_t i = 0; i < archive.members.size(); ++i)
        CentralHeader(w, archive.members[i], ZipMemberOffset(archive, i));
    const auto count = static_cast<std::uint16_t>(archive.members.size());
    const auto directoryBytes = static_cast<std::uint32_t>(w.size() - directory);
    w.U32(0x06054B50);
    w.U16(0);
    w.U16(0);
    w.U16(count);
    w.U16(count);
    w.U32(directoryBytes);
    w.U32(static_cast<std::uint32_t>(directory));
    w.U16(static_cast<std::uint16_t>(archive.comment.size()));
    w.Raw(archive.comment.data(), archive.comment.size());
    return w.data();
}

}  // namespace qvtest
