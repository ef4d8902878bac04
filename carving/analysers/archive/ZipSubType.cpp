/*
 * Chooses a ZIP sub-type from member names and, for some iWork and EPUB names, from the raw bytes
 * behind the name. The type is handed in and returned, so each call builds on the one before; the
 * office flag selects one of two separate rule sets. OfficeParts gathers names independently of
 * that flag, and its TypeOr replaces only a type that is still ZIP.
 */
#include "carving/analysers/archive/ZipSubType.h"

#include <algorithm>

#include "carving/toolkit/CarveBytes.h"

namespace zip {
namespace {

bool BeginsWithWord(std::string_view name) { return name.size() > 4 && name.starts_with("word"); }

// The Office relation parts that name a document's kind; 0 for other names.
int OfficeRelationsType(std::string_view name) {
    if (name == "word/_rels/document.xml.rels") return kDocx;
    if (name == "xl/_rels/workbook.xml.rels") return kXlsx;
    if (name == "ppt/_rels/presentation.xml.rels") return kPptx;
    return 0;
}

bool IsPagesOrKeynote(int type) { return type == kKeynote || type == kPages; }

SectorView First(SectorView bytes, std::size_t count) { return bytes.first(std::min(count, bytes.size())); }

bool Holds(SectorView bytes, std::string_view text) { return FindBytes(bytes, bytes.size(), text).has_value(); }

}  // namespace

bool IsOfficeFirstName(std::string_view name) {
    return name == "[Content_Types].xml" || name == "docProps/app.xml" || name.find("doc") != std::string_view::npos;
}

bool IsCorelFirstName(std::string_view name) { return name == "content/riffData.cdr"; }

int TypeAfterLocalHeader(bool office, int type, std::string_view name, SectorView after) {
    if (office) {
        if (const int relations = OfficeRelationsType(name)) return relations;
        // A word name wins over an earlier choice: XLSX followed by word/document.xml becomes
        // DOCX.
        return BeginsWithWord(name) ? kDocx : type;
    }
    if (!IsPagesOrKeynote(type) && name.find("numbers/") != std::string_view::npos) return kNumbers;
    // The current type is not asked here, so these names turn even Pages into Keynote, while the
    // other rules leave both as they are.
    if (name == "Index/Slide1.iwa" || name == "Index/Slide2.iwa" || name == "index.apxl") return kKeynote;
    if (!IsPagesOrKeynote(type) && name == "buildVersionHistory.plist") {
        // The 256 bytes begin with the extra field and nothing is unpacked, so the text is found
        // only where it stands as plain bytes.
        const SectorView data = First(after, 256);
        if (Holds(data, "<string>numbers-trunk")) return kNumbers;
        return Holds(data, "<string>pages-trunk") ? kPages : kNumbers;
    }
    if (!IsPagesOrKeynote(type) && name == "Index/DocumentStylesheet.iwa") {
        const SectorView data = First(after, 256);
        return Holds(data, "layout-style-") || Holds(data, "imported-paragraph-style-") ? kPages
                                                                                                       : kNumbers;
    }
    if (!IsPagesOrKeynote(type) && type != kNumbers && name == "mimetype")
        return Holds(First(after, 64), "application/epub+") ? kEpub : type;
    return type;
}

int TypeAfterCentralHeader(bool office, int type, std::string_view name) {
    if (!office) return type;
    if (const int relations = OfficeRelationsType(name)) return relations;
    return BeginsWithWord(name) ? kDocx : type;
}

void OfficeParts::Note(std::string_view name) {
    // Noted before the early return, so it counts even when it comes after the part that set the
    // kind.
    if (name == "[Content_Types].xml") contentTypes_ = true;
    if (kind_ != 0) return;
    if (name.starts_with("word/")) kind_ = kDocx;
    else if (name.starts_with("xl/")) kind_ = kXlsx;
    else if (name.starts_with("ppt/")) kind_ = kPptx;
}

int OfficeParts::TypeOr(int type) const { return type == kZip && contentTypes_ && kind_ != 0 ? kind_ : type; }

}  // namespace zip
