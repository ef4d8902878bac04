/*
 * Finds a PDF's words by searching the raw bytes for stream keywords, without using the
 * cross-reference table or the page tree, so text comes out in file order. ExtractPdfText looks at
 * the dictionary before each keyword, lets MayHoldText and Deflated decide whether and how the
 * data is read, and hands the content to a ContentReader. The reader collects operands until an
 * operator arrives, then emits strings through StringWords, which turns some down. Breaks and
 * spaces are only marked as due; the next accepted string writes them.
 */
#include "browser/preview/PdfText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "browser/preview/BoundedInflate.h"
#include "platform/os/Text.h"
#include "platform/os/Utf8Append.h"

namespace FileSelCtrl {

namespace {

using Bytes = std::span<const std::uint8_t>;

// How far before "stream" its dictionary is looked for.
constexpr std::size_t kDictionaryReach = 4096;

std::string_view AsText(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool IsDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// Streams that hold no page text: pictures, font programs, cross-reference
// and object streams, metadata; and those behind a filter other than deflate.
bool MayHoldText(std::string_view dictionary) {
    // Names are matched as substrings anywhere in the dictionary. One hit drops the stream, even
    // where deflate is among its filters too.
    for (std::string_view word : {"/Image", "/Length1", "/Length2", "/Length3", "/XRef", "/ObjStm", "/Metadata",
                                  "/FontFile", "/Type1C", "/CIDFontType0C", "/OpenType"})
        if (dictionary.find(word) != std::string_view::npos) return false;
    for (std::string_view filter : {"/ASCII85Decode", "/ASCIIHexDecode", "/LZWDecode", "/RunLengthDecode",
                                    "/CCITTFaxDecode", "/JBIG2Decode", "/DCTDecode", "/JPXDecode", "/Crypt", "/A85",
                                    "/AHx", "/LZW", "/RL", "/CCF", "/DCT"})
        if (dictionary.find(filter) != std::string_view::npos) return false;
    return true;
}

bool Deflated(std::string_view dictionary) {
    // The short name Fl counts only with a space, slash or closing bracket after it; the bare
    // prefix would also match /Flags.
    return dictionary.find("/FlateDecode") != std::string_view::npos || dictionary.find("/Fl ") != std::string_view::npos ||
           dictionary.find("/Fl/") != std::string_view::npos || dictionary.find("/Fl>") != std::string_view::npos ||
           dictionary.find("/Fl]") != std::string_view::npos;
}

// A string's bytes as words: printable ASCII, Latin-1 letters and the usual
// typographic marks; nothing when it holds control bytes, the mark of a
// font's own codes.
std::optional<std::string> StringWords(std::string_view bytes) {
    static constexpr std::array<std::pair<unsigned char, std::uint16_t>, 10> kMarks{{
        {0x85, 0x2026}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D},
        {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014}, {0x80, 0x20AC}, {0x99, 0x2122},
    }};
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        std::uint32_t code = b;
        // Tested before the control range, which would otherwise reject the whole string for one
        // tab.
        if (b == '\t' || b == '\r' || b == '\n') {
            code = ' ';
        } else if (b < 0x20 || b == 0x7F) {
            return std::nullopt;
        } else if (b >= 0x80 && b < 0xA0) {
            const auto mark = std::find_if(kMarks.begin(), kMarks.end(), [b](const auto& m) { return m.first == b; });
            // A byte from 0x80 to 0x9F without an entry, such as 0x81, is dropped alone. From 0xA0
            // up the byte is already the code point.
            if (mark == kMarks.end()) continue;
            code = mark->second;
        }
        platform::AppendUtf8(out, code);
    }
    return out;
}

// One operand of a content stream: a string's bytes, a number, or neither.
struct Operand {
    enum Kind { kString, kNumber, kOther } kind = kOther;
    std::string bytes;
    double number = 0;
};

// Reads the text operators of one content stream into the text.
class ContentReader {
public:
    // Keeps a view of the content and a reference to the output, so both must outlive the reader.
    ContentReader(std::string_view content, std::string& out, std::size_t limit)
        : s_(content), out_(out), limit_(limit) {}

