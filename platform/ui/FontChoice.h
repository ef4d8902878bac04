// Which installed font face holds the characters of a writing system: the
// wanted face when it does, else an installed face that does, one with
// proportional Latin letters before one that gives every letter one width.
#pragma once

#include <QFontDatabase>
#include <string>

namespace platform::ui {

// `wanted` itself when it is installed and covers `system`, when no installed
// face covers it, or when there is no application yet to ask the font
// database; otherwise the first face (in the database's order) that covers it
// and draws Latin letters in their own widths, or, without such a face, the
// first that covers it.
std::string FaceCovering(const std::string& wanted, QFontDatabase::WritingSystem system);

// Whether the face draws an "i" as wide as a "W" (a fixed-width face, also
// one of the East Asian faces with half-width Latin letters).
bool HasMonospacedLatin(const std::string& family);

}  // namespace platform::ui
