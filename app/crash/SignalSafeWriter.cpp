/*
 * Formats numbers into stack buffers and sends them, like plain text, through Bytes to write(2);
 * the free functions build bounded strings without the C library's formatting.
 */
#include "app/crash/SignalSafeWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace crash {

SignalSafeWriter& SignalSafeWriter::Bytes(const char* data, std::size_t size) {
    while (size > 0) {
        // write may take only part of the data, so the loop goes on with the rest; a real error
        // drops what is left without telling the caller.
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return *this;
}

SignalSafeWriter& SignalSafeWriter::Text(const char* text) {
    return text != nullptr ? Bytes(text, std::strlen(text)) : *this;
}

SignalSafeWriter& SignalSafeWriter::Decimal(long long value) {
    char buf[24];
    int i = sizeof buf;
    const bool negative = value < 0;
    // Negating as unsigned keeps the smallest long long, which has no positive counterpart, in
    // range.
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        buf[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) buf[--i] = '-';
    return Bytes(buf + i, sizeof buf - static_cast<std::size_t>(i));
}

SignalSafeWriter& SignalSafeWriter::Hex(std::uintptr_t value) {
    char buf[2 + 2 * sizeof(std::uintptr_t)];
    buf[0] = '0';
    buf[1] = 'x';
    for (std::size_t i = 0; i < 2 * sizeof(std::uintptr_t); ++i) {
        // Takes the highest digit first: on 64 bits, i = 0 shifts by 60 and i = 15 by 0.
        const unsigned digit = (value >> (4 * (2 * sizeof(std::uintptr_t) - 1 - i))) & 0xF;
        buf[2 + i] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    }
    return Bytes(buf, sizeof buf);
}

std::size_t CopyText(char* out, std::size_t size, const char* text) {
    if (size == 0) return 0;
    std::size_t i = 0;
    for (; text != nullptr && text[i] != '\0' && i + 1 < size; ++i) out[i] = text[i];
    out[i] = '\0';
    return i;
}

void AppendDecimal(char* out, std::size_t size, unsigned value) {
    char digits[12];
    int n = 0;
    // Digits come out lowest first: 120 is stored as 0, 2, 1 and copied back from the end.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::size_t len = std::strlen(out);
    while (n > 0 && len + 1 < size) out[len++] = digits[--n];
    out[len] = '\0';
}

}  // namespace crash
