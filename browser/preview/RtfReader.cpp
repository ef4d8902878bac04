/*
 * Turns RTF bytes into an RtfDocument in one forward pass. Parser::Run calls Step, which opens or
 * closes a group, hands a backslash to Control or passes the byte to Character as text. Control
 * words end up in Apply, which changes the state of the current group or ends a paragraph, cell or
 * row. Text gathers in runs and runs in a paragraph; a finished paragraph goes straight to the
 * document, or through cell and row into a table. Once Step returns false the whole document is
 * given up.
 */
#include "browser/preview/RtfReader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>

#include "platform/os/Text.h"

namespace FileSelCtrl {
namespace {

// Windows-1252 at 0x80..0x9F (0 for the five unassigned bytes); the rest of
// the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// 0x80 gives U+20AC and the unassigned 0x81 gives U+FFFD; a byte outside 0x80..0x9F is its own
// code point.
char32_t FromCp1252(std::uint8_t b) {
    if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : U'\uFFFD';
    return b;
}

// Goes through UTF-16, so a code point above 0xFFFF is split into a surrogate pair first: 0x1F600
// less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x10000) {
        const char16_t unit = static_cast<char16_t>(c);
        out += platform::Utf16ToUtf8(std::u16string_view(&unit, 1));
        return;
    }
    const char16_t pair[2] = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                              static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    out += platform::Utf16ToUtf8(std::u16string_view(pair, 2));
}

int HexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Destinations whose text is not part of the shown document.
bool IsSkippedDestination(std::string_view word) {
    static constexpr std::string_view kSkipped[] = {
        "fonttbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf", "footer", "footerl",
        "footerr", "footerf", "footnote", "object", "objdata", "fldinst", "filetbl", "revtbl", "listtable",
        "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping", "datastore",
        "latentstyles", "nonshppict", "pgdsctbl", "annotation", "atnid", "atnauthor"};
    return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

// Where characters go: into the paragraph, into the colour list, or nowhere.
enum class Destination { Text, ColourTable, Skipped };

// What a pair of braces scopes: OpenGroup saves a copy and CloseGroup puts it back, so a format
// set inside a group ends with it.
struct GroupState {
    RtfFormat format;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;  // \ucN: characters that stand in for each \uN
    bool inTable = false;
    RtfAlignment alignment = RtfAlignment::Left;  // of the paragraph being read
};

// Good for one Run, which moves the result out. It keeps only a span, so the bytes must outlive
// it.
class Parser {
public:
    explicit Parser(std::span<const std::uint8_t> bytes) : b_(bytes) {}

    std::optional<RtfDocument> Run() {
        if (b_.empty() || b_[0] != '{') return std::nullopt;
        while (pos_ < b_.size() && !ended_) {
            if (!Step()) return std::nullopt;
        }
        // Flushes text that no \par ended and a table that no later paragraph closed; both would
        // be lost otherwise.
        EndParagraph(false);
        EndTable();
        // doc_ is a member, so without the move the whole document would be copied.
        return std::move(doc_);
    }

private:
    // Takes at least one byte per call, which keeps the loop in Run moving. Bare line ends only
    // wrap the source and show nothing.
    bool Step() {
        const std::uint8_t c = b_[pos_++];
        switch (c) {
            case '{': return OpenGroup();
            case '}': CloseGroup(); return true;
            case '\\': return Control();
            case '\r':
            case '\n': return true;
            default: Character(FromCp1252(c), true); return true;
        }
    }

    bool OpenGroup() {
        if (static_cast<int>(stack_.size()) >= kMaxGroupDepth) return false;
        stack_.push_back(state_);
        pendingSkip_ = 0;
        return true;
    }

    void CloseGroup() {
        pendingSkip_ = 0;
        if (stack_.empty()) {
            ended_ = true;
            return;
        }
        state_ = stack_.back();
        stack_.pop_back();
        if (stack_.empty()) ended_ = true;  // the outermost group closed: the rest is not the document
    }

    // Starts with pos_ just past the backslash; a backslash that is the very last byte is ignored.
    bool Control() {
        if (pos_ >= b_.size()) return true;
        const std::uint8_t c = b_[pos_];
        if (std::isalpha(c)) return ControlWord();
        ++pos_;
        switch (c) {
            case '\'': {
                // Both digits must be there: \'e9 gives U+00E9, and \'93 goes through the code
                // page to U+201C.
                if (pos_ + 2 > b_.size()) return false;
                const int hi = HexValue(b_[pos_]), lo = HexValue(b_[pos_ + 1]);
                if (hi < 0 || lo < 0) return false;
                pos_ += 2;
                Character(FromCp1252(static_cast<std::uint8_t>(hi * 16 + lo)), true);
                return true;
            }
            case '\\':
            case '{':
            case '}': Character(c, true); return true;
            case '~': Character(0xA0, true); return true;
            case '_': Character(0x2011, true); return true;
            case '*': state_.destination = Destination::Skipped; return true;  // a destination we may ignore
            case '\r':
            case '\n': EndParagraph(true); return true;
            default: return true;  // \- and other control symbols show nothing
        }
    }

    // Reads letters, an optional signed number and one delimiting space: in "\fs24 Hi" the word is
    // fs, the parameter 24, and the text starts at H. A second space would be text.
    bool ControlWord() {
        const std::size_t start = pos_;
        while (pos_ < b_.size() && std::isalpha(b_[pos_])) {
            if (pos_ - start >= static_cast<std::size_t>(kMaxControlWordLetters)) return false;
            ++pos_;
        }
        const std::string_view word(reinterpret_cast<const char*>(b_.data() + start), pos_ - start);
        std::optional<std::int32_t> param;
        const bool negative = pos_ < b_.size() && b_[pos_] == '-';
        if (negative) ++pos_;
        const std::size_t digits = pos_;
        std::int64_t value = 0;
        while (pos_ < b_.size() && std::isdigit(b_[pos_])) {
            // An eleventh digit is refused before it is added, so value cannot overflow and the
            // 32-bit check below sees the exact number.
            if (pos_ - digits >= static_cast<std::size_t>(kMaxParamDigits)) return false;
            value = value * 10 + (b_[pos_++] - '0');
        }
        if (pos_ > digits) {
            if (negative) value = -value;
            if (value < INT32_MIN || value > INT32_MAX) return false;
            param = static_cast<std::int32_t>(value);
        } else if (negative) {
            return false;  // a minus sign without digits
        }
        if (pos_ < b_.size() && b_[pos_] == ' ') ++pos_;
        return Apply(word, param);
    }

    bool Apply(std::string_view w, std::optional<std::int32_t> p) {
        RtfFormat& f = state_.format;
        // \b and \b1 switch on, \b0 switches off.
        const bool on = !p || *p != 0;
        // Tested before everything else, because binary data in a skipped group must be jumped
        // too: its bytes could pass for braces or backslashes.
        if (w == "bin") return SkipBinary(p.value_or(0));
        if (IsSkippedDestination(w)) {
            state_.destination = Destination::Skipped;
        } else if (w == "colortbl") {
            state_.destination = Destination::ColourTable;
        } else if (state_.destination == Destination::ColourTable) {
            // Inside the colour table no word reaches the formatting tests below.
            ColourComponent(w, p.value_or(0));
        } else if (w == "b") {
            f.bold = on;
        } else if (w == "i") {
            f.italic = on;
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulwave" || w == "uldash") {
            f.underline = on;
        } else if (w == "ulnone") {
            f.underline = false;
        } else if (w == "cf") {
            const int index = p.value_or(0);
            f.colour = index >= 0 && static_cast<std::size_t>(index) < colours_.size() ? colours_[index] : std::nullopt;
        } else if (w == "fs") {
            // \fs0 or a bare \fs gives the default of 24 half points; \fs1 is raised to 2.
            f.halfPoints = p.value_or(0) > 0 ? std::clamp(*p, 2, 2000) : RtfFormat{}.halfPoints;
        } else if (w == "plain") {
            f = RtfFormat{};
        } else if (w == "uc") {
            state_.unicodeSkip = std::clamp(p.value_or(1), 0, 16);
        } else if (w == "u") {
            Unicode(p.value_or(0));
        } else if (w == "par") {
            EndParagraph(true);
        } else if (w == "line") {
            Character(0x2028, false);
        } else if (w == "tab") {
            Character('\t', false);
        } else if (w == "pard") {
            // Only paragraph properties go back to their defaults; the character format stays
            // until \plain.
            state_.inTable = false;
            state_.alignment = RtfAlignment::Left;
        } else if (w == "ql" || w == "qc" || w == "qr" || w == "qj") {
            static constexpr RtfAlignment kByLetter[] = {RtfAlignment::Left, RtfAlignment::Centre, RtfAlignment::Right,
                                                         RtfAlignment::Justified};
            // The second letter picks the entry: qc finds 'c' at index 1, which is Centre. The
            // letters and the table must keep the same order.
            state_.alignment = kByLetter[std::string_view("lcrj").find(w[1])];
        } else if (w == "intbl") {
            state_.inTable = true;
        } else if (w == "cell") {
            EndCell();
        } else if (w == "row") {
            EndRow();
        } else {
            Symbol(w);
        }
        return true;
    }

    void Symbol(std::string_view w) {
        static constexpr std::pair<std::string_view, char32_t> kSymbols[] = {
            {"emdash", 0x2014}, {"endash", 0x2013}, {"lquote", 0x2018}, {"rquote", 0x2019},
            {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"bullet", 0x2022}, {"emspace", 0x2003},
            {"enspace", 0x2002}};
        for (const auto& [name, c] : kSymbols)
            if (w == name) Character(c, false);
    }

    // ControlWord has already taken the delimiting space, so pos_ is on the first data byte. pos_
    // never passes the end, so the subtraction cannot wrap.
    bool SkipBinary(std::int32_t length) {
        if (length < 0 || static_cast<std::size_t>(length) > b_.size() - pos_) return false;
        pos_ += static_cast<std::size_t>(length);  // binary data is never text
        return true;
    }

    // Replaces one byte of 0xRRGGBB and keeps the other two: red 255, then green 128, gives
    // 0xFF8000. An entry that names no component stays without a colour.
    void ColourComponent(std::string_view w, std::int32_t v) {
        const std::uint32_t byte = static_cast<std::uint32_t>(std::clamp(v, 0, 255));
        if (w == "red") colour_ = (colour_.value_or(0) & 0x00FFFF) | byte << 16;
        if (w == "green") colour_ = (colour_.value_or(0) & 0xFF00FF) | byte << 8;
        if (w == "blue") colour_ = (colour_.value_or(0) & 0xFFFF00) | byte;
    }

    // Units above 32767 may arrive as negative numbers: -10179 becomes 55357, or 0xD83D. That high
    // half is only held back; a following -8704, or 0xDE00, completes U+1F600. A low half with no
    // high half waiting becomes U+FFFD.
    void Unicode(std::int32_t value) {
        char32_t unit = static_cast<char32_t>(value < 0 ? value + 65536 : value) & 0xFFFF;
        if (unit >= 0xD800 && unit < 0xDC00) {
            highSurrogate_ = unit;
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            Character(highSurrogate_ ? 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD, false);
            highSurrogate_ = 0;
        } else {
            Character(unit, false);
        }
        pendingSkip_ = state_.unicodeSkip;
    }

    // One character of text; `countsAsFallback`: it may be a stand-in for the last \uN.
    void Character(char32_t c, bool countsAsFallback) {
        if (countsAsFallback && pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        if (state_.destination == Destination::ColourTable) {
            // A semicolon ends an entry, so the entry's place in the list is the number \cf uses.
            // Other characters in the table are dropped.
            if (c == ';') {
                colours_.push_back(colour_);
                colour_.reset();
            }
            return;
        }
        if (state_.destination != Destination::Text) return;
        if (highSurrogate_ != 0 && c != 0xFFFD) highSurrogate_ = 0;
        // A run has one format; switching bold on and off again with no text between starts no new
        // run.
        if (paragraph_.runs.empty() || !(paragraph_.runs.back().format == state_.format))
            paragraph_.runs.push_back({{}, state_.format});
        AppendUtf8(paragraph_.runs.back().text, c);
    }

    // An explicit end adds even an empty paragraph, which keeps blank lines; the flush at the end
    // of input adds only one that has runs.
    void EndParagraph(bool explicitEnd) {
        if (state_.destination != Destination::Text && explicitEnd) return;
        if (!explicitEnd && paragraph_.runs.empty()) return;
        // The properties in force where a paragraph ends are the paragraph's.
        paragraph_.alignment = state_.alignment;
        if (state_.inTable) {
            cell_.paragraphs.push_back(std::move(paragraph_));
        } else {
            // The table read so far has to enter the document before the paragraph that follows
            // it.
            EndTable();
            doc_.blocks.emplace_back(std::move(paragraph_));
        }
        paragraph_ = {};
    }

    // Adds the open paragraph even when it is empty, so a cell has at least one.
    void EndCell() {
        paragraph_.alignment = state_.alignment;
        cell_.paragraphs.push_back(std::move(paragraph_));
        paragraph_ = {};
        row_.cells.push_back(std::move(cell_));
        cell_ = {};
    }

    // Takes in a cell that has content but no \cell of its own; a row without cells is dropped.
    void EndRow() {
        if (!paragraph_.runs.empty() || !cell_.paragraphs.empty()) EndCell();
        if (!row_.cells.empty()) table_.rows.push_back(std::move(row_));
        row_ = {};
    }

    void EndTable() {
        if (!row_.cells.empty() || !cell_.paragraphs.empty()) EndRow();
        if (table_.rows.empty()) return;
        doc_.blocks.emplace_back(std::move(table_));
        table_ = {};
    }

    std::span<const std::uint8_t> b_;
    std::size_t pos_ = 0;
    bool ended_ = false;
    GroupState state_;
    std::vector<GroupState> stack_;
    int pendingSkip_ = 0;
    char32_t highSurrogate_ = 0;
    // Indexed by \cf; an entry without a value leaves the text in the view's own colour.
    std::vector<std::optional<std::uint32_t>> colours_;
    std::optional<std::uint32_t> colour_;
    RtfDocument doc_;
    // This and the next three are the parts being built, each emptied when it is handed to the
    // level above.
    RtfParagraph paragraph_;
    RtfCell cell_;
    RtfRow row_;
    RtfTable table_;
};

}  // namespace

std::string RtfParagraph::PlainText() const {
    std::string out;
    for (const RtfRun& r : runs) out += r.text;
    return out;
}

std::optional<RtfDocument> ReadRtf(std::span<const std::uint8_t> bytes) { return Parser(bytes).Run(); }

// Opening at the end gives the size, so a file that is too large is refused before memory is taken
// for it. A file of exactly maxBytes is accepted; a short read gives nullopt.
std::optional<RtfDocument> ReadRtfFile(const std::string& path, std::uint64_t maxBytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return ReadRtf(bytes);
}

}  // namespace FileSelCtrl
