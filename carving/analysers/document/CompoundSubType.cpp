/*
 * ReadCompoundDirectory turns one directory sector into four names and a class id, and
 * ChooseCompoundSubType runs those through a fixed series of name tests. The choice depends on
 * statement order, since a later match replaces an earlier one. When nothing matches, the default
 * type of CompoundSubType stands.
 */
#include "carving/analysers/document/CompoundSubType.h"

#include <algorithm>
#include <string_view>

#include "platform/os/ByteReader.h"

namespace document {

namespace {

constexpr std::size_t kEntryBytes = 128;
constexpr std::size_t kNameUnits = 32;
constexpr std::size_t kClassIdOffset = 80;

enum : int { kDoc = 23, kXls = 71, kPpt = 52, kMax = 37, kVsd = 66, kWpd = 68, kShw = 61, kWpg = 69,
             kPub = 53, kQpw = 57, kMpp = 47, kAdp = 3 };

bool AnyOf(const CompoundDirectory& d, std::initializer_list<int> entries, std::initializer_list<std::u16string_view> names) {
    for (int e : entries)
        for (std::u16string_view n : names)
            if (d.names[static_cast<std::size_t>(e)] == n) return true;
    return false;
}

bool Is(const CompoundDirectory& d, int entry, std::u16string_view name) {
    return d.names[static_cast<std::size_t>(entry)] == name;
}

bool ThreeNames(const CompoundDirectory& d, std::u16string_view e1, std::u16string_view e2, std::u16string_view e3) {
    return Is(d, 1, e1) && Is(d, 2, e2) && Is(d, 3, e3);
}

}  // namespace

CompoundDirectory ReadCompoundDirectory(SectorView sector) {
    CompoundDirectory directory;
    const platform::ByteReader reader(sector);
    for (std::size_t e = 0; e < directory.names.size(); ++e) {
        for (std::size_t i = 0; i < kNameUnits; ++i) {
            // A name ends at its first zero unit or where the sector's data ends, so a short
            // sector yields shorter or empty names, not a failure.
            const auto unit = reader.U16(e * kEntryBytes + 2 * i);
            if (!unit || *unit == 0) break;
            directory.names[e].push_back(static_cast<char16_t>(*unit));
        }
    }
    // Entry 0 is the root and starts at byte 0, so the offset inside the entry is also the offset
    // in the sector.
    reader.Copy(kClassIdOffset, directory.rootClassId.data(), directory.rootClassId.size());
    return directory;
}

CompoundSubType ChooseCompoundSubType(const CompoundDirectory& d) {
    CompoundSubType result;
    int& type = result.typeId;
    // Entry 0 is tested in this row only. With WordDocument in entry 2 and Workbook in entry 1,
    // the type becomes 23 here and 71 on the next row, so 71 remains.
    if (AnyOf(d, {0, 1, 2, 3}, {u"WordDocument", u"ObjectPool"})) type = kDoc;
    if (AnyOf(d, {1, 2}, {u"Workbook", u"Book"})) type = kXls;
    if (AnyOf(d, {1, 2, 3}, {u"PowerPoint Document"})) type = kPpt;
    if (d.names[1].starts_with(u"Pictures")) type = kPpt;
    if (Is(d, 1, u"PP40")) type = kPpt;
    if (Is(d, 1, u"Scene")) type = kMax;
    if (Is(d, 1, u"VisioDocument")) {
        type = kVsd;
        result.visioExtra = true;
    }
    // Three types share these two names. A summary stream in entry 3 gives kShw, otherwise an
    // all-zero root class id gives kWpg, and the rest stay kWpd.
    if (Is(d, 1, u"PerfectOffice_MAIN") && Is(d, 2, u"PerfectOffice_OBJECTS")) {
        type = kWpd;
        if (Is(d, 3, u"\u0005SummaryInformation"))
            type = kShw;
        else if (std::all_of(d.rootClassId.begin(), d.rootClassId.end(), [](std::uint8_t b) { return b == 0; }))
            type = kWpg;
    }
    if (ThreeNames(d, u"Objects", u"Quill", u"Escher")) type = kPub;
    if (Is(d, 1, u"NativeContent_MAIN")) type = kQpw;
    // The leading spaces and the control character belong to the stored names, and the comparison
    // is exact, so trimming them would stop the match.
    if (ThreeNames(d, u"\u0001CompObj", u"   19", u"   29")) type = kMpp;
    if (ThreeNames(d, u"\u0001CompObj", u"   112", u"   212")) type = kMpp;
    if (ThreeNames(d, u"PropData", u"Forms", u"Reports") || ThreeNames(d, u"VBA", u"VBAProject", u"VBA")) type = kAdp;
    return result;
}

}  // namespace document
