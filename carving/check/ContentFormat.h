// The formats that have a content check, each told by its first bytes.
#pragma once

#include <cstddef>

#include "carving/check/CheckedBytes.h"

struct ContentFormatCheck {
    const char* name;
    ContentCheckResult (*check)(CheckedBytes& bytes);
};

// How many first bytes FormatOf looks at (fewer at a file's end).
constexpr std::size_t kFormatHeadBytes = 64;

// The format the bytes open with; none when no format with a check does.
const ContentFormatCheck* FormatOf(platform::Bytes head);
