/*
 * Holds a name pattern cut to the length limit, with its compiled expression, and tests whole
 * names against it. The constructor does the cutting and compiling; Match checks that the name is
 * known and hands it to MatchName. ToWide is a separate helper that the mask-list filter shares.
 */
#include "browser/search/CWildcardNameFilter.h"

#include <QString>

#include "browser/search/FileSearchCondition.h"
#include "browser/search/WildcardRegex.h"
#include "engine/IFileProperties.h"

namespace FileSelCtrl {
namespace {

// Cut at a UTF-8 character boundary.
std::string CutPattern(std::string pattern) {
    if (pattern.size() <= FileSearchCondition::kMaxPattern) return pattern;
    // If byte 259 continues a two-byte letter begun at 258, the end moves back to 258 and the
    // whole letter goes, rather than half of it staying.
    std::size_t end = FileSearchCondition::kMaxPattern;
    while (end > 0 && (static_cast<unsigned char>(pattern[end]) & 0xC0) == 0x80) --end;
    pattern.resize(end);
    return pattern;
}

}  // namespace

CWildcardNameFilter::CWildcardNameFilter(std::string pattern, bool caseSensitive)
    : pattern_(CutPattern(std::move(pattern))), caseSensitive_(caseSensitive) {
    boost::regex::flag_type flags = boost::regex::perl;
    if (!caseSensitive_) flags |= boost::regex::icase;
    try {
        expression_.emplace(NamePatternToRegex(pattern_), flags);
    } catch (const std::exception&) {
        expression_.reset();  // no match for any file
    }
}

bool CWildcardNameFilter::Match(const IFileProperties* file) const {
    if (file == nullptr || (file->GetValidFieldMask() & kValidName) == 0) return false;
    return MatchName(file->GetName());
}

// A typed "*.*" arrives wrapped as "**.**"; compiled, it would demand a dot and refuse "README",
// hence the shortcut.
bool CWildcardNameFilter::MatchName(const char* name) const {
    // The browser's patterns for "*.*" and "*" take every file.
    if (pattern_ == "**.**" || pattern_ == "***") return true;
    if (!expression_) return false;
    try {
        return boost::regex_match(name ? name : "", *expression_);
    } catch (const std::exception&) {
        return false;  // too complex to decide: counted as no match
    }
}

std::wstring CWildcardNameFilter::ToWide(const char* text, int length) {
    if (text == nullptr || length <= 0) return {};
    std::wstring wide = QString::fromUtf8(text, length).toStdWString();
    if (!wide.empty() && wide.front() == L'\uFEFF') wide.erase(0, 1);
    return wide;
}

}  // namespace FileSelCtrl
