// printf-style formatting for format texts that come from files (language
// texts): every conversion is checked against the type of the argument it
// would consume, so a wrong or missing argument cannot read garbage. On any
// mismatch the format text is returned as it stands, without substitution.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/os/Text.h"

namespace platform {

// One argument, tagged with what it can be printed as.
struct FormatArg {
    enum class Kind { Integer, Floating, Text, Pointer };
    Kind kind = Kind::Integer;
    bool isSigned = true;
    int bytes = 4;  // size of the original integer type
    std::int64_t integer = 0;
    double floating = 0;
    std::string text;
    const void* pointer = nullptr;
};

template <typename T>
FormatArg MakeFormatArg(const T& v) {
    using U = std::decay_t<T>;
    FormatArg a;
    if constexpr (std::is_enum_v<U>) {
        return MakeFormatArg(static_cast<std::underlying_type_t<U>>(v));
    } else if constexpr (std::is_integral_v<U>) {
        a.kind = FormatArg::Kind::Integer;
        a.isSigned = std::is_signed_v<U>;
        a.bytes = static_cast<int>(sizeof(U));
        a.integer = static_cast<std::int64_t>(v);
    } else if constexpr (std::is_floating_point_v<U>) {
        a.kind = FormatArg::Kind::Floating;
        a.floating = static_cast<double>(v);
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        const char* p = v;  // an array argument decays here
        a.kind = FormatArg::Kind::Text;
        a.text = p ? p : "(null)";
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        a.kind = FormatArg::Kind::Text;
        a.text = std::string(std::string_view(v));
    } else if constexpr (std::is_same_v<U, const char16_t*> || std::is_same_v<U, char16_t*>) {
        const char16_t* p = v;
        a.kind = FormatArg::Kind::Text;
        a.text = p ? Utf16ToUtf8(p) : "(null)";
    } else if constexpr (std::is_convertible_v<const U&, std::u16string_view>) {
        a.kind = FormatArg::Kind::Text;
        a.text = Utf16ToUtf8(std::u16string_view(v));
    } else if constexpr (std::is_pointer_v<U>) {
        a.kind = FormatArg::Kind::Pointer;
        a.pointer = static_cast<const void*>(v);
    } else {
        static_assert(sizeof(U) == 0, "FormatChecked: argument type cannot be printed");
    }
    return a;
}

// Formats with the given arguments; the format text itself on any mismatch:
// a conversion without an argument, an argument of the wrong kind, "%n",
// positional arguments, an unknown conversion, a width or precision above
// 1024. Arguments left over are ignored. Understands the "I64"/"I32" length
// modifiers and "%C"/"%S" as a character and a text.
std::string FormatCheckedArgs(std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
std::string FormatChecked(std::string_view format, const Args&... args) {
    const FormatArg list[] = {MakeFormatArg(args)..., FormatArg{}};
    return FormatCheckedArgs(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace platform
