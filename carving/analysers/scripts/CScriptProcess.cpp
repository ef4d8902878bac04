/*
 * Splits a signature script into trimmed lines and parses them on demand. Open reads a file and
 * passes its bytes to OpenText, which fills the line list that the other methods read. A line is a
 * key, a colon and NAME=value fields; GetKey and GetValue cut these out, and the Parse functions
 * turn them into names, sizes and patterns. Validate runs the same parsers as the getters, so in a
 * script that passes, a later getter does not stumble on a malformed line. Keys and TYPE values
 * match in either case, field names only in capitals.
 */
#include "carving/analysers/scripts/CScriptProcess.h"

#include <algorithm>
#include <cctype>

#include "platform/os/ReadOnlyFile.h"

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kCrLf = "\r\n";

std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

std::string_view TrimLeft(std::string_view s, std::string_view set) {
    const std::size_t first = s.find_first_not_of(set);
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Only the line's side is upper-cased, so key must be given in capitals.
bool IsKey(std::string_view line, std::string_view key) { return Upper(CScriptProcess::GetKey(line)) == key; }

// A name that becomes a folder and a file extension of carved files: printable
// characters without those a path or a file name cannot hold, and not only dots.
bool FitsFileName(std::string_view name) {
    constexpr std::string_view kRefused = "\\/:*?\"<>|";
    for (const char c : name)
        if (c < 0x20 || c > 0x7E || kRefused.find(c) != std::string_view::npos) return false;
    // An empty name fails here too, as it has no character other than a dot.
    return name.find_first_not_of('.') != std::string_view::npos;
}

}  // namespace

