/*
 * Checks and measures one RAR block header within the view given. ParseRarBlock first asks
 * IsRarBlockValid, which takes the type from byte 2 and applies that type's own checks, then adds
 * the 16-bit header size at byte 5 to a data size that some types keep at byte 7. No state is kept
 * between calls, and length is written only on success.
 */
#include "carving/analysers/archive/RarBlock.h"

#include "platform/os/ByteReader.h"

namespace {

constexpr std::uint8_t kArchiveHeader = 0x73;
constexpr std::uint8_t kFileHeader = 0x74;
constexpr std::uint8_t kOldComment = 0x75;
constexpr std::uint8_t kOldAuthenticity = 0x76;
constexpr std::uint8_t kOldSubblock = 0x77;
constexpr std::uint8_t kOldRecovery = 0x78;
constexpr std::uint8_t kSubblock = 0x7A;
constexpr std::uint8_t kEndOfArchive = 0x7B;
constexpr std::size_t kFixedBytes = 7;
constexpr std::uint8_t kLargestHostSystem = 4;

bool NeedsTenByteHeader(std::uint8_t type) {
    return type == kArchiveHeader || type == kOldRecovery || type == kSubblock || type == kEndOfArchive;
}

}  // namespace

int IsRarBlockValid(SectorView bytes) {
    const platform::ByteReader r(bytes);
    const auto type = r.U8(2);
    if (!type || !r.Has(0, kFixedBytes)) return 0;
    switch (*type) {
        case kFileHeader: {
            const auto packed = r.U32(7), unpacked = r.U32(11);
            const auto host = r.U8(15);
            return packed && unpacked && host && *packed <= *unpacked && *host <= kLargestHostSystem ? 1 : 0;
        }
        // An empty read compares unequal to zero, so a view that ends before byte 13 fails too.
        case kOldSubblock: return r.U8(13) == std::uint8_t{0} ? 1 : 0;
        case kArchiveHeader:
        case kOldComment:
        case kOldAuthenticity:
        case kOldRecovery:
        case kSubblock:
        case kEndOfArchive: return 1;
        default: return 0;
    }
}

int ParseRarBlock(SectorView bytes, std::uint64_t& length) {
    if (!IsRarBlockValid(bytes)) return 0;
    const platform::ByteReader r(bytes);
    const std::uint8_t type = r.U8Or(2);
    const std::uint16_t headSize = r.U16Or(5);
    // A header size of 0 with no data would give a length of 0, and a walk adding it would stand
    // still.
    if (headSize <= 6 || (NeedsTenByteHeader(type) && headSize < 10)) return 0;
    std::uint64_t data = 0;
    switch (type) {
        case kOldComment: {
            const auto comment = r.U16(7);
            if (!comment) return 0;
            data = *comment;
            break;
        }
        case kFileHeader:
        case kOldSubblock:
        case kOldRecovery:
        case kSubblock:
        case kEndOfArchive: {
            const auto packed = r.U32(7);
            if (!packed) return 0;
            data = *packed;
            break;
        }
        default: break;
    }
    // A file header of 50 bytes with 1000 packed bytes gives 1050.
    length = headSize + data;
    return 1;
}
