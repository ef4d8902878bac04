// The words of an Office document's XML part (a Word document's body, an
// Excel workbook's shared strings, a PowerPoint slide): the text of every
// element of one name, with a line break at the end of every element of
// another (a paragraph, a string), read in one pass without building a tree,
// so that no nesting in a found file can exhaust the stack.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace FileSelCtrl {

struct MarkupTextTags {
    std::string_view text;       // "w:t"
    std::string_view paragraph;  // "w:p"
    std::string_view lineBreak;  // "w:br"; empty for none
};

// Appends the part's words to `out`, which ends up holding at most `limit`
// bytes (never a character cut in two). Character and the five named
// references are decoded; control characters other than tab and line feed
// are dropped.
void AppendMarkupText(std::string_view xml, const MarkupTextTags& tags, std::string& out, std::size_t limit);

}  // namespace FileSelCtrl
