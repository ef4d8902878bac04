/*
 * Finds the file type id that a file name's extension stands for. Wide and narrow names share the
 * Extract and FromName templates: the extension is cut out as 16-bit characters, then FindTypeId
 * folds its case and looks it up. The map behind it is built from the type table on the first
 * look-up and not changed afterwards. Id 0 means no type, which works because row 0 is left out of
 * the map.
 */
#include "carving/types/RawTypeNameMap.h"

#include <algorithm>
#include <map>
#include <string>

#include "carving/types/RawFileTypes.h"

namespace RawTypeNameMap {
namespace {

constexpr int kLastMappedRow = 77;
constexpr std::size_t kMaxKeyChars = 5;
constexpr int kMaxExtensionChars = 4;

// Folds only A to Z; other characters, accented letters included, must match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::u16string Folded(const char16_t* text, int length) {
    std::u16string key(text, text + length);
    std::transform(key.begin(), key.end(), key.begin(), Lower);
    return key;
}

const std::map<std::u16string, int>& Map() {
    static const std::map<std::u16string, int> map = [] {
        std::map<std::u16string, int> m;
        for (int id = 1; id <= kLastMappedRow; ++id) {
            const std::string name = RawFileTypes::ShortName(id).substr(0, kMaxKeyChars);
            std::u16string wide;
            // Without the cast, a byte of 0x80 or above could be sign-extended where char is
            // signed and miss the key Extract makes from the same byte.
            for (const char c : name) wide.push_back(static_cast<unsigned char>(c));
            // emplace keeps the first entry, so when two rows share a folded name the lower id
            // wins.
            m.emplace(Folded(wide.data(), static_cast<int>(wide.size())), id);
        }
        return m;
    }();
    return map;
}

template <class Char>
int Extract(const Char* name, int count, char16_t* out, std::uint8_t* length) {
    if (!name || !out || !length || count <= 2) return 0;
    int dot = count - 1;
    while (dot >= 0 && name[dot] != Char('.')) --dot;
    // For "a.jpeg" the count is 6 and the dot is at 1, so 6 - 1 - 1 = 4 characters pass. A name
    // ending in its dot passes too, with length 0, which FindTypeId turns into 0.
    if (dot <= 0 || count - dot - 1 > kMaxExtensionChars) return 0;
    int n = 0;
    for (int i = dot + 1; i < count; ++i, ++n) {
        if constexpr (sizeof(Char) == 1) out[n] = static_cast<unsigned char>(name[i]);
        else out[n] = name[i];
    }
    *length = static_cast<std::uint8_t>(n);
    return 1;
}

template <class Char>
int FromName(const Char* name, int count) {
    char16_t extension[kMaxExtensionChars] = {};
    std::uint8_t length = 0;
    if (!Extract(name, count, extension, &length)) return 0;
    return FindTypeId(extension, length);
}

}  // namespace

int ExtractFileExtensionW(const char16_t* name, int count, char16_t* out, std::uint8_t* length) {
    return Extract(name, count, out, length);
}

int ExtractFileExtensionA(const char* name, int count, char16_t* out, std::uint8_t* length) {
    return Extract(name, count, out, length);
}

int FindTypeId(const char16_t* text, int length) {
    if (!text || length <= 0) return 0;
    const auto& map = Map();
    const auto it = map.find(Folded(text, length));
    return it == map.end() ? 0 : (it->second & 0xFFFF);
}

int TypeIdFromNameW(const char16_t* name, int count) { return FromName(name, count); }
int TypeIdFromNameA(const char* name, int count) { return FromName(name, count); }

}  // namespace RawTypeNameMap