    void Run() {
        // Checked between tokens only, so a long string can pass the limit; ExtractPdfText cuts
        // the excess.
        while (pos_ < s_.size() && out_.size() < limit_) {
            const char c = s_[pos_];
            if (IsWhite(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
            } else if (c == '(') {
                Push({Operand::kString, LiteralString(), 0});
            } else if (c == '<' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '<') {
                // Tested ahead of the single '<', or a dictionary would be read as a hex string.
                pos_ += 2;
            } else if (c == '>' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '>') {
                pos_ += 2;
            } else if (c == '<') {
                Push({Operand::kString, HexString(), 0});
            } else if (c == '[') {
                ++pos_;
                inArray_ = true;
                array_.clear();
            } else if (c == ']') {
                ++pos_;
                inArray_ = false;
                arrayDone_ = true;
            } else if (c == '/') {
                ++pos_;
                // Consumes the name here, so that one spelled like an operator, such as /Tj, is
                // not run as one.
                Word();
                Push({});
            } else if (IsDelimiter(c)) {
                ++pos_;
            } else {
                const std::string_view word = Word();
                double value = 0;
                const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
                if (error == std::errc{} && end == word.data() + word.size()) {
                    Push({Operand::kNumber, {}, value});
                } else {
                    Operator(word);
                }
            }
        }
    }

private:
    std::string_view Word() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && !IsWhite(s_[pos_]) && !IsDelimiter(s_[pos_])) ++pos_;
        // A stray byte that is neither: stepped over.
        if (pos_ == start) ++pos_;
        return s_.substr(start, pos_ - start);
    }

    std::string LiteralString() {
        std::string bytes;
        // Counts open parentheses, the first included, so (a(b)c) gives a(b)c. Input that ends
        // early returns what was read so far.
        int depth = 1;
        ++pos_;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) break;
            } else if (c == '\\' && pos_ < s_.size()) {
                const char e = s_[pos_++];
                switch (e) {
                    case 'n': bytes += '\n'; break;
                    case 'r': bytes += '\r'; break;
                    case 't': bytes += '\t'; break;
                    case 'b': bytes += '\b'; break;
                    case 'f': bytes += '\f'; break;
                    case '\r':
                        // A backslash before a line end joins the two lines and adds nothing; CR
                        // LF counts as one line end.
                        if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
                        break;
                    case '\n': break;
                    default:
                        if (e >= '0' && e <= '7') {
                            int value = e - '0';
                            // Takes three octal digits at most: \1234 is octal 123, the letter S,
                            // followed by a plain 4. The mask below brings \777 from 511 to 255.
                            for (int k = 0; k < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++k)
                                value = value * 8 + (s_[pos_++] - '0');
                            bytes += static_cast<char>(value & 0xFF);
                        } else {
                            bytes += e;
                        }
                }
                continue;
            }
            // The parentheses of a nested pair belong to the string.
            bytes += c;
        }
        return bytes;
    }

    std::string HexString() {
        std::string bytes;
        ++pos_;
        int high = -1;
        while (pos_ < s_.size() && s_[pos_] != '>') {
            const char c = s_[pos_++];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) continue;
            if (high < 0) {
                high = digit;
            } else {
                bytes += static_cast<char>(high * 16 + digit);
                high = -1;
            }
        }
        // A missing last digit counts as 0, so the digits 414 give the bytes 0x41 and 0x40.
        if (high >= 0) bytes += static_cast<char>(high * 16);
        if (pos_ < s_.size()) ++pos_;
        return bytes;
    }

    void Push(Operand operand) {
        if (inArray_) {
            // Entries beyond the bound are dropped, which limits memory for an array that never
            // closes.
            if (array_.size() < kMaxOperands) array_.push_back(std::move(operand));
            return;
        }
        if (arrayDone_) {
            // An operand after a closed array means the array is not the sole operand TJ takes, as
            // in the dash setting [3 2] 0 d, so it is let go.
            arrayDone_ = false;
            array_.clear();
        }
        // No operator takes so many: what came before is no operand of one.
        if (operands_.size() >= kMaxOperands) operands_.clear();
        operands_.push_back(std::move(operand));
    }

    void Operator(std::string_view op) {
        // A word inside an array is no operator; running it would clear the array being filled.
        if (inArray_) return;
        if (op == "Tj" || op == "'" || op == "\"") {
            if (op != "Tj") breakDue_ = true;
            if (!operands_.empty() && operands_.back().kind == Operand::kString) Emit(operands_.back().bytes);
        } else if (op == "TJ" && arrayDone_) {
            // For [(Hel) -20 (lo) -250 (you)] the text is "Hello you": -20 is mere kerning, while
            // -250 passes the threshold.
            for (const Operand& part : array_) {
                if (part.kind == Operand::kString) Emit(part.bytes);
                // A wide gap between two pieces is a space between words.
                if (part.kind == Operand::kNumber && part.number < -200) spaceDue_ = true;
            }
        } else if (op == "ET" || op == "T*" || op == "Tm") {
            breakDue_ = true;
        } else if (op == "Td" || op == "TD") {
            // The last operand is the vertical move: 0 -14 Td starts a new line, while 30 0 Td
            // stays on it and makes only a space due.
            if (operands_.size() >= 2 && operands_.back().kind == Operand::kNumber && operands_.back().number != 0)
                breakDue_ = true;
            else
                spaceDue_ = true;
        }
        // Known or not, an operator uses up its operands, so none carry over to the next.
        operands_.clear();
        array_.clear();
        arrayDone_ = false;
    }

    void Emit(const std::string& bytes) {
        const std::optional<std::string> words = StringWords(bytes);
        // Returning before the flags are reset keeps a due break or space for the next string that
        // has words.
        if (!words || words->empty()) return;
        // The break goes first: once a line feed ends the text, the space test below fails, so
        // both being due gives one separator.
        if (!out_.empty() && breakDue_ && out_.back() != '\n') out_ += '\n';
        if (!out_.empty() && spaceDue_ && out_.back() != '\n' && out_.back() != ' ' && words->front() != ' ')
            out_ += ' ';
        breakDue_ = spaceDue_ = false;
        out_ += *words;
    }

    static constexpr std::size_t kMaxOperands = 4096;
    std::string_view s_;
    std::string& out_;
    std::size_t limit_;
    std::size_t pos_ = 0;
    std::vector<Operand> operands_, array_;
    bool inArray_ = false, arrayDone_ = false;
    bool breakDue_ = false, spaceDue_ = false;
};

