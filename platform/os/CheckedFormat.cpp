/*
 * Formats printf-style text from a list of typed arguments, checking each conversion against the
 * kind of its argument before snprintf sees it. Formatter walks the format once, and Conversion
 * rebuilds every specifier from accepted parts, taking arguments in order: width, precision, then
 * value. Any mismatch, missing argument or unknown conversion abandons the whole result, and
 * FormatCheckedArgs then returns the format text unchanged.
 */
#include "platform/os/CheckedFormat.h"

#include <cstdio>
#include <optional>

namespace platform {

namespace {

// Bounds width and precision, and with them the padding a format can ask for.
constexpr int kLargestWidth = 1024;

// snprintf of one conversion with one value, appended to out.
template <typename T>
void AppendOne(std::string& out, const std::string& spec, T value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The first call only measures. The buffer then gets one extra byte for the terminator
    // snprintf writes, which the last resize removes.
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0) return;
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, spec.c_str(), value);
    out.resize(at + static_cast<std::size_t>(n));
#pragma GCC diagnostic pop
}

// Integer value seen through a length of `bits`, as printf would read it.
std::int64_t Narrow(std::int64_t v, int bits, bool asSigned) {
    if (bits >= 64) return v;
    std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    std::uint64_t u = static_cast<std::uint64_t>(v) & mask;
    // Copies the sign bit upwards: 200 at 8 bits has bit 7 set and becomes -56, while unsigned it
    // stays 200.
    if (asSigned && (u >> (bits - 1)) & 1) u |= ~mask;
    return static_cast<std::int64_t>(u);
}

// Serves a single Run, since next_ is not rewound. It holds views, so the format and arguments
// must outlive it.
class Formatter {
public:
    Formatter(std::string_view f, std::span<const FormatArg> a) : fmt_(f), args_(a) {}

    std::optional<std::string> Run() {
        std::string out;
        std::size_t i = 0;
        while (i < fmt_.size()) {
            char c = fmt_[i++];
            if (c != '%') {
                out.push_back(c);
                continue;
            }
            if (i < fmt_.size() && fmt_[i] == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
            if (!Conversion(&i, out)) return std::nullopt;
        }
        return out;
    }

private:
    const FormatArg* Next() { return next_ < args_.size() ? &args_[next_++] : nullptr; }

    // A width or precision: digits, or '*' taking an integer argument.
    bool Number(std::size_t* i, std::string& spec, bool precision) {
        if (*i < fmt_.size() && fmt_[*i] == '*') {
            ++*i;
            const FormatArg* a = Next();
            if (!a || a->kind != FormatArg::Kind::Integer) return false;
            std::int64_t v = a->integer;
            if (v > kLargestWidth || v < -kLargestWidth) return false;
            if (precision && v < 0) {  // a negative precision counts as none
                // Removes the dot that Conversion has already added, leaving no precision at all;
                // an empty one would mean 0.
                spec.pop_back();
                return true;
            }
            // A negative width puts its minus sign into the spec, where printf reads it as the
            // left-align flag.
            spec += std::to_string(v);
            return true;
        }
        std::size_t start = *i;
        while (*i < fmt_.size() && fmt_[*i] >= '0' && fmt_[*i] <= '9') ++*i;
        // At most four digits keeps stoi from overflowing before the limit is checked.
        if (*i - start > 4) return false;
        std::string digits(fmt_.substr(start, *i - start));
        if (!digits.empty() && std::stoi(digits) > kLargestWidth) return false;
        spec += digits;
        return true;
    }

    bool Conversion(std::size_t* i, std::string& out) {
        std::string spec = "%";
        while (*i < fmt_.size() && std::string_view("-+ #0").find(fmt_[*i]) != std::string_view::npos)
            spec.push_back(fmt_[(*i)++]);
        if (!Number(i, spec, false)) return false;
        if (*i < fmt_.size() && fmt_[*i] == '$') return false;  // positional arguments
        if (*i < fmt_.size() && fmt_[*i] == '.') {
            spec.push_back(fmt_[(*i)++]);
            if (!Number(i, spec, true)) return false;
        }
        // Length modifier: kept only as the number of bits it asks for.
        int bits = 0;  // 0: the default
        auto take = [&](std::string_view m) {
            if (fmt_.substr(*i, m.size()) != m) return false;
            *i += m.size();
            return true;
        };
        // Longer modifiers are tried before their own prefixes; with h first, hh would leave an h
        // behind as the conversion.
        if (take("hh")) bits = 8;
        else if (take("h")) bits = 16;
        else if (take("ll") || take("I64") || take("j") || take("q")) bits = 64;
        else if (take("I32")) bits = 32;
        else if (take("l") || take("L") || take("z") || take("t") || take("I")) bits = 0;
        if (*i >= fmt_.size()) return false;
        char conv = fmt_[(*i)++];

        const FormatArg* a = Next();
        if (!a) return false;
        switch (conv) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
            if (a->kind != FormatArg::Kind::Integer) return false;
            // Without a fixed length the argument's own size decides: -1 under %x prints eight f
            // digits from a 4-byte argument and sixteen from an 8-byte one.
            int width = bits ? bits : (a->bytes <= 4 ? 32 : 64);
            bool signedConv = conv == 'd' || conv == 'i';
            std::int64_t v = Narrow(a->integer, width, signedConv);
            // The value is already narrowed, so ll is always used and matches the long long
            // passed, whatever length the format named.
            if (signedConv) AppendOne(out, spec + "ll" + conv, static_cast<long long>(v));
            else AppendOne(out, spec + "ll" + conv, static_cast<unsigned long long>(v));
            return true;
        }
        case 'c': case 'C':
            if (a->kind != FormatArg::Kind::Integer) return false;
            AppendOne(out, spec + 'c', static_cast<int>(static_cast<unsigned char>(a->integer)));
            return true;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            if (a->kind != FormatArg::Kind::Floating) return false;
            AppendOne(out, spec + conv, a->floating);
            return true;
        case 's': case 'S':
            if (a->kind != FormatArg::Kind::Text) return false;
            AppendOne(out, spec + 's', a->text.c_str());
            return true;
        case 'p':
            if (a->kind != FormatArg::Kind::Pointer) return false;
            AppendOne(out, spec + 'p', a->pointer);
            return true;
        default:  // %n and anything unknown
            return false;
        }
    }

    std::string_view fmt_;
    std::span<const FormatArg> args_;
    std::size_t next_ = 0;
};

}  // namespace

std::string FormatCheckedArgs(std::string_view format, std::span<const FormatArg> args) {
    auto out = Formatter(format, args).Run();
    // Arguments left over are ignored and do not cause the fallback.
    return out ? std::move(*out) : std::string(format);
}

}  // namespace platform
