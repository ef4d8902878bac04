/*
 * Turns UTF-16 names into UTF-8 with the platform layer's converter.
 */
#include "engine/NameText.h"

#include "platform/os/Text.h"

std::string WideStringToAnsiString(std::u16string_view text) {
    if (text.empty()) return {};
    return platform::Utf16ToUtf8(text);
}
