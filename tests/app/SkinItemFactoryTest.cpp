// The skin item factory: which children become items, of which class.
#include <gtest/gtest.h>

#include <vector>

#include "app/skin/SkinItemFactory.h"
#include "app/skin/UIPicButton.h"
#include "app/skin/UILinkItem.h"
#include "app/skin/UIStaticItem.h"
#include "app/skin/UiBtnWithoutWnd.h"
#include "app/skin/UiCheckBtn.h"
#include "app/skin/UiCheckBtnWithoutWnd.h"
#include "app/skin/UiSdkWndBase.h"
#include "tests/app/SkinTestSupport.h"

using namespace UiCtrl;

// Builds a map from each small page description and compares its ids and types, in the map's own
// order, with the expected lists. The cases therefore write their ids in ascending order.
TEST(SkinItemFactory, SkipsChildrenWithoutIdOrKnownTypeAndKeepsTheLaterOfTwoIds) {
    struct Case {
        const char* name;
        const char* xml;
        std::vector<int> ids;
        std::vector<int> types;
    } cases[] = {
        {"size record then two buttons",
         "<W><Size width='400' height='200'/><B id='500' type='3'/><B id='501' type='3'/></W>", {500, 501}, {3, 3}},
        {"unknown types", "<W><B id='1' type='8'/><B id='2' type='1'/><B id='3'/><B id='4' type='5'/></W>", {4}, {5}},
        {"zero id", "<W><B id='0' type='3'/><B type='3'/><B id='9' type='6'/></W>", {9}, {6}},
        {"duplicate id keeps the later", "<W><B id='7' type='3'/><B id='7' type='7'/></W>", {7}, {7}},
        {"every class", "<W><a id='2' type='2'/><b id='3' type='3'/><c id='4' type='4'/><d id='5' type='5'/>"
                        "<e id='6' type='6'/><f id='7' type='7'/></W>",
         {2, 3, 4, 5, 6, 7}, {2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        skintest::Xml xml(c.xml);
        ItemMap items;
        // Skipped children are no error: the result is 0 in all these cases.
        ASSERT_EQ(BuildSkinItems(xml.Root(), nullptr, items), 0) << c.name;
        std::vector<int> ids, types;
        for (const auto& [id, item] : items) {
            ids.push_back(id);
            types.push_back(item->TypeCode());
            // The id an item holds must match its key, since the map finds it by the one and the
            // item reports the other.
            EXPECT_EQ(item->Id(), id) << c.name;
        }
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(types, c.types) << c.name;
    }
}

// Checks the class through dynamic_cast, which gives null for a wrong class. A missing id makes
// at() throw, which fails the test as well.
TEST(SkinItemFactory, MakesTheClassOfEachTypeWithRectangleAndCaptionKey) {
    skintest::Xml xml(
        "<W><a id='2' type='2' left='1' top='2' right='30' bottom='40'/>"
        "<b id='3' type='3' dUserDefine='1' left='5' top='6' right='85' bottom='34' caption='OK'/>"
        "<c id='4' type='4' caption='HomepageLink'/><d id='5' type='5'/>"
        "<e id='6' type='6'/><f id='7' type='7' caption='Absent'/></W>");
    ItemMap items;
    BuildSkinItems(xml.Root(), nullptr, items);
    EXPECT_NE(dynamic_cast<UiCheckBtnWithoutWnd*>(items.at(2).get()), nullptr);
    auto* button = dynamic_cast<UiBtnWithoutWnd*>(items.at(3).get());
    // Fatal, because the lines below use the pointer.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->StyleFlag(), 1) << "dUserDefine is the push button's style";
    // The four attributes are edges, not a width and height: 5 to 85 and 6 to 34 make a button of
    // 80 x 28.
    EXPECT_EQ(button->GetRect(), (Rect{5, 6, 85, 34}));
    EXPECT_EQ(button->CaptionKey(), "OK");
    EXPECT_EQ(button->Text(), "OK") << "caption text from the language file";
    EXPECT_NE(dynamic_cast<UILinkItem*>(items.at(4).get()), nullptr);
    EXPECT_NE(dynamic_cast<UIStaticItem*>(items.at(5).get()), nullptr);
    EXPECT_NE(dynamic_cast<UIPicButton*>(items.at(6).get()), nullptr);
    EXPECT_NE(dynamic_cast<UiCheckBtn*>(items.at(7).get()), nullptr);
    EXPECT_EQ(items.at(2)->CaptionKey(), "") << "no caption attribute leaves the key empty";
    EXPECT_EQ(items.at(2)->GetRect(), (Rect{1, 2, 30, 40}));
}

TEST(SkinItemFactory, NamedElementsComeFromResourceXml) {
    ItemMap items;
    // An unknown name gives -1 and leaves the map empty, so the same map can serve the next call.
    EXPECT_EQ(UiSdkWndBase::LoadSkinItems("NoSuchWindow", nullptr, items), -1);
    EXPECT_TRUE(items.empty());
    ASSERT_EQ(UiSdkWndBase::LoadSkinItems("MessageBox", nullptr, items), 0);
    ASSERT_EQ(items.size(), 2u);
    // dynamic_cast turns a null pointer into null, so this one check covers both an absent item
    // and one of another class.
    EXPECT_NE(dynamic_cast<UiBtnWithoutWnd*>(FindItem(items, 500)), nullptr);
    EXPECT_NE(dynamic_cast<UiBtnWithoutWnd*>(FindItem(items, 501)), nullptr);
}
