// Found-file names from UTF-16 to UTF-8.
#include <gtest/gtest.h>

#include "engine/NameText.h"

namespace {

TEST(NameText, Utf16NamesBecomeUtf8WithUnderscoresForWhatHasNoForm) {
    struct Case {
        const char* what;
        std::u16string in;
        std::string out;
    };
    // A literal can't hold a lone surrogate and a plain u"" pointer would end at the NUL, so these
    // inputs are built unit by unit. Each unit without a valid form gives its own underscore:
    // 0xDC00, 0xD800 gives two, not one for the pair.
    const Case cases[] = {
        {"empty", u"", ""},
        {"plain", u"report.doc", "report.doc"},
        {"accented letter kept", u"r\u00E9sum\u00E9", "r\xC3\xA9sum\xC3\xA9"},
        {"surrogate pair kept", u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b"},
        {"lone high surrogate", std::u16string{u'a', char16_t(0xD800), u'b'}, "a_b"},
        {"lone low surrogate", std::u16string{char16_t(0xDC00), u'x'}, "_x"},
        {"high surrogate at the end", std::u16string{u'x', char16_t(0xDBFF)}, "x_"},
        {"reversed pair", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "__"},
        {"embedded NUL", std::u16string{u'a', u'\0', u'b'}, "a_b"},
    };
    for (const Case& c : cases) EXPECT_EQ(WideStringToAnsiString(c.in), c.out) << c.what;
}

}  // namespace
