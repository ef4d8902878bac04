/*
 * Sorts found files into categories by extension and tells whether a file's category is among the
 * chosen ones. Construction reads the XML file into a multimap from lower-case extension to
 * category code, so one extension may belong to several categories. SetCategories turns a mask
 * into the set of chosen codes, and Match compares that set with the codes ExtensionCodes finds
 * for a node. An empty set means no filtering.
 */
#include "app/filter/CRecoveryFilter.h"

#include <tinyxml.h>
#include <strings.h>

#include <algorithm>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "platform/os/Paths.h"

namespace {

// Both the listed extensions and those of node names pass through here, which makes the lookup
// ignore ASCII case. Other bytes stay as they are, whatever the locale.
void LowerAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// The extension texts of one category, each without its leading dot.
std::vector<std::string> CategoryExtensions(const TiXmlElement* category) {
    std::vector<std::string> out;
    for (const TiXmlElement* type = category->FirstChildElement("FileType"); type != nullptr;
         type = type->NextSiblingElement()) {
        for (const TiXmlElement* ext = type->FirstChildElement("Extention"); ext != nullptr;
             ext = ext->NextSiblingElement()) {
            if (strcasecmp(ext->Value(), "Extention") != 0) continue;
            const char* text = ext->GetText();
            if (text == nullptr || *text == '\0') continue;
            // Drops the first character of the whole text only: ".jpg;png" becomes "jpg;png",
            // which the loader splits later.
            out.emplace_back(text + 1);
        }
    }
    return out;
}

}  // namespace

// The icon order differs from the code order: index 1 is documents, code 7, while index 3 is
// music, code 4.
int CategoryCodeOfIconIndex(int iconIndex) {
    switch (iconIndex) {
        case 0: return kCategoryPhoto;
        case 1: return kCategoryDocument;
        case 2: return kCategoryMail;
        case 3: return kCategoryMusic;
        case 4: return kCategoryVideo;
        case 5: return kCategoryOther;
        default: return kCategoryNone;
    }
}

CRecoveryFilter::CRecoveryFilter() : file_(platform::GetExeDirectory() + "FileFilter.xml") { LoadAllCategories(); }

CRecoveryFilter::CRecoveryFilter(std::filesystem::path filterFile) : file_(std::move(filterFile)) {
    LoadAllCategories();
}

void CRecoveryFilter::LoadAllCategories() {
    // Equal keys of the multimap keep their insertion order, so this order decides which code
    // comes first for an extension listed in several categories, and with it the result of
    // GetCategoryBit. Results are ignored: without a readable file the map stays empty and every
    // extension counts as other.
    for (int code : {kCategoryPhoto, kCategoryMusic, kCategoryVideo, kCategoryDocument, kCategoryMail, kCategoryOther})
        LoadFileFilterXml(code);
}

// Parses the file anew for each code and only adds to the map; a second call for the same code
// would enter its extensions twice.
int CRecoveryFilter::LoadFileFilterXml(int code) {
    TiXmlDocument doc;
    if (!doc.LoadFile(file_.c_str(), TIXML_ENCODING_UTF8)) return -1;
    const TiXmlElement* root = doc.RootElement();
    if (root == nullptr || strcasecmp(root->Value(), "xml") != 0) return -2;
    for (const TiXmlElement* category = root->FirstChildElement("FileCategory"); category != nullptr;
         category = category->NextSiblingElement()) {
        // Stays 0, the photo index, when the attribute is missing or not a number.
        int iconIndex = 0;
        category->QueryIntAttribute("iconIndex", &iconIndex);
        if (CategoryCodeOfIconIndex(iconIndex) != code) continue;
        for (std::string ext : CategoryExtensions(category)) {
            // The stored texts are split at semicolons, so one element may list several.
            LowerAscii(ext);
            size_t start = 0;
            while (start <= ext.size()) {
                // Without a further semicolon the end is the text's length. "jpg;;png" gives "jpg"
                // from 0 to 3, skips the empty piece at 4, gives "png" from 5 to 8, and start 9
                // ends the loop.
                const size_t end = std::min(ext.find(';', start), ext.size());
                if (end > start) extensions_.emplace(ext.substr(start, end - start), code);
                start = end + 1;
            }
        }
        break;
    }
    return 0;
}

std::vector<int> CRecoveryFilter::ExtensionCodes(CFileNode* node) const {
    const std::vector<int> other{kCategoryOther};
    if (node == nullptr || node->GetProperties() == nullptr) return other;
    const char* name = node->GetProperties()->GetName();
    if (name == nullptr) return other;
    const std::string_view text(name);
    // Only the last dot counts: "a.tar.GZ" is looked up as "gz", and ".profile" as "profile".
    const size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == text.size()) return other;
    std::string ext(text.substr(dot + 1));
    // Control characters and every byte from 128 on: no listed extension has them.
    if (std::any_of(ext.begin(), ext.end(), [](char c) { return static_cast<unsigned char>(c) < 32 ||
                                                                 static_cast<unsigned char>(c) >= 128; }))
        return other;
    LowerAscii(ext);
    std::vector<int> codes;
    for (auto [it, end] = extensions_.equal_range(ext); it != end; ++it) codes.push_back(it->second);
    return codes.empty() ? other : codes;
}

int CRecoveryFilter::Match(CFileNode* node) {
    // A null node is refused even when filtering is off, so this test comes before the one for the
    // empty set.
    if (node == nullptr) return 0;
    if (selected_.empty()) return 1;
    const IFileProperties* properties = node->GetProperties();
    if (properties == nullptr || properties->IsFolder()) return 1;
    for (int code : ExtensionCodes(node))
        if (selected_.count(code) != 0) return 1;
    return 0;
}

int CRecoveryFilter::SetCategories(int mask) {
    mask_ = mask;
    selected_.clear();
    // Leaves the set empty, which Match takes as no filtering. A mask of 34 has bits 1 and 5 set
    // and selects codes 3 and 7, photos and documents; bits above 6 are kept in the mask but
    // select nothing.
    if (mask == kAllCategoriesMask) return mask;
    for (int bit = 0; bit <= 6; ++bit)
        if ((mask & (1 << bit)) != 0) selected_.insert(bit + 2);
    return mask;
}

int CRecoveryFilter::GetCategoryBit(CFileNode* node) const {
    // ExtensionCodes returns at least one code, so there is a front to take. A photo, code 3,
    // gives 1 << 1 = 2, and a document, code 7, gives 32.
    const int code = ExtensionCodes(node).front();
    return (code >= kCategoryUnused && code <= kCategoryDocument) ? 1 << (code - 2) : 64;
}