int CScriptProcess::Open(const std::string& path) {
    // Closing first means that a failed open leaves no lines of an earlier script behind, and
    // Validate then returns 0.
    Close();
    const platform::ReadOnlyFile file(path);
    if (!file.IsOpen()) return 0;
    // One byte more than a script may hold tells a longer file.
    std::string bytes(kMaxScriptBytes + 1, '\0');
    const std::int64_t got =
        file.ReadAt(0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    if (got < 0) return 0;
    bytes.resize(static_cast<std::size_t>(got));
    OpenText(bytes);
    return 1;
}

void CScriptProcess::OpenText(std::string_view bytes) {
    Close();
    open_ = true;
    // Measured before the cut at the NUL below, so padding after the text counts towards the
    // limit.
    tooLong_ = bytes.size() > kMaxScriptBytes;
    std::string_view text = bytes.substr(0, kMaxScriptBytes);
    // Text from the first NUL on is ignored; without a NUL, find gives npos and the whole text
    // stays.
    text = text.substr(0, text.find('\0'));
    // Lines end at CR LF only; the text after the last pair is a line too.
    for (;;) {
        // "A", CR LF, "B" gives the lines "A" and "B". A lone LF does not split and stays inside
        // its line.
        const std::size_t end = text.find(kCrLf);
        lines_.emplace_back(Trim(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + kCrLf.size());
    }
}

void CScriptProcess::Close() {
    open_ = false;
    tooLong_ = false;
    lines_.clear();
}

int CScriptProcess::Validate(int* badLine) const {
    // These refusals concern no single line, so badLine is left untouched; the caller can tell
    // them apart by the value it put there.
    if (!open_ || tooLong_) return 0;
    for (std::size_t n = 0; n < lines_.size(); ++n) {
        if (!ValidateLine(lines_[n])) {
            if (badLine) *badLine = static_cast<int>(n);
            return 0;
        }
    }
    return 1;
}

int CScriptProcess::GetLine(std::size_t n, std::string& line) const {
    if (n >= lines_.size()) return 0;
    line = lines_[n];
    return 1;
}

int CScriptProcess::ValidateLine(std::string_view line) const {
    const std::string key = Upper(GetKey(line));
    if (key == "FILEINFO") {
        std::string name;
        std::uint32_t size = 0;
        return ParseExtName(line, name) && ParseFileSize(line, size) ? 1 : 0;
    }
    if (key == "FILESIGN") {
        // The parsed record is thrown away; only whether the line parses matters here.
        FileSignRecord scratch;
        return ParseFileSign(line, scratch);
    }
    // A line without a colon, a blank one included, has an empty key and is refused.
    return key == "REMARK" ? 1 : 0;
}

int CScriptProcess::GetExtName(std::string& name) const {
    for (const std::string& line : lines_)
        if (IsKey(line, "FILEINFO")) return ParseExtName(line, name);
    return 0;
}

std::uint32_t CScriptProcess::GetFileSize() const {
    for (const std::string& line : lines_) {
        if (!IsKey(line, "FILEINFO")) continue;
        std::uint32_t size = 0;
        return ParseFileSize(line, size) ? size : 0;
    }
    return 0;
}

int CScriptProcess::NextFileSign(std::size_t& index, FileSignRecord& record) const {
    while (index < lines_.size()) {
        // The index moves past the line before it is parsed, so the next call resumes after it. A
        // FILESIGN line that fails to parse returns 0, just as the end of the lines does.
        const std::string& line = lines_[index++];
        if (IsKey(line, "FILESIGN")) return ParseFileSign(line, record);
    }
    return 0;
}

std::string CScriptProcess::GetKey(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    return std::string(Trim(line.substr(0, colon)));
}

// Returns the text after the first occurrence of name and its equals sign, or an empty string when
// there is none. Only blanks may stand between the two. Quotes are kept, so EXTNAME = "abc" gives
// "abc" with both quotes, and the callers strip them.
std::string CScriptProcess::GetValue(std::string_view line, std::string_view name) {
    const std::size_t at = line.find(name);
    if (at == std::string_view::npos) return {};
    std::string_view rest = line.substr(at + name.size());
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos || rest.substr(0, equals).find_first_not_of(kBlanks) != std::string_view::npos)
        return {};
    rest = TrimLeft(rest.substr(equals + 1), kBlanks);
    if (rest.empty()) return {};
    // A quoted value runs to the last quote in the line, so it may hold blanks and quotes. If the
    // opening quote is the only one, it is returned alone, and the callers' length checks refuse
    // it.
    if (rest.front() == '"') return std::string(rest.substr(0, rest.rfind('"') + 1));
    // An unquoted value ends at the first blank, so a byte list has to be written without blanks
    // after its commas.
    return std::string(rest.substr(0, rest.find_first_of(" \t\n")));
}

int CScriptProcess::ParseExtName(std::string_view line, std::string& name) {
    const std::string value = GetValue(line, "EXTNAME");
    // Two characters are needed for the subtraction below not to wrap.
    if (value.size() < 2) return 0;
    // The quotes go, or the first and last character of an unquoted value.
    const std::string_view inner = std::string_view(value).substr(1, value.size() - 2);
    if (inner.empty() || inner.size() > kMaxExtName || !FitsFileName(inner)) return 0;
    name = Upper(inner);
    return 1;
}

int CScriptProcess::ParseFileSize(std::string_view line, std::uint32_t& size) {
    const std::string value = GetValue(line, "FILESIZE");
    size = 0;
    if (value.empty()) return 1;  // not given: the script sizes nothing
    std::uint32_t bytes = 0;
    // A size written as zero is refused, which leaves 0 to mean that none was given.
    if (!ParseHexNumber(value, bytes) || bytes == 0) return 0;
    size = bytes;
    return 1;
}

int CScriptProcess::ParseFileSign(std::string_view line, FileSignRecord& record) {
    if (TrimLeft(line, kBlanks).empty()) return 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    // ParseType counts the pattern's length and ParseValue fills in its bytes; both read the same
    // VALUE field and must agree on what counts as one byte.
    if (!ParseOffset(line, offset) || !ParseType(line, length) || length > kMaxPattern) return 0;
    // Clears what an earlier line left, since NextFileSign's caller may reuse one record. If the
    // value then fails to parse, the bytes stay cleared while offset and length keep their old
    // values.
    record.bytes.fill(0);
    if (!ParseValue(line, record.bytes)) return 0;
    record.offset = offset;
    record.length = length;
    return 1;
}

int CScriptProcess::ParseOffset(std::string_view line, std::uint32_t& offset) {
    const std::string value = GetValue(line, "OFFSET");
    std::uint32_t number = 0;
    if (value.empty() || !ParseHexNumber(value, number) || number > kMaxOffset) return 0;
    offset = number;
    return 1;
}

int CScriptProcess::ParseType(std::string_view line, std::uint32_t& length) {
    const std::string type = Upper(GetValue(line, "TYPE"));
    const std::string value = GetValue(line, "VALUE");
    // A trailing comma is what remains of a list cut at a blank: 0x01, 0x02 arrives here as
    // "0x01," and is refused rather than shortened.
    if (type.empty() || value.empty() || value.back() == ',') return 0;
    if (type == "CHAR") {
        // The characters between the quotes; a lone quote leaves none.
        if (value.size() < 2) return 0;
        // Both quotes are taken off the count: "SECd" with its quotes is 6 characters, so the
        // length is 4. An empty pair of quotes gives a length of 0, which is accepted.
        length = static_cast<std::uint32_t>(value.size() - 2);
        return 1;
    }
    if (type != "BYTE") return 0;
    // One number, and one more after each run of commas.
    std::uint32_t count = 1;
    std::string_view rest = value;
    for (std::size_t comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
        // The search restarts after the whole run of commas, so 0x01,,0x02 counts 2, just as
        // ParseBytes reads it.
        rest = TrimLeft(rest.substr(comma), " ,\t");
        ++count;
    }
    // What is left is the last number, and a byte needs at most four characters, as in 0xFF.
    if (rest.size() > 4) return 0;
    length = count;
    return 1;
}

int CScriptProcess::ParseValue(std::string_view line, std::span<std::uint8_t> pattern) {
    const std::string type = Upper(GetValue(line, "TYPE"));
    const std::string value = GetValue(line, "VALUE");
    if (type.empty() || value.empty()) return 0;
    std::fill(pattern.begin(), pattern.end(), 0);
    if (type == "CHAR") return ParseText(value, pattern);
    if (type == "BYTE") return ParseBytes(value, pattern);
    return 0;
}

int CScriptProcess::ParseText(std::string_view value, std::span<std::uint8_t> pattern) {
    const std::size_t open = value.find('"');
    if (open == std::string_view::npos) return 0;
    const std::string_view rest = value.substr(open + 1);
    // Searching from the end lets the text hold quotes of its own. An unquoted value or a lone
    // quote fails in this function.
    const std::size_t close = rest.rfind('"');
    if (close == std::string_view::npos) return 0;
    const std::string_view text = rest.substr(0, close);
    if (text.size() > pattern.size() || text.size() > kMaxPattern) return 0;
    std::copy(text.begin(), text.end(), pattern.begin());
    return 1;
}

int CScriptProcess::ParseBytes(std::string_view value, std::span<std::uint8_t> pattern) {
    std::string_view rest = value;
    // Each pass fills one pattern byte. A list with more numbers than the pattern has room for
    // runs out of the loop and is refused.
    for (std::uint8_t& out : pattern) {
        // When no separator follows, find_first_of gives npos, and min turns that into the length
        // of the rest.
        const std::size_t end = std::min(rest.find_first_of(" \t,"), rest.size());
        std::uint32_t number = 0;
        if (!ParseHexNumber(rest.substr(0, end), number) || number > 0xFF) return 0;
        out = static_cast<std::uint8_t>(number);
        rest = TrimLeft(rest.substr(end), " \t,");
        if (rest.empty()) return 1;
    }
    return 0;
}

int CScriptProcess::ParseHexNumber(std::string_view text, std::uint32_t& value) {
    // The prefix and one to eight digits fit these bounds, so the 32-bit number cannot overflow:
    // 0xFFFFFFFF is exactly 10 characters.
    if (text.size() < 3 || text.size() > 10) return 0;
    const std::string upper = Upper(text);
    if (upper[0] != '0' || upper[1] != 'X') return 0;
    std::uint32_t number = 0;
    for (std::size_t i = 2; i < upper.size(); ++i) {
        const char c = upper[i];
        // Each digit moves the number up by four bits: 0x1F goes from 1 to 1 * 16 + 15 = 31.
        if (c >= '0' && c <= '9') number = number * 16 + static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F') number = number * 16 + static_cast<std::uint32_t>(c - 'A' + 10);
        else return 0;
    }
    // Written only once every digit has passed, so a failed parse leaves the caller's value alone.
    value = number;
    return 1;
}
