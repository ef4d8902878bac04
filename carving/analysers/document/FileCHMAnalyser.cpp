/*
 * Match does all the work from one sector: it checks the signature, header length, both GUIDs and
 * the fixed fields of section 0, then records type and size. With a null record it gives the
 * verdict alone.
 */
#include "carving/analysers/document/FileCHMAnalyser.h"

#include "carving/toolkit/CarveBytes.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::uint32_t kHeaderLength = 96;
constexpr std::uint32_t kSectionMark = 0x1FE;
// {7C01FD10-7BAA-11D0-9E0C-00A0C922E6EC} and {7C01FD11-...}, as stored.
constexpr std::string_view kFirstGuid{"\x10\xFD\x01\x7C\xAA\x7B\xD0\x11\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC", 16};
// The explicit length keeps the zero byte at index 10, where a view built from the bare pointer
// would end.
constexpr std::string_view kSecondGuid{"\x11\xFD\x01\x7C\xAA\x7B\xD0\x11\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC", 16};

}  // namespace

int FileCHMAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader reader(sector);
    if (!HasText(sector, 0, "ITSF") || reader.U32Or(8) != kHeaderLength) return 0;
    if (!HasText(sector, 24, kFirstGuid) || !HasText(sector, 40, kSecondGuid)) return 0;
    const auto section = reader.Sub(kHeaderLength, 24);
    if (!section || section->U32Or(0) != kSectionMark || section->U32Or(4) != 0 || section->U32Or(16) != 0 ||
        section->U32Or(20) != 0)
        return 0;
    if (record) {
        record->SetTypeId(kTypeId);
        // Section 0 starts at byte 96, so this 64-bit size lies at byte 104 of the file.
        record->SetSize(static_cast<std::int64_t>(section->U64Or(8)));
    }
    return 1;
}
