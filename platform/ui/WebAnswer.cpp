#include "platform/ui/WebAnswer.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace platform::ui {
namespace {

// The first field of a header (before ';'), trimmed and in lower case.
std::string FirstField(std::string_view header) {
    header = header.substr(0, header.find(';'));
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
    while (!header.empty() && blank(static_cast<unsigned char>(header.front()))) header.remove_prefix(1);
    while (!header.empty() && blank(static_cast<unsigned char>(header.back()))) header.remove_suffix(1);
    std::string out(header);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

bool IsShowableWebAnswer(WebAnswerKind kind, std::string_view contentType, std::string_view disposition) {
    // "attachment" asks the browser to save the answer: a download by name.
    if (FirstField(disposition) == "attachment") return false;
    const std::string type = FirstField(contentType);
    if (kind == WebAnswerKind::Page) return type == "text/html" || type == "application/xhtml+xml" || type == "text/plain";
    // Pictures the page view decodes itself; no scalable drawings (they can
    // pull in other files).
    return type == "image/png" || type == "image/jpeg" || type == "image/gif" || type == "image/bmp";
}

}  // namespace platform::ui
