// How the first bytes of a file's first cluster stand to the type its name
// promises, as the signature carving's analysers read them.
#pragma once

#include <cstdint>

enum class StartSignature : std::uint8_t {
    // No known format opens them, or the name promises no type an analyser
    // stands for: the bytes tell nothing.
    kUndecided,
    // They open with the format the name promises.
    kAsNamed,
    // They open with a known format, and not with the one the name promises.
    kOtherFormat,
};
