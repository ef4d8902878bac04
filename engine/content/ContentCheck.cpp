#include "engine/content/ContentCheck.h"

#include <algorithm>

bool MemoryContentSource::Read(std::int64_t offset, std::span<std::uint8_t> out) {
    if (offset < 0 || offset > Size() || static_cast<std::int64_t>(out.size()) > Size() - offset) return false;
    std::copy_n(bytes_.begin() + offset, out.size(), out.begin());
    return true;
}
