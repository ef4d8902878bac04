// The search's mask-list test: the file name must end like one of the
// ';'-separated wildcard masks ("*.jpg;*.png"), letters without case.
#pragma once

#include <boost/regex.hpp>
#include <optional>
#include <string>

#include "browser/search/IFileFilter.h"

namespace FileSelCtrl {

class CWildcardListFilter : public IFileFilter {
public:
    explicit CWildcardListFilter(std::string maskList);
    bool Match(const IFileProperties* file) const override;
    bool MatchName(const char* name) const;

    static std::wstring ToWide(const char* text, int length);

private:
    std::string maskList_;
    bool matchAll_ = false;  // the list held separators only
    std::optional<boost::wregex> expression_;
};

}  // namespace FileSelCtrl
