// The ZIP sub-types (DOCX, XLSX, PPTX, the three iWork documents, EPUB) that
// the names of an archive's members, and a few bytes of their data, point to.
// The rules run on every record of the walk in order, on one type value that
// starts at ZIP; a later member can change what an earlier one chose.
#pragma once

#include <string_view>

#include "carving/analysers/IRawFileAnalyser.h"

namespace zip {

inline constexpr int kZip = 72;
inline constexpr int kDocx = 73;
inline constexpr int kXlsx = 74;
inline constexpr int kPptx = 75;
inline constexpr int kPages = 110;
inline constexpr int kKeynote = 111;
inline constexpr int kNumbers = 112;
inline constexpr int kEpub = 114;
inline constexpr int kCdr = 13;

// Whether a first member's name marks an office document (its rules on, the
// iWork and EPUB rules off).
bool IsOfficeFirstName(std::string_view name);
// Whether a first member's name marks a CorelDRAW drawing.
bool IsCorelFirstName(std::string_view name);

// The type after a local file header of member `name`, whose record holds
// `after` behind the name (extra field, then stored data; as far as loaded).
int TypeAfterLocalHeader(bool office, int type, std::string_view name, SectorView after);
// The type after a central directory header of member `name`.
int TypeAfterCentralHeader(bool office, int type, std::string_view name);

// The Office Open XML parts among an archive's member names, local or
// central, in any order: "[Content_Types].xml" and parts under word/, xl/ or
// ppt/ make a document of that kind whatever its first member was.
class OfficeParts {
public:
    void Note(std::string_view name);
    // The document's type when the names made one and the rules left the
    // archive a plain ZIP; else `type`.
    int TypeOr(int type) const;

private:
    bool contentTypes_ = false;
    int kind_ = 0;  // the first kind of part seen
};

}  // namespace zip
