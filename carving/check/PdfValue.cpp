/*
 * Reads one PDF value by recursive descent over the lexer's tokens. ReadPdfValue hands the first
 * token to Reader::Value, which calls Dictionary and Array, and they call Value again for what
 * they hold; an outcome other than kRead passes straight up and ends the reading. Number looks up
 * to two tokens ahead for a reference and gives them back when there is none, so that At marks the
 * value's end, where Keep cuts off its text.
 */
#include "carving/check/PdfValue.h"

namespace {

using Kind = PdfToken::Kind;
using Outcome = PdfValue::Outcome;

// Deeper nesting than this is not read: no real file comes near it, and it
// bounds the reader's stack.
constexpr int kMostDepth = 64;

class Reader {
public:
    Reader(PdfLexer& lexer, PdfValue& out) : lexer_(lexer), out_(out) {}

    // One value, its first token `t`; the outermost dictionary's keys kept when `top`.
    Outcome Value(const PdfToken& t, int depth, bool top) {
        // Tested before the depth, so a text that ends here asks for more rather than counting as
        // too deep.
        if (t.kind == Kind::kMore) return Outcome::kMore;
        // The outermost value has depth 0, so 65 arrays may nest if the innermost is empty; an
        // item inside that one has depth 65 and is kDeep.
        if (depth > kMostDepth) return Outcome::kDeep;
        switch (t.kind) {
            case Kind::kDictOpen: return Dictionary(depth, top);
            case Kind::kArrayOpen: return Array(depth);
            case Kind::kName:
            case Kind::kString: return Outcome::kRead;
            case Kind::kNumber: return Number(t);
            case Kind::kKeyword: {
                const std::string_view word = lexer_.Of(t);
                return word == "true" || word == "false" || word == "null" ? Outcome::kRead : Outcome::kBad;
            }
            // Closing brackets land here too: in "/A >>" the key has no value, which is kBad.
            default: return Outcome::kBad;
        }
    }

    // Both are set by the latest call of Number, nested ones included, so after an array they tell
    // of the last number in it.
    std::optional<std::uint64_t> integer;
    std::optional<PdfReference> reference;

private:
    // A number, or "N G R" when two unsigned integers and R follow one another.
    Outcome Number(const PdfToken& t) {
        integer = t.Integer();
        reference.reset();
        if (!t.Integer()) return Outcome::kRead;
        const std::size_t after = lexer_.At();
        const PdfToken g = lexer_.Next();
        // A text that ends after "12" may go on to "12 0 R", so the number is not settled yet.
        if (g.kind == Kind::kMore) return Outcome::kMore;
        if (g.kind != Kind::kNumber || !g.Integer()) {
            lexer_.GiveBack(after, g);
            return Outcome::kRead;
        }
        const PdfToken r = lexer_.Next();
        if (r.kind == Kind::kMore) return Outcome::kMore;
        if (r.kind == Kind::kKeyword && lexer_.Of(r) == "R") {
            integer.reset();
            reference = PdfReference{*t.Integer(), *g.Integer()};
            out_.references.push_back(*reference);
            return Outcome::kRead;
        }
        // In "[1 2 3]" the 2 and 3 are read while settling the 1; given back, the 2 is then tried
        // as an object number in its turn.
        lexer_.GiveBack(after, g, &r);
        return Outcome::kRead;
    }

    Outcome Array(int depth) {
        while (true) {
            const PdfToken t = lexer_.Next();
            if (t.kind == Kind::kArrayClose) return Outcome::kRead;
            if (const Outcome o = Value(t, depth + 1, false); o != Outcome::kRead) return o;
        }
    }

    Outcome Dictionary(int depth, bool top) {
        while (true) {
            const PdfToken key = lexer_.Next();
            if (key.kind == Kind::kDictClose) return Outcome::kRead;
            if (key.kind == Kind::kMore) return Outcome::kMore;
            if (key.kind != Kind::kName) return Outcome::kBad;
            const std::string_view name = lexer_.Of(key);
            const PdfToken value = lexer_.Next();
            // Cleared so that a value without numbers does not seem to hold the number of the
            // entry before it.
            integer.reset();
            reference.reset();
            if (const Outcome o = Value(value, depth + 1, false); o != Outcome::kRead) return o;
            // Comes after the value is read to its end, since Keep needs At to stand there. Nested
            // dictionaries are not kept, so a /Length inside one cannot replace the outer one.
            if (top) Keep(name, value);
        }
    }

