// Skin items inside a skinned page: hover, press and leave states and the
// commands (id, param) each item posts to its owner.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <utility>
#include <vector>

#include "app/skin/SkinItemFactory.h"
#include "app/skin/UiCheckBtn.h"
#include "app/skin/UiCheckBtnWithoutWnd.h"
#include "app/skin/UiSdkWndBase.h"
#include "tests/app/SkinTestSupport.h"

using namespace UiCtrl;
using platform::ui::LowWord;
using platform::ui::WM_COMMAND;

namespace {

// Notes each WM_COMMAND before passing it on, so the default handling still takes place.
class RecordingPage : public UiSdkWndBase {
public:
    std::vector<std::pair<int, long>> commands;
    RecordingPage() : UiSdkWndBase("RecordingPage", 0, 0, 0) {}
    LResult WindowProc(unsigned msg, WParam w, LParam l) override {
        // The item id is the low word of `w` and the parameter is `l`; the high word of `w` is not
        // recorded.
        if (msg == WM_COMMAND) commands.emplace_back(static_cast<int>(LowWord(w)), static_cast<long>(l));
        return DefWndProc(msg, w, l);
    }
    // Delivers what is still queued, then hands over the list and empties it, so a call returns
    // just the commands since the one before. Reading `commands` directly would miss those not yet
    // delivered.
    std::vector<std::pair<int, long>> TakeCommands() {
        QCoreApplication::processEvents();  // commands are posted
        return std::exchange(commands, {});
    }
};

// The rectangles do not overlap, so a point belongs to one item at most. Items 14 and 15 differ in
// the url attribute, which decides whether a click opens an address.
const char* kItems =
    "<W><Size width='400' height='300'/>"
    "<i id='10' type='3' left='10' top='10' right='90' bottom='38' caption='OK'/>"
    "<i id='11' type='3' left='100' top='10' right='180' bottom='38' caption='Cancel'/>"
    "<i id='12' type='7' left='10' top='50' right='200' bottom='70' caption='Cancel'/>"
    "<i id='13' type='2' left='10' top='80' right='60' bottom='130'/>"
    "<i id='14' type='4' left='100' top='80' right='300' bottom='100' caption='HomepageLink' url='homeUrl'/>"
    "<i id='15' type='4' left='100' top='110' right='300' bottom='130' caption='HomepageLink'/>"
    "<i id='16' type='6' left='250' top='10' right='290' bottom='50' normal='204' over='203' click='205' disable='202'/>"
    "</W>";

// A page of 400 x 300 with the items above. The window is created before the items, which are
// given the page as their owner.
struct PageFixture {
    skintest::Xml xml{kItems};
    RecordingPage page;
    PageFixture() {
        page.Create(nullptr, 0, 0, 400, 300, platform::ui::WS_VISIBLE);
        BuildSkinItems(xml.Root(), &page, page.Items());
        // Item 11 starts out disabled in all tests that use this fixture.
        page.Item(11)->Enable(false);
    }
    // Item 10 spans 10 to 90 and 10 to 38, so its centre is (50, 24).
    QPoint Centre(int id) const {
        const Rect r = page.Item(id)->GetRect();
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

}  // namespace

// The table gives the state after the press, the state after the release, the commands from both
// together and the number of addresses opened.
TEST(SkinItems, PressAndReleaseGiveStatesAndCommands) {
    struct Case {
        int id;
        int stateAfterPress;
        int stateAfterRelease;
        std::vector<std::pair<int, long>> commands;
        size_t urls;
    } cases[] = {
        {10, kStatePressed, kStatePressed, {{10, 0}}, 0},    // push button stays pressed until the pointer leaves
        {11, kStateDisabled, kStateDisabled, {}, 0},         // disabled push button: not touched, no command
        {13, kStatePressed, kStatePressed, {{13, 0}}, 0},    // tile posts on press
        {14, kStatePressed, kStatePressed, {{14, 0}}, 1},    // link posts and opens its address
        {15, kStatePressed, kStatePressed, {{15, 0}}, 0},    // link without address only posts
        {16, kStatePressed, kStateHover, {{16, 0}}, 0},      // picture button returns to hover
    };
    for (const Case& c : cases) {
        // A new page for each case, so no hover, press or queued command is left over from the one
        // before.
        PageFixture f;
        // In place before the click, so that the address a link opens is recorded here.
        skintest::RecordingShell shell;
        const QPoint at = f.Centre(c.id);
        skintest::Move(&f.page, at);
        skintest::Press(&f.page, at);
        EXPECT_EQ(f.page.Item(c.id)->GetState(), c.stateAfterPress) << "item " << c.id;
        skintest::Release(&f.page, at);
        EXPECT_EQ(f.page.Item(c.id)->GetState(), c.stateAfterRelease) << "item " << c.id;
        EXPECT_EQ(f.page.TakeCommands(), c.commands) << "item " << c.id;
        EXPECT_EQ(shell.urls.size(), c.urls) << "item " << c.id;
        if (c.urls != 0) {
            EXPECT_EQ(shell.urls[0], "https://www.quarvelton.example/");
        }
    }
}

// One page is used throughout, since each step starts from the hover state the last one left: item
// 10, item 16, empty ground, the disabled item 11, then item 10 again.
TEST(SkinItems, HoverMovesStraightFromItemToItemAndLeaveClearsIt) {
    PageFixture f;
    skintest::Move(&f.page, f.Centre(10));
    EXPECT_EQ(f.page.Item(10)->GetState(), kStateHover);
    EXPECT_EQ(f.page.HoveredItem(), f.page.Item(10));
    skintest::Move(&f.page, f.Centre(16));
    EXPECT_EQ(f.page.Item(10)->GetState(), kStateNormal);
    EXPECT_EQ(f.page.Item(16)->GetState(), kStateHover);
    skintest::Move(&f.page, QPoint(395, 295));  // on no item
    EXPECT_EQ(f.page.Item(16)->GetState(), kStateNormal);
    EXPECT_EQ(f.page.HoveredItem(), nullptr);
    skintest::Move(&f.page, f.Centre(11));
    EXPECT_EQ(f.page.Item(11)->GetState(), kStateDisabled) << "hover does not wake a disabled item";
    skintest::Move(&f.page, f.Centre(10));
    // No move to another place comes before this, so the leave event alone has to clear the hover.
    skintest::Leave(&f.page);
    EXPECT_EQ(f.page.Item(10)->GetState(), kStateNormal);
    EXPECT_EQ(f.page.HoveredItem(), nullptr);
    // Read once at the end, so it covers all the moves above.
    EXPECT_TRUE(f.page.TakeCommands().empty()) << "hovering sends nothing";
}

TEST(SkinItems, CheckBoxTogglesOnlyInsideItsBoxAndTileKeepsItsFlag) {
    PageFixture f;
    auto* box = dynamic_cast<UiCheckBtn*>(f.page.Item(12));
    ASSERT_NE(box, nullptr);
    // x is 180. The item reaches from 10 to 200, but its box ends at 10 + 160 = 170.
    skintest::Click(&f.page, QPoint(10 + 170, 55));  // inside the item, outside its 160 x 16 box
    EXPECT_FALSE(box->IsChecked());
    EXPECT_TRUE(f.page.TakeCommands().empty());
    skintest::Click(&f.page, QPoint(15, 55));
    EXPECT_TRUE(box->IsChecked());
    skintest::Click(&f.page, QPoint(15, 55));
    EXPECT_FALSE(box->IsChecked());
    // The parameter carries the new state, 1 for checked and 0 for unchecked. The earlier click
    // outside the box adds nothing.
    EXPECT_EQ(f.page.TakeCommands(), (std::vector<std::pair<int, long>>{{12, 1}, {12, 0}}));

    // The tile's command carries 0 in the press test above, even though a first click sets the
    // flag, so the flag is read from the item itself.
    auto* tile = dynamic_cast<UiCheckBtnWithoutWnd*>(f.page.Item(13));
    ASSERT_NE(tile, nullptr);
    skintest::Click(&f.page, f.Centre(13));
    EXPECT_TRUE(tile->IsChecked());
    skintest::Click(&f.page, f.Centre(13));
    EXPECT_FALSE(tile->IsChecked());
}
