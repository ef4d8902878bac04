/*
 * Joins two texts with one space, trimming blanks and tabs only on the sides that meet.
 */
#include "app/LabelText.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string JoinLabel(std::string_view label, std::string_view value) {
    while (!label.empty() && IsSpace(label.back())) label.remove_suffix(1);
    while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
    std::string out(label);
    // A label of blanks only is empty by now.
    if (!label.empty() && !value.empty()) out += ' ';
    out += value;
    return out;
}
