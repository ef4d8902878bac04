// Boost.Regex and TinyXML, used by the application and the browser, link and run.
#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <tinyxml.h>

#include <string>

TEST(DependencySmoke, BoostRegexMatchesNarrowAndWide) {
    // The dot takes exactly one character, so "DATA1.txt" matches through icase, while
    // "data12.txt" has two characters there and fails.
    boost::regex narrow("^data.\\.txt$", boost::regex::icase);
    EXPECT_TRUE(boost::regex_match(std::string("DATA1.txt"), narrow));
    EXPECT_FALSE(boost::regex_match(std::string("data12.txt"), narrow));
    boost::wregex wide(L"^\\x{00e9}t\\x{00e9}.*$");
    EXPECT_TRUE(boost::regex_match(std::wstring(L"\u00e9t\u00e9 2024.jpg"), wide));
}

TEST(DependencySmoke, TinyXmlParsesAttributesAndChildren) {
    TiXmlDocument doc;
    doc.Parse("<Resource><ShowAd width=\"640\" height=\"480\"/><Item id=\"7\">x</Item></Resource>");
    // Fatal, because the lookups below need a parsed tree.
    ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();
    TiXmlElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "Resource");
    TiXmlElement* ad = root->FirstChildElement("ShowAd");
    ASSERT_NE(ad, nullptr);
    // Starts at a value other than 640, so the check below proves the attribute was written here.
    int width = 0;
    EXPECT_EQ(ad->QueryIntAttribute("width", &width), TIXML_SUCCESS);
    EXPECT_EQ(width, 640);
    EXPECT_STREQ(root->FirstChildElement("Item")->GetText(), "x");
}
