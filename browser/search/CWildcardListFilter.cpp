/*
 * Compiles a mask list once, in the constructor, into one wide-character expression that Match
 * then applies to a file's name. A list that cannot be compiled matches nothing, while one without
 * masks matches every known name.
 */
#include "browser/search/CWildcardListFilter.h"

#include <cstring>

#include "browser/search/CWildcardNameFilter.h"
#include "browser/search/WildcardRegex.h"
#include "engine/IFileProperties.h"

namespace FileSelCtrl {

CWildcardListFilter::CWildcardListFilter(std::string maskList) : maskList_(std::move(maskList)) {
    const std::optional<std::string> expression = MaskListToRegex(maskList_);
    if (!expression) {
        // A list such as ";;" yields no expression and ends here; an empty list does not, being
        // compiled as "*".
        matchAll_ = true;
        return;
    }
    try {
        // Wide text lets '?' stand for a whole letter such as é, not for one of its two UTF-8
        // bytes.
        const std::wstring wide = ToWide(expression->data(), static_cast<int>(expression->size()));
        expression_.emplace(wide, boost::regex::perl | boost::regex::icase);
    } catch (const std::exception&) {
        expression_.reset();  // no match for any file
    }
}

bool CWildcardListFilter::Match(const IFileProperties* file) const {
    if (file == nullptr || (file->GetValidFieldMask() & kValidName) == 0) return false;
    return MatchName(file->GetName());
}

bool CWildcardListFilter::MatchName(const char* name) const {
    if (matchAll_) return true;
    if (!expression_) return false;
    const char* text = name ? name : "";
    try {
        return boost::regex_match(ToWide(text, static_cast<int>(std::strlen(text))), *expression_);
    } catch (const std::exception&) {
        return false;
    }
}

std::wstring CWildcardListFilter::ToWide(const char* text, int length) {
    return CWildcardNameFilter::ToWide(text, length);
}

}  // namespace FileSelCtrl