    // What the checks need of the outermost dictionary's entry `name`.
    void Keep(std::string_view name, const PdfToken& value) {
        const std::string_view text = lexer_.Text().substr(value.begin, lexer_.At() - value.begin);
        const bool number = value.kind == Kind::kNumber;
        if (name == "/Length") {
            // "/Length 12" sets length alone; "/Length 12 0 R" starts with a number too, but sets
            // lengthObject alone.
            out_.length = number ? integer : std::nullopt;
            out_.lengthObject = number ? reference : std::nullopt;
            out_.lengthAt = value.begin;
        } else if (name == "/Filter") {
            out_.coding = CodingOf(text);
        } else if (name == "/Type") {
            out_.type = text == "/Catalog" ? PdfType::kCatalog
                        : text == "/Pages" ? PdfType::kPages
                        : text == "/Page"  ? PdfType::kPage
                                           : PdfType::kOther;
        } else if (name == "/Root") {
            out_.root = reference;
        } else if (name == "/Pages") {
            out_.pages = reference;
        } else if (name == "/Kids" || name == "/Contents") {
            const auto references = ReferencesIn(text);
            // Stays set once a list held something else, even if a repeated key then replaces the
            // list.
            out_.strayItems = out_.strayItems || !references;
            out_.hasKids = out_.hasKids || name == "/Kids";
            (name == "/Kids" ? out_.kids : out_.contents) = references.value_or(std::vector<PdfReference>{});
        } else if (name == "/Encrypt") {
            out_.encrypted = true;
        } else if (name == "/Size") {
            out_.size = number ? integer : std::nullopt;
        } else if (name == "/Prev") {
            out_.prev = number ? integer : std::nullopt;
        } else if (name == "/XRefStm") {
            out_.crossReferenceStream = number ? integer : std::nullopt;
        }
    }

    // The "N G R" references that a value's text (already read well formed)
    // is made of, in an array or alone; nothing when it holds anything else.
    static std::optional<std::vector<PdfReference>> ReferencesIn(std::string_view text) {
        std::vector<PdfReference> found;
        // Read as a whole text, so an R at its very end is still a token and kMore means that the
        // tokens have run out.
        PdfLexer lexer(text, true);
        std::optional<std::uint64_t> numbers[2];  // not yet taken by an R
        std::size_t count = 0;
        for (PdfToken t = lexer.Next(); t.kind != Kind::kMore; t = lexer.Next()) {
            if (t.kind == Kind::kArrayOpen || t.kind == Kind::kArrayClose) continue;
            // A third number in a row falls through to the test below and fails it. "[3 0 R 4 0
            // R]" gives two references; "[]" gives an empty list, not a failure.
            if (t.kind == Kind::kNumber && count < 2) {
                numbers[count++] = t.Integer();
                continue;
            }
            if (t.kind != Kind::kKeyword || lexer.Of(t) != "R" || count != 2 || !numbers[0] || !numbers[1])
                return std::nullopt;
            found.push_back({*numbers[0], *numbers[1]});
            count = 0;
        }
        if (count != 0) return std::nullopt;
        return found;
    }

    // `/Name` or `[/Name]`, the value's text already read well formed.
    static PdfCoding CodingOf(std::string_view text) {
        if (!text.empty() && text.front() == '[') {
            // The value was read up to its "]", so it has two bytes at least and the length cannot
            // wrap. Several filters stay together as one text, which matches neither name below.
            text = text.substr(1, text.size() - 2);
            while (!text.empty() && IsPdfSpace(static_cast<std::uint8_t>(text.front()))) text.remove_prefix(1);
            while (!text.empty() && IsPdfSpace(static_cast<std::uint8_t>(text.back()))) text.remove_suffix(1);
        }
        if (text == "/FlateDecode") return PdfCoding::kFlate;
        if (text == "/DCTDecode") return PdfCoding::kDct;
        return PdfCoding::kOther;
    }

    PdfLexer& lexer_;
    PdfValue& out_;
};

}  // namespace

PdfValue ReadPdfValue(PdfLexer& lexer) {
    PdfValue out;
    Reader reader(lexer, out);
    out.lengthAt = lexer.At();
    const PdfToken first = lexer.Next();
    out.dictionary = first.kind == Kind::kDictOpen;
    out.array = first.kind == Kind::kArrayOpen;
    if (out.dictionary) out.lengthAt = first.begin;
    out.outcome = reader.Value(first, 0, true);
    out.stop = lexer.At();
    // For "5 0 R" the reader's integer was cleared, so only a plain number is passed on.
    if (out.outcome == Outcome::kRead && first.kind == Kind::kNumber) out.integer = reader.integer;
    return out;
}
