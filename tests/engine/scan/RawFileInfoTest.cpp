/*
 * Checks the record of one carved file: its defaults, how its texts are cleaned and cut, and which
 * sizes it keeps. Each test builds its own record, sets it through the setters and reads it back
 * through the getters, so the tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/search/CRawFileInfo.h"

TEST(RawFileInfo, FreshRecordHasItsDefaults) {
    const CRawFileInfo r;
    EXPECT_EQ(r.GetStartSector(), 0);
    EXPECT_EQ(r.GetSize(), 0);
    EXPECT_EQ(r.GetTypeId(), 0);
    EXPECT_EQ(r.GetAnalyserType(), 0xFFFF);
    EXPECT_EQ(r.GetCode(), -1);
    EXPECT_EQ(r.GetAnalyser(), nullptr);
    EXPECT_TRUE(r.GetExtraText().empty() && r.GetExtraText2().empty() && r.GetCodeText().empty());
    EXPECT_EQ(r.GetPreviewOffset(), 0);
    EXPECT_EQ(r.GetPreviewLength(), 0);
}

TEST(RawFileInfo, ValidFileNameCases) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"EOS 5D: a/b  ", "EOS 5D_ a_b"},
        {" lead", " lead"},
        {"\\/:?\"<>|*\r\n", "___________"},
    };
    // In "EOS 5D: a/b  " the colon and slash become underscores and the trailing spaces go, while
    // a leading space stays. The last row holds eleven forbidden characters and gives eleven
    // underscores.
    for (const Case& c : cases) EXPECT_EQ(MakeValidFileName(c.in), c.out) << c.in;
}

TEST(RawFileInfo, ExtraTextIsCleanedButTextTwoIsNot) {
    CRawFileInfo r;
    r.SetExtraText("a:b/c  ");
    r.SetExtraText2("a:b/c  ");
    EXPECT_EQ(r.GetExtraText(), "a_b_c");
    EXPECT_EQ(r.GetExtraText2(), "a:b/c  ");
    r.SetCodeText(7, "x?");
    EXPECT_EQ(r.GetCode(), 7);
    EXPECT_EQ(r.GetCodeText(), "x_");
}

TEST(RawFileInfo, TextsAreCutTo254BytesAtACharacterBoundary) {
    CRawFileInfo r;
    // 253 ASCII bytes then a two-byte character: keeping byte 254 would split it.
    const std::string split = std::string(253, 'a') + "\xC3\xA9" + "tail";
    // Byte 254 would be the first half of the two-byte character, so the cut steps back to 253.
    r.SetExtraText(split);
    r.SetExtraText2(split);
    EXPECT_EQ(r.GetExtraText(), std::string(253, 'a'));
    EXPECT_EQ(r.GetExtraText2(), std::string(253, 'a'));
    r.SetExtraText(std::string(300, 'b'));
    EXPECT_EQ(r.GetExtraText().size(), kMaxCarvedTextBytes);
    EXPECT_EQ(CutTextAtCharacter("short", 254), "short");
}

// A size a header states stays whole: the record does not cut it (the callers
// of a size walk cut what the walk finds).
TEST(RawFileInfo, SizeIsKeptAsGivenButNeverNegative) {
    CRawFileInfo r;
    r.SetSize(5'000'000'000);
    EXPECT_EQ(r.GetSize(), 5'000'000'000);
    r.SetSize(1234);
    EXPECT_EQ(r.GetSize(), 1234);
    r.SetSize(-5);
    EXPECT_EQ(r.GetSize(), 0);
}
