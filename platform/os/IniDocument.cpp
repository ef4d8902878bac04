#include "platform/os/IniDocument.h"

#include "platform/os/Text.h"

namespace platform {

namespace {

constexpr std::size_t npos = std::string::npos;

std::string_view Trim(std::string_view s) {
    const char* blanks = " \t\r\n\v\f";
    std::size_t b = s.find_first_not_of(blanks);
    if (b == npos) return {};
    std::size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    std::string_view inner = close == npos ? t.substr(1) : t.substr(1, close - 1);
    return Trim(inner);
}

// Splits "key = value" into its trimmed key and raw value; nullopt for lines
// without '=' and for comments.
struct Entry {
    std::string_view key;
    std::string_view value;
};
std::optional<Entry> ParseEntry(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    std::size_t eq = t.find('=');
    if (eq == npos) return std::nullopt;
    return Entry{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

// A name or value written into one line: line breaks would start new lines
// (a value could then plant keys or sections), so they become blanks.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAsciiLetter(a[i]) != LowerAsciiLetter(b[i])) return false;
    return true;
}

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument doc;
    std::size_t lf = text.find('\n');
    if (lf != npos && lf > 0 && text[lf - 1] == '\r') doc.eol_ = "\r\n";
    doc.finalEol_ = text.empty() || text.back() == '\n';
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == npos ? npos : end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        doc.lines_.push_back({std::string(line)});
        if (end == npos) break;
        pos = end + 1;
    }
    return doc;
}

std::size_t IniDocument::FindSection(std::string_view section) const {
    std::string_view wanted = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(lines_[i].text);
        if (name && EqualsNoCase(*name, wanted)) return i;
    }
    return npos;
}

std::size_t IniDocument::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !SectionName(lines_[i].text)) ++i;
    return i;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    std::size_t header = FindSection(section);
    if (header == npos) return std::nullopt;
    std::string_view wanted = Trim(key);
    for (std::size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
        auto entry = ParseEntry(lines_[i].text);
        if (!entry || !EqualsNoCase(entry->key, wanted)) continue;
        std::string_view v = entry->value;
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return std::string(v);
    }
    return std::nullopt;
}

void IniDocument::Set(std::string_view sectionIn, std::string_view keyIn, std::string_view valueIn) {
    const std::string section = OneLine(sectionIn), key = OneLine(keyIn), value = OneLine(valueIn);
    std::string wantedKey(Trim(key));
    finalEol_ = true;
    std::size_t header = FindSection(section);
    if (header == npos) {
        // A blank line before a new section when the file already has content.
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back({""});
        lines_.push_back({"[" + std::string(Trim(section)) + "]"});
        lines_.push_back({wantedKey + "=" + std::string(value)});
        return;
    }
    std::size_t end = SectionEnd(header);
    std::size_t lastEntry = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        auto entry = ParseEntry(lines_[i].text);
        if (!entry) continue;
        if (EqualsNoCase(entry->key, wantedKey)) {
            lines_[i].text = std::string(entry->key) + "=" + std::string(value);
            return;
        }
        lastEntry = i;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), {wantedKey + "=" + std::string(value)});
}

std::string IniDocument::Serialize() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].text;
        // Every line ends with the file's line ending, except a last line that
        // had none in the file we read and was not touched since.
        if (i + 1 < lines_.size() || finalEol_) out += eol_;
    }
    return out;
}

}  // namespace platform
