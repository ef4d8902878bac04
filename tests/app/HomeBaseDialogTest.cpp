// The skinned dialog base: caption layout, maximise and restore, caption
// clicks, keys.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/ResourceManager.h"
#include "app/ResourceXml.h"
#include "app/skin/HomeBaseDialog.h"
#include "platform/os/Paths.h"
#include "tests/app/ModalHarness.h"
#include "tests/app/RecordingPrompts.h"
#include "tests/app/SkinTestSupport.h"

using platform::ui::Rect;

namespace {

// Drives the skinned dialog base with simulated mouse and key input and checks the caption item
// rectangles, window geometry, modal results and opened addresses that follow. Tests on the main
// template show the dialog and pump events themselves, while the modal popup tests act from
// RunModal's callback and check the result once it returns. Caption items are looked up by number:
// 148 closes, 133 maximises and 136 restores. MainDialog records its OnMaximized calls, so that a
// test can compare their order and number. Language and program directory are shared by the whole
// process, so a test that changes them has to put them back.
class MainDialog : public HomeBaseDialog {
public:
    std::vector<bool> maximisedCalls;
    MainDialog() : HomeBaseDialog(kMainTemplate) {}
    int OnMaximized(bool maximised) override {
        maximisedCalls.push_back(maximised);
        return 0;
    }
};

// Gives the point in the rectangle's own coordinates. Caption rectangles are already window
// coordinates, so no offset is added before the click.
QPoint CentreOf(const Rect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

}  // namespace

// The row is checked as a chain from the right edge: at a width of 900, 148 ends at 899, and if
// its left edge is 869, then 139 must end at 863.
TEST(HomeBaseDialog, MainCaptionItemsSitRightToLeftSixPixelsApartAndFollowTheRightEdge) {
    MainDialog dialog;
    dialog.Initialise();
    dialog.show();
    QCoreApplication::processEvents();
    const auto& items = dialog.CaptionItems();
    // Asserted before any rectangle is read, because the at() lookups below throw for an id that
    // is not there.
    for (int id : {148, 139, 133, 136, 177, 299}) ASSERT_TRUE(items.count(id)) << "caption item " << id;
    // Looks the rectangle up again on each call, so the second check sees the positions after the
    // resize, not copies from before it.
    auto rect = [&](int id) { return items.at(id)->GetRect(); };
    auto check = [&](int width) {
        EXPECT_EQ(rect(148).right, width - 1);
        EXPECT_EQ(rect(148).Width(), 30);
        EXPECT_EQ(rect(148).top, 0);
        EXPECT_EQ(rect(139).right, rect(148).left - 6);
        EXPECT_EQ(rect(133).right, rect(139).left - 6);
        EXPECT_EQ(rect(136), rect(133)) << "maximise and restore share one place";
        EXPECT_EQ(rect(177).right, rect(133).left - 6);
        EXPECT_EQ(rect(299).right, rect(177).left - 6);
    };
    check(dialog.width());
    EXPECT_FALSE(items.at(133)->IsEnabled()) << "the main dialog's maximise starts disabled";
    // Growing by 37 pixels and running the same check again shows that the row is tied to the
    // right edge. Events are pumped in between so that the resize is handled before the rectangles
    // are read.
    dialog.resize(dialog.width() + 37, dialog.height());
    QCoreApplication::processEvents();
    check(dialog.width());
}

TEST(HomeBaseDialog, DoubleClickOnTheCaptionMaximisesAndRestoresOnlyWithCaptionButtonsOn) {
    MainDialog dialog;
    dialog.Initialise();
    dialog.show();
    QCoreApplication::processEvents();
    const QRect before = dialog.geometry();
    const QPoint bare(200, 12);  // on the strip, off every caption item
    // With the caption buttons flag still off, this double click must change neither the state nor
    // the geometry.
    skintest::DoubleClick(&dialog, bare);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.IsMaximised());
    EXPECT_EQ(dialog.geometry(), before);

