/*
 * Recognises a family of office files by a shared signature, then looks up two four-byte fields in
 * a table to choose the type; the length is taken directly from the header.
 */
#include "carving/analysers/document/FileWPDAnalyser.h"

#include <string_view>

#include "carving/toolkit/CarveBytes.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

struct Product {
    std::string_view at8;   // bytes 8 to 11
    std::string_view at14;  // bytes 14 to 17
    int typeId;
};

// The explicit lengths are needed because the patterns contain zero bytes, where a plain literal
// would end early.
constexpr Product kProducts[] = {
    {{"\x01\x0A\x02\x01", 4}, {"\x00\x02\x05\x00", 4}, 68},  // document
    {{"\x01\x16\x02\x00", 4}, {"\x00\x00\x03\x00", 4}, 69},  // graphics
    {{"\x0F\x0F\x01\x00", 4}, {"\x00\x00\x03\x00", 4}, 61},  // presentation
};

}  // namespace

int FileWPDAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasText(sector, 0, "\xFFWPC")) return 0;
    const auto size = platform::ByteReader(sector).U32(20);
    if (!size) return 0;
    for (const Product& product : kProducts) {
        // Both fields must match the same row; bytes 12 and 13 are not compared.
        if (!HasText(sector, 8, product.at8) || !HasText(sector, 14, product.at14)) continue;
        if (record) {
            record->SetTypeId(product.typeId);
            record->SetSize(*size);
        }
        return 1;
    }
    return 0;
}
