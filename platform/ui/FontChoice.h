// Which installed font face holds the characters of a writing system: the
// wanted face when it does, else the first installed face that does.
#pragma once

#include <QFontDatabase>
#include <string>

namespace platform::ui {

// `wanted` itself when it is installed and covers `system`, when no installed
// face covers it, or when there is no application yet to ask the font
// database; otherwise the first face (in the database's order) that covers it.
std::string FaceCovering(const std::string& wanted, QFontDatabase::WritingSystem system);

}  // namespace platform::ui