    // Switches the flag on, which also enables item 133. From here the same double click at the
    // same point maximises.
    dialog.ToggleMaxRestoreButtons();
    ASSERT_TRUE(dialog.CaptionButtonsFlag());
    EXPECT_TRUE(dialog.FindCaptionItem(133)->IsEnabled());
    skintest::DoubleClick(&dialog, bare);
    QCoreApplication::processEvents();
    // Maximised means the screen's available area, which leaves out space the desktop reserves,
    // such as task bars, not the full screen.
    const QRect area = dialog.screen()->availableGeometry();
    EXPECT_TRUE(dialog.IsMaximised());
    EXPECT_EQ(dialog.geometry(), area);
    EXPECT_FALSE(dialog.FindCaptionItem(133)->IsVisible());
    EXPECT_TRUE(dialog.FindCaptionItem(136)->IsVisible());
    EXPECT_EQ(dialog.FindCaptionItem(148)->GetRect().right, area.width() - 1);

    skintest::DoubleClick(&dialog, bare);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.IsMaximised());
    // Restoring gives a fixed 900 by 600 window centred on the available area, so the size is
    // compared with that and not with the geometry saved in before.
    EXPECT_EQ(dialog.size(), QSize(900, 600));
    EXPECT_EQ(dialog.geometry().center().x() - area.center().x(), 0);
    // One pixel of slack covers integer halving: an area 1053 high has its centre at 526, while a
    // 600 high window placed at (1053 - 600) / 2 = 226 has its centre at 525.
    EXPECT_LE(std::abs(dialog.geometry().center().y() - area.center().y()), 1);
    EXPECT_TRUE(dialog.FindCaptionItem(133)->IsVisible());
    EXPECT_FALSE(dialog.FindCaptionItem(136)->IsVisible());
    // Exactly two calls: the double click made while the flag was off must not have reported
    // anything.
    EXPECT_EQ(dialog.maximisedCalls, (std::vector<bool>{true, false}));
}

TEST(HomeBaseDialog, PopupCloseEndsWithCancelButNotAfterDraggingOff) {
    HomeBaseDialog dialog(HomeBaseDialog::kPopupTemplate);
    // Filled inside the callback, since visibility can only be judged while the dialog is still
    // running.
    bool survivedDragOff = false;
    const int result = skintest::RunModal(dialog, [&] {
        ASSERT_EQ(dialog.CaptionItems().size(), 1u);
        const Rect close = dialog.FindCaptionItem(148)->GetRect();
        EXPECT_EQ(close.right, dialog.width() - 1);
        EXPECT_EQ(close.Width(), 30);
        skintest::Move(&dialog, CentreOf(close));
        skintest::Press(&dialog, CentreOf(close));
        EXPECT_EQ(dialog.FindCaptionItem(148)->GetState(), UiCtrl::kStatePressed);
        // The move keeps the left button down, so the release that follows lands at (20, 10),
        // outside the pressed close button.
        skintest::Move(&dialog, QPoint(20, 10), Qt::LeftButton);
        skintest::Release(&dialog, QPoint(20, 10));
        // Delivers whatever the release may have posted before visibility is read. Without this a
        // close still in the queue would go unnoticed.
        QCoreApplication::processEvents();
        survivedDragOff = dialog.isVisible();
        skintest::Click(&dialog, CentreOf(close));
    });
    EXPECT_TRUE(survivedDragOff) << "a release off the button must post nothing";
    EXPECT_EQ(result, platform::ui::IDCANCEL);
}

