#include "platform/os/CheckedFormat.h"

#include <gtest/gtest.h>

#include <cstdio>

using platform::FormatChecked;

namespace {

// What the C library prints for a format whose arguments match.
template <typename... A>
std::string Printf(const char* fmt, A... a) {
    char buf[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buf, sizeof buf, fmt, a...);
#pragma GCC diagnostic pop
    return buf;
}

}  // namespace

TEST(CheckedFormat, MatchingArgumentsFormatLikePrintf) {
    const std::string name = "Photo.jpg";
    EXPECT_EQ(FormatChecked("Found %d files in %s", 42, name), Printf("Found %d files in %s", 42, name.c_str()));
    EXPECT_EQ(FormatChecked("%5.1f%% done", 12.345), Printf("%5.1f%% done", 12.345));
    EXPECT_EQ(FormatChecked("[%-8s|%08X]", "ab", 0xBEEFu), Printf("[%-8s|%08X]", "ab", 0xBEEFu));
    EXPECT_EQ(FormatChecked("%*d|%.*s", 6, 17, 2, "xyz"), Printf("%*d|%.*s", 6, 17, 2, "xyz"));
    EXPECT_EQ(FormatChecked("%x", -1), "ffffffff");  // an int read as unsigned, 32 bits
    EXPECT_EQ(FormatChecked("%I64d / %llu", std::int64_t{-5000000000}, std::uint64_t{1} << 40),
              "-5000000000 / 1099511627776");
    EXPECT_EQ(FormatChecked("%hhu", 300), "44");
    EXPECT_EQ(FormatChecked("Drive %C:", 'E'), "Drive E:");
    EXPECT_EQ(FormatChecked("%S!", std::u16string(u"Gr\u00FC\u00DF")), "Gr\xC3\xBC\xC3\x9F!");
    EXPECT_EQ(FormatChecked("no conversions, extra args ignored", 1, "x"), "no conversions, extra args ignored");
}

TEST(CheckedFormat, AnyMismatchGivesTheTextUnformatted) {
    const char* cases[] = {
        "%s files",         // integer for a text
        "%d of %d",         // second argument missing
        "%f",               // integer for a floating value
        "%n",               // writes through a pointer: never
        "%1$d",             // positional arguments
        "%99999d",          // a width that would build a huge text
        "%.2000d",          // likewise a precision
        "%y",               // unknown conversion
        "50%",              // conversion cut off
        "%p",               // an integer is no pointer
    };
    for (const char* fmt : cases) EXPECT_EQ(FormatChecked(fmt, 7), fmt) << fmt;
    EXPECT_EQ(FormatChecked("%d", "seven"), "%d");
    EXPECT_EQ(FormatChecked("%c", 2.5), "%c");
    EXPECT_EQ(FormatChecked("%*d", "w", 3), "%*d");
}
