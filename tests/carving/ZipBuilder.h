// Builds small stored ZIP archives byte by byte for the ZIP analyser's tests:
// local headers with their data, a central directory and an end record, with
// the odd shapes (data descriptors, comments, other methods) a test asks for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct ZipMember {
    std::string name;
    std::string data;
    std::uint16_t method = 0;
    bool dataDescriptor = false;  // sizes 0 in the local header, a descriptor after the data
    std::string comment;          // the member's comment in the central directory
    std::uint32_t sizeField = 0xFFFFFFFF;  // the local header's compressed size; all ones: the data's
};

struct ZipArchive {
    std::vector<ZipMember> members;
    std::string comment;  // the end record's comment
    bool centralDirectory = true;
    // ZIP64 form: every size all ones in the headers and given in an extra
    // field (and 8-byte sizes in a data descriptor), a ZIP64 end record and
    // locator before the end record, whose directory offset is all ones.
    bool zip64 = false;
};

std::vector<std::uint8_t> BuildZip(const ZipArchive& archive);
// Offset of the n-th member's local header in BuildZip's output.
std::size_t ZipMemberOffset(const ZipArchive& archive, std::size_t n);

}  // namespace qvtest
