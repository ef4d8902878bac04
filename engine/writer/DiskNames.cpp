#include "engine/writer/DiskNames.h"

#include "platform/os/Text.h"

#include <algorithm>
#include <cstdio>

namespace writer {

std::string SafeComponent(std::string_view diskName, char separatorReplacement, std::size_t maxBytes) {
    std::string out;
    out.reserve(diskName.size());
    for (char c : diskName) out.push_back(c == '/' || c == '\0' ? separatorReplacement : c);
    out = platform::CutUtf8(out, maxBytes == 0 ? 1 : maxBytes);
    // Cutting may leave nothing (a first character longer than the limit).
    // A name that is empty or names a folder itself or its parent (the dot
    // entries of a damaged folder) takes the one made-up name, so that no
    // path built from names walks up or sideways.
    if (out.empty() || out == "." || out == "..") return std::string(kMadeUpComponent);
    return out;
}

std::string RootFolderComponent(std::string_view rootName) {
    std::string replaced(rootName);
    for (char& c : replaced) {
        switch (c) {
            case ':': case '?': case '\\': case '/': case '|': case '*': case '>': case '<': case '"':
                c = '#';
                break;
            default:
                break;
        }
    }
    return SafeComponent(replaced, '#');
}

void SplitExtension(std::string_view component, std::string_view& stem, std::string_view& extension) {
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        stem = component;
        extension = {};
        return;
    }
    stem = component.substr(0, dot);
    extension = component.substr(dot);
}

std::string NumberedComponent(std::string_view component, int counter) {
    std::string_view stem, extension;
    SplitExtension(component, stem, extension);
    char number[16];
    std::snprintf(number, sizeof number, "_%03d", counter);
    const std::string_view suffix(number);
    // Keep the extension when it leaves room for some of the stem.
    if (extension.size() + suffix.size() >= kMaxComponentBytes) extension = {};
    const std::size_t room = kMaxComponentBytes - suffix.size() - extension.size();
    std::string out = platform::CutUtf8(stem, room);
    out.append(suffix);
    out.append(extension);
    return out;
}

}  // namespace writer
