/*
 * Maps the facts gathered from a raw file to a type id through a chain of tests in which the first
 * that fits decides, so their order matters.
 */
#include "carving/analysers/photo/RawSubType.h"

#include <algorithm>
#include <cctype>

int RawSubType(const RawSubTypeFacts& f) {
    if (f.dng) return 88;
    std::string make = f.make;
    // Only the make is upper-cased; model words must match as written. The cast keeps bytes above
    // 0x7F from reaching toupper as negative values, which is undefined.
    std::transform(make.begin(), make.end(), make.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    const auto has = [](const std::string& text, const char* word) { return text.find(word) != std::string::npos; };
    if (has(make, "NIKON")) return 77;
    if (has(make, "CANON")) return 83;
    if (has(make, "SONY")) return has(f.model, "DSC-R1") ? 84 : 85;
    if (has(make, "PANASONIC")) return f.panasonicStyle ? (has(f.model, "DMC-") ? 87 : 86) : 87;
    if (has(make, "LEICA")) return f.panasonicStyle ? 86 : f.currentType;
    if (has(make, "KODAK")) return has(f.model, "DCS Pro SLR") ? 97 : 98;
    if (has(make, "EPSON")) return 100;
    if (has(make, "HASSELBLAD")) return 99;
    if (has(make, "MAMIYA")) return 101;
    if (has(make, "PENTAX")) return 104;
    if (has(make, "SAMSUNG")) return 106;
    if (has(make, "OLYMPUS")) return 107;
    return 64;
}
