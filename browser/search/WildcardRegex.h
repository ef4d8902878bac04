// Turns the search's wildcard texts into Perl-syntax expressions: '*' any run
// and '?' any one character of a file name (never / * ? : " < > |), '.' and
// the expression metacharacters plain characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace FileSelCtrl {

// The expression for a name pattern: wildcard runs collapsed ("**" and "*?"
// become "*"), a final '?' of a pattern without '.' widened to '*', then
// [ ] { } ( ) + | ^ $ - and '.' escaped as \xNN. A backslash passes unchanged.
std::string NamePatternToRegex(std::string_view pattern);

// The expression for a ';'-separated mask list, each mask matched at the end
// of the name ("txt" matches "a.txt"); an empty list is "*". None when the
// list holds no mask at all (only separators).
std::optional<std::string> MaskListToRegex(std::string_view list);

}  // namespace FileSelCtrl
