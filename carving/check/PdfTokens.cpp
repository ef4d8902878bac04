#include "carving/check/PdfTokens.h"

bool IsPdfSpace(std::uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0; }

std::size_t SkipPdfSpace(const platform::ByteReader& r, std::size_t at, bool comments) {
    while (const auto c = r.U8(at)) {
        if (IsPdfSpace(*c)) {
            ++at;
        } else if (comments && *c == '%') {
            while (const auto d = r.U8(at)) {
                if (*d == '\r' || *d == '\n') break;
                ++at;
            }
        } else {
            break;
        }
    }
    return at;
}

std::optional<std::uint64_t> PdfNumber(const platform::ByteReader& r, std::size_t& at) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (const auto c = r.U8(at + digits)) {
        if (*c < '0' || *c > '9') break;
        if (++digits > 19) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    if (digits == 0) return std::nullopt;
    at += digits;
    return value;
}

bool PdfKeyword(const platform::ByteReader& r, std::size_t& at, std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = r.U8(at + i);
        if (!c || *c != static_cast<std::uint8_t>(word[i])) return false;
    }
    at += word.size();
    return true;
}

std::optional<std::uint64_t> PdfKeyNumber(std::string_view dictionary, std::string_view key) {
    for (std::size_t p = dictionary.find(key); p != std::string_view::npos; p = dictionary.find(key, p + 1)) {
        std::size_t q = p + key.size();
        // "/Prev" must not be the start of a longer name.
        if (q < dictionary.size() && !IsPdfSpace(static_cast<std::uint8_t>(dictionary[q]))) continue;
        const platform::ByteReader r(dictionary.data(), dictionary.size());
        q = SkipPdfSpace(r, q);
        if (const auto n = PdfNumber(r, q)) return n;
    }
    return std::nullopt;
}
