// The members of a ZIP archive held in memory (an Office document found on a
// disk): listed from its central directory, or, when the archive was cut
// before its end record, from the local headers that lead up to the cut; and
// one member's bytes read, stored or deflated, never past a limit. Every
// field is read through a bounds-checked reader and every offset checked
// against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace FileSelCtrl {

struct ZipMember {
    std::string name;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint64_t compressedSize = 0;
    std::uint64_t localOffset = 0;  // of its local header
};

// At most `maxMembers` members, in the archive's order.
std::vector<ZipMember> ListZipMembers(std::span<const std::uint8_t> archive, std::size_t maxMembers);
// The member's bytes, at most `limit`; what a cut archive still holds of it.
// Nothing for a member whose header is not there or whose method is neither
// stored nor deflated.
std::optional<std::string> ReadZipMember(std::span<const std::uint8_t> archive, const ZipMember& member,
                                         std::size_t limit);

}  // namespace FileSelCtrl
