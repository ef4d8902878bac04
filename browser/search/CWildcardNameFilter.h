// The search's name test: the whole file name against a wildcard pattern,
// compiled once into a regular expression. A pattern that does not compile
// matches no file.
#pragma once

#include <boost/regex.hpp>
#include <optional>
#include <string>

#include "browser/search/IFileFilter.h"

namespace FileSelCtrl {

class CWildcardNameFilter : public IFileFilter {
public:
    CWildcardNameFilter(std::string pattern, bool caseSensitive);
    bool Match(const IFileProperties* file) const override;
    // The name alone (the file's name must be known to reach this).
    bool MatchName(const char* name) const;

    const std::string& Pattern() const { return pattern_; }
    bool Compiled() const { return expression_.has_value(); }
    // UTF-8 text to wide characters; U+FEFF at the start is dropped, bytes
    // that are no UTF-8 become U+FFFD.
    static std::wstring ToWide(const char* text, int length);

private:
    std::string pattern_;
    bool caseSensitive_;
    std::optional<boost::regex> expression_;
};

}  // namespace FileSelCtrl
