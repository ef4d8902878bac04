/*
 * Converts into a temporary string first, then lets Produce measure it and copy it into the
 * caller's buffer.
 */
#include "app/TextConvert.h"

#include <cstring>
#include <string>

#include "platform/os/Text.h"

namespace {

template <class Out, class Str>
int Produce(const Str& converted, Out* out, int* count) {
    // "abc" needs 4 with its terminator. A capacity of 3 stores and returns 0 and leaves the
    // buffer untouched; nothing is ever cut short. Sizes count elements, so only memcpy multiplies
    // by the element size.
    const int needed = static_cast<int>(converted.size()) + 1;
    if (out != nullptr) {
        if (*count < needed) {
            *count = 0;
            return 0;
        }
        std::memcpy(out, converted.data(), converted.size() * sizeof(Out));
        out[converted.size()] = 0;
    }
    *count = needed;
    return needed;
}

}  // namespace

int AnsiToWide(const char* text, char16_t* out, int* count) {
    if (text == nullptr || count == nullptr) return 0;
    return Produce(platform::Utf8ToUtf16(text), out, count);
}

int WideToAnsi(const char16_t* text, char* out, int* count) {
    if (text == nullptr || count == nullptr) return 0;
    return Produce(platform::Utf16ToUtf8(std::u16string_view(text)), out, count);
}

int LowerCaseAscii(char* text) {
    if (text == nullptr) return 0;
    for (char* p = text; *p != '\0'; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    return 0;
}
