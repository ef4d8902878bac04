// The save prompt of a single found file: the name offered, the filter built
// from the file's type, and the extension added to a typed name without one.
#pragma once

#include <functional>
#include <string>

namespace recovery {

struct SaveFileChoice {
    std::string name;              // the found file's name, offered as it is
    std::string extension;         // after the last "."; the whole name without one
    std::string dottedExtension;   // from the last "."; the whole name without one
    std::string filter;            // "<type> (*<dotted>);;All Files (*.*)"
};

// Type name of a file name ("JPEG image"); empty when unknown.
using TypeNameLookup = std::function<std::string(const std::string& name)>;
// The desktop's type names (by extension only; the file is not read).
std::string DesktopTypeName(const std::string& name);

SaveFileChoice MakeSaveFileChoice(const std::string& name, const TypeNameLookup& typeName = DesktopTypeName);

// The chosen path with "." and the extension added when its file name has no
// "." after its first character.
std::string CompleteSavePath(const std::string& chosen, const std::string& extension);

}  // namespace recovery
