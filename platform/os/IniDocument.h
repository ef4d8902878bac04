// An INI file held as its lines, so that a write changes one line and keeps
// every other line (comments, blank lines, unknown keys) as it was.
// Section and key names compare without regard to ASCII case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniDocument {
public:
    IniDocument() = default;
    // Splits UTF-8 text into lines (LF or CR LF); remembers which ending the file used.
    static IniDocument Parse(std::string_view text);

    // The raw value of the first matching key of the first matching section:
    // blanks around it removed, then one pair of matching surrounding quotes.
    // nullopt when the section or key is absent.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Replaces the key's value in place (keeping the key's spelling), or adds
    // the key after the last entry of the section, or adds the section at the end.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    std::string Serialize() const;

private:
    struct Line {
        std::string text;
    };
    // Index of the header line of the first matching section, or npos.
    std::size_t FindSection(std::string_view section) const;
    // [first, end) lines of the section whose header is at `header`.
    std::size_t SectionEnd(std::size_t header) const;

    std::vector<Line> lines_;
    std::string eol_ = "\n";
    bool finalEol_ = true;
};

// ASCII case-insensitive equality.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace platform