// Where the stream's data starts after the keyword at `at`; nothing when
// the keyword is not followed by an end of line.
std::optional<std::size_t> DataStart(std::string_view pdf, std::size_t at) {
    // 6 is the length of "stream". CR LF, LF and a lone CR are accepted; a word such as "streams"
    // yields nothing.
    std::size_t start = at + 6;
    if (start < pdf.size() && pdf[start] == '\r') ++start;
    if (start < pdf.size() && pdf[start] == '\n') return start + 1;
    return start > at + 6 ? std::optional<std::size_t>(start) : std::nullopt;
}

}  // namespace

std::string ExtractPdfText(Bytes bytes, const PdfTextLimits& limits) {
    const std::string_view pdf = AsText(bytes);
    std::string text;
    std::size_t inflated = 0, streams = 0, at = 0;
    while (text.size() < limits.textBytes && streams < limits.streams) {
        at = pdf.find("stream", at);
        if (at == std::string_view::npos) break;
        const std::size_t keyword = at;
        at += 6;
        // "endstream" is not the start of one.
        if (keyword >= 3 && pdf.substr(keyword - 3, 3) == "end") continue;
        const std::optional<std::size_t> start = DataStart(pdf, keyword);
        if (!start) continue;
        // Streams skipped further down count too, so the limit bounds the search and not just the
        // reading.
        ++streams;
        std::size_t end = pdf.find("endstream", *start);
        if (end == std::string_view::npos) end = pdf.size();
        // Resuming at the end keyword passes over matches inside the data; the "stream" within
        // "endstream" is then refused by the test above.
        at = end;
        // Capped by the keyword's position so that the subtraction can't wrap near the start of
        // the file.
        const std::size_t reach = std::min(keyword, kDictionaryReach);
        std::string_view dictionary = pdf.substr(keyword - reach, reach);
        // Cutting at the last "obj" keeps entries of the preceding object from being taken for
        // this stream's.
        if (const std::size_t obj = dictionary.rfind("obj"); obj != std::string_view::npos)
            dictionary.remove_prefix(obj);
        if (!MayHoldText(dictionary)) continue;
        const Bytes data = bytes.subspan(*start, end - *start);
        std::string content;
        if (Deflated(dictionary)) {
            // With the default limits, four streams of 16 MiB use up the 64 MiB and the next
            // deflated one ends the search. The difference can't wrap as long as InflateBounded
            // returns no more than `room`.
            const std::size_t room = std::min(limits.streamBytes, limits.inflatedBytes - inflated);
            if (room == 0) break;
            content = InflateBounded(data, DeflateWrapping::kZlib, room);
            inflated += content.size();
        } else if (dictionary.find("/Filter") == std::string_view::npos) {
            // Unfiltered data has the same size limit per stream but isn't counted in `inflated`.
            // With an unrecognized filter the content stays empty and the reader adds nothing.
            content.assign(AsText(data.first(std::min(data.size(), limits.streamBytes))));
        }
        ContentReader(content, text, limits.textBytes).Run();
        // Keeps the last word of one stream apart from the first of the next.
        if (!text.empty() && text.back() != '\n') text += '\n';
    }
    if (text.size() > limits.textBytes) text = platform::CutUtf8(text, limits.textBytes);
    return text;
}

}  // namespace FileSelCtrl