// Return without a default button leaves the dialog open; F1 opens the help
// page, web addresses only; Escape closes as the caption's close button does.
TEST(HomeBaseDialog, ReturnWithoutADefaultButtonDoesNothingF1OpensOnlyAWebHelpAddressEscapeCloses) {
    namespace fs = std::filesystem;
    // An empty opened list means that F1 must not hand any address to the shell.
    struct Case {
        const char* languageText;  // null: the shipped English.dat
        std::vector<std::string> opened;
    } cases[] = {
        {nullptr, {"https://www.quarvelton.example/help"}},
        {"[string]\nhelpUrl=javascript:alert(1)\n", {}},
        {"[string]\nhelpUrl=/usr/bin/xterm\n", {}},
        {"[string]\n", {}},
    };
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    const fs::path dir = fs::temp_directory_path() / ("qv-help-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        if (c.languageText != nullptr) {
            fs::create_directories(dir);
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before SetLanguage reads it. The program directory has to be switched
            // first as well, because the language file is looked up there.
            std::ofstream(dir / "Help.dat") << c.languageText;
            platform::SetProgramDirForTests(dir);
            ResourceManager::GetInstance()->SetLanguage(0, "Help.dat");
        }
        // A new recorder for each case, so its list of addresses starts empty.
        skintest::RecordingShell shell;
        HomeBaseDialog dialog(HomeBaseDialog::kPopupTemplate);
        bool openAfterKeys = false;
        const int result = skintest::RunModal(dialog, [&] {
            QTest::keyClick(&dialog, Qt::Key_Return);
            QTest::keyClick(&dialog, Qt::Key_Enter);
            QCoreApplication::processEvents();
            openAfterKeys = dialog.isVisible();
            QTest::keyClick(&dialog, Qt::Key_F1);
            // Escape comes last because it ends the modal run; its result is the IDCANCEL checked
            // below.
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        EXPECT_TRUE(openAfterKeys);
        EXPECT_EQ(result, platform::ui::IDCANCEL);
        EXPECT_EQ(shell.urls, c.opened) << (c.languageText ? c.languageText : "English.dat");
        // The directory goes back before the language, so that English.dat is found in the source
        // tree again and the next case starts from the shipped text.
        platform::SetProgramDirForTests(QV_SOURCE_DIR);
        ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    }
    fs::remove_all(dir);
}

// Without a web browser, F1 tells the user where the help is.
TEST(HomeBaseDialog, F1WithoutABrowserShowsTheHelpAddress) {
    // Refuses to open the address but still records it, so both the attempt and the message that
    // follows can be checked.
    skintest::RecordingShell shell;
    shell.opens = false;
    apptest::RecordingPrompts prompts;
    HomeBaseDialog dialog(HomeBaseDialog::kPopupTemplate);
    skintest::RunModal(dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_F1);
        // The value 42 only ends the modal run; the result is not looked at.
        dialog.EndDialog(42);
    });
    ASSERT_EQ(shell.urls, std::vector<std::string>{"https://www.quarvelton.example/help"});
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_NE(prompts.boxes[0].text.find("https://www.quarvelton.example/help"), std::string::npos);
    EXPECT_NE(prompts.boxes[0].text, "https://www.quarvelton.example/help") << "an address alone says nothing";
}

TEST(HomeBaseDialog, LoadSkinSizesTheDialogAndMissingElementsLeaveItBare) {
    HomeBaseDialog dialog(HomeBaseDialog::kPopupTemplate);
    dialog.Initialise();
    // A name without a skin element gives -1 and adds no items, and the same dialog can still load
    // a valid skin afterwards.
    EXPECT_EQ(dialog.LoadSkin("NoSuchDialog"), -1);
    EXPECT_TRUE(dialog.SkinItems().empty());
    EXPECT_EQ(dialog.LoadSkin("MessageBox"), 0);
    // The expected size is read from the skin's own XML, so a change to the skin does not break
    // the test.
    const TiXmlElement* size = GetResourceXmlNode("MessageBox")->FirstChildElement();
    EXPECT_EQ(dialog.width(), std::atoi(size->Attribute("width")));
    EXPECT_EQ(dialog.height(), std::atoi(size->Attribute("height")));
    EXPECT_EQ(dialog.SkinItems().size(), 2u);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.FindCaptionItem(148)->GetRect().right, dialog.width() - 1) << "close follows the new size";
}
