/*
 * Checks text conversion between UTF-8 and UTF-16 through tables of literal inputs and exact
 * expected outputs. Valid text must survive both directions, while malformed input must turn into
 * fixed substitutes, which differ by direction: an underscore towards UTF-8, U+FFFD towards
 * UTF-16. The remaining tests cover cutting at a byte limit, the calls that fill a caller's
 * buffer, and lower-casing in place. The tests share no state.
 */
#include "platform/os/Text.h"

#include <gtest/gtest.h>

using platform::AnsiToWide;
using platform::CutUtf8;
using platform::LowerCaseAscii;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;
using platform::WideToAnsi;

TEST(TextConversion, ValidTextRoundTripsBothWays) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"report.doc", "report.doc"},
        {u"caf\u00E9", "caf\xC3\xA9"},                          // 2-byte character
        {u"\u20AC 5", "\xE2\x82\xAC 5"},                         // 3-byte character
        {u"\U0001F600.jpg", "\xF0\x9F\x98\x80.jpg"},             // 4-byte character, surrogate pair
        {u"\uFFFF\U0010FFFF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},  // the top of each range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(c.utf16)), c.utf16) << c.utf8;
    }
}

// One underscore stands for each bad unit. In D800 D800 DC00 the first unit is followed by another
// high surrogate and becomes "_", while the second pairs with DC00 to give U+10000, the bytes F0
// 90 80 80.
TEST(TextConversion, UnpairedSurrogatesAndNulBecomeUnderscore) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {std::u16string(u"a") + char16_t(0xD800) + u"b", "a_b"},     // lone high surrogate
        {std::u16string(1, char16_t(0xDC00)), "_"},                 // lone low surrogate
        {std::u16string(u"x") + char16_t(0xDBFF), "x_"},            // high surrogate at the end
        {{char16_t(0xDC00), char16_t(0xD800)}, "__"},               // pair in the wrong order
        {{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},    // lone high, then a real pair
         "_\xF0\x90\x80\x80"},
        {std::u16string(u"a\0b", 3), "a_b"},                        // U+0000
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
}

// The number of replacements is part of the rule. C0 can't start a character, so C0 AF gives two,
// but the three bytes E0 80 AF give one together.
TEST(TextConversion, InvalidUtf8BecomesReplacementCharacter) {
    const char16_t R = 0xFFFD;
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"a\x80z", {u'a', R, u'z'}},                 // stray continuation byte
        {"\xC0\xAF", {R, R}},                        // overlong '/'
        {"\xE0\x80\xAF", {R}},                       // overlong 3-byte form
        {"\xED\xA0\x80", {R}},                       // an encoded surrogate
        {"\xF4\x90\x80\x80", {R}},                   // above U+10FFFF
        {"ab\xE2\x82", {u'a', u'b', R}},             // cut at the end
        {"\xE2\x82" "A", {R, u'A'}},                 // cut before another character
        {"\xFF", {R}},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
}

// The limit counts bytes. "ab" plus a 4-byte character is 6 bytes; a limit of 5 falls inside that
// character, so the cut moves back to 2.
TEST(TextConversion, CutNeverSplitsACharacter) {
    const std::string euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", 10, "abc"},
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"a" + euro, 3, "a"},
        {"a" + euro, 4, "a" + euro},
        {smile + "x", 1, ""},
        {smile + "x", 3, ""},
        {smile + "x", 4, smile},
        {"ab" + smile, 5, "ab"},
        {"\x80\x80\x80\x80\x80\x80", 2, "\x80\x80"},  // not UTF-8 at all: cut as bytes
    };
    for (const auto& c : cases) EXPECT_EQ(CutUtf8(c.text, c.max), c.expected) << c.text << " / " << c.max;
}

TEST(TextConversion, CountsIncludeTheTerminatorAndSmallBuffersFail) {
    const char* text = "d\xC3\xA9j\xC3\xA0";  // "déjà": 6 bytes, 4 UTF-16 units
    int count = 0;
    // A null buffer asks for the size: 4 units and the terminator make 5, both returned and stored
    // in count.
    EXPECT_EQ(AnsiToWide(text, nullptr, &count), 5);
    EXPECT_EQ(count, 5);
    char16_t wide[8];
    // count carries the capacity in and the result out, so it is set again before each call.
    count = 8;
    ASSERT_EQ(AnsiToWide(text, wide, &count), 5);
    EXPECT_EQ(std::u16string(wide), u"d\u00e9j\u00e0");
    char back[8];
    count = 8;
    EXPECT_EQ(WideToAnsi(wide, back, &count), 7);
    EXPECT_STREQ(back, text);
    // Six bytes would hold the text but not its terminator, and that counts as failure.
    count = 6;  // one byte short
    EXPECT_EQ(WideToAnsi(wide, back, &count), 0);
    EXPECT_EQ(count, 0);
    // A writable array, since the change is made in place. C3 89 is a capital E with an acute
    // accent and stays, because only ASCII letters are lowered.
    char lower[] = "MiXeD-\xC3\x89Z";
    LowerCaseAscii(lower);
    EXPECT_STREQ(lower, "mixed-\xC3\x89z");
}
