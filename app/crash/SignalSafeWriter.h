// Text output that is safe inside a signal handler: no allocation, no locks,
// only write(2) on a file descriptor and formatting into a stack buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crash {

class SignalSafeWriter {
public:
    explicit SignalSafeWriter(int fd) : fd_(fd) {}

    SignalSafeWriter& Text(const char* text);
    SignalSafeWriter& Bytes(const char* data, std::size_t size);
    SignalSafeWriter& Decimal(long long value);
    SignalSafeWriter& Hex(std::uintptr_t value);  // "0x" and 16 digits

    int Fd() const { return fd_; }

private:
    int fd_;
};

// Copies `text` into `out` (capacity `size`, always terminated); returns the
// length written, for building paths without the C library's formatting.
std::size_t CopyText(char* out, std::size_t size, const char* text);
// Appends the decimal form of `value` to the terminated text in `out`.
void AppendDecimal(char* out, std::size_t size, unsigned value);

}  // namespace crash
