// The browser's image button and the select-all bar: looks after clicks,
// presses that end elsewhere, tooltips, picture loading, and the bar's box.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <thread>
#include <vector>

#include "browser/bars/CButtonEx.h"
#include "browser/bars/CFileIconCommand.h"
#include "browser/views/CFileSelToolTip.h"
#include "platform/ui/MessageWindow.h"
#include "tests/support/ChangedPixels.h"

using namespace FileSelCtrl;
namespace ui = platform::ui;

namespace {

// A parent that records the commands its buttons send.
struct CommandRecorder : ui::MessageWindow<QWidget> {
    struct Command {
        unsigned id, code;
        // The sender is kept as its address cast to an integer, which is how the click test tells
        // that the command came from its own button.
        ui::LParam from;
    };
    std::vector<Command> commands;
    ui::LResult OnMessage(unsigned msg, ui::WParam w, ui::LParam l) override {
        // One WParam carries two numbers: the low word is the control's id and the high word the
        // notification code. A click on button 4012 is therefore stored as {4012, BN_CLICKED,
        // address}. Other messages are answered with 0 and leave no trace.
        if (msg == ui::WM_COMMAND) commands.push_back({ui::LowWord(w), ui::HighWord(w), l});
        return 0;
    }
};

// Four cells of distinct colours, 10 pixels each.
ImageList FourLooks() {
    QPixmap strip(40, 10);
    QPainter p(&strip);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
    // A new QPixmap has undefined contents, so the four fills must cover all 40 pixels: cell i
    // spans x from i * 10 to i * 10 + 9.
    for (int i = 0; i < 4; ++i) p.fillRect(i * 10, 0, 10, 10, colours[i]);
    // Painting has to end before the strip is handed on, or the painter would still be active on
    // the pixmap while ImageList takes it.
    p.end();
    return ImageList(strip, 10);
}

// Delivers one mouse event straight to the widget, without the platform's hit test, so `at` may
// lie outside the widget, as it does for a release elsewhere. sendEvent returns only after the
// handler has run, so a caller can check the result on the next line.
void Send(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    // Qt reports the buttons held after the event: a press includes its own button, a release no
    // longer does. A move gets none and so counts as hovering, not dragging.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

void Leave(QWidget& w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &e);
}

class ImageButton : public ::testing::Test {
protected:
    void SetUp() override {
        owner.resize(200, 100);
        owner.show();
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a button
        // that was not created.
        ASSERT_TRUE(button.Create(QString(), ui::WS_CHILD | ui::WS_VISIBLE, QRect(10, 10, 27, 20), &owner, 4012));
        button.SetImageList(&looks);
    }
    // Sends both halves at one point, because the command comes only with the release. The default
    // (5, 5) lies inside the 27 x 20 button.
    void Click(QPoint at = {5, 5}) {
        Send(button, QEvent::MouseButtonPress, at, Qt::LeftButton);
        Send(button, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }

    // The order of these members matters, since they are destroyed in reverse: the button goes
    // first, then the owner it was created under, then the pictures whose address it was given.
    // With the owner declared last, Qt could try to delete a child that is a plain member.
    ImageList looks = FourLooks();
    CommandRecorder owner;
    CButtonEx button;
};

}  // namespace

TEST_F(ImageButton, AClickTellsTheParentAndLeavesTheSelectedLookUntilDisabled) {
    EXPECT_EQ(button.CurrentImage(), CButtonEx::kNormal);
    Send(button, QEvent::MouseMove, {5, 5});
    EXPECT_EQ(button.CurrentImage(), CButtonEx::kHover);
    Send(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    EXPECT_EQ(button.CurrentImage(), CButtonEx::kPressed);
    EXPECT_TRUE(owner.commands.empty()) << "the command comes with the release";
    Send(button, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton);

    ASSERT_EQ(owner.commands.size(), 1u);
    EXPECT_EQ(owner.commands[0].id, 4012u);
    EXPECT_EQ(owner.commands[0].code, ui::BN_CLICKED);
    EXPECT_EQ(owner.commands[0].from, reinterpret_cast<ui::LParam>(&button));
    // With the mouse gone, neither hovering nor a held press can account for the look, so the
    // pressed picture seen next must come from the selection.
    Leave(button);
    EXPECT_TRUE(button.IsSelected());
    EXPECT_EQ(button.CurrentImage(), CButtonEx::kPressed) << "selected after the mouse went";

    // Disabling drops the selection rather than hiding it: once enabled again, the button shows
    // the normal look, not the pressed one.
    button.EnableWindow(false);
    EXPECT_FALSE(button.IsSelected());
    EXPECT_EQ(button.CurrentImage(), CButtonEx::kDisabled);
    button.EnableWindow(true);
    EXPECT_EQ(button.CurrentImage(), CButtonEx::kNormal);
    // What the look says is what is painted: the normal cell's colour.
    EXPECT_EQ(button.grab().toImage().pixelColor(2, 2), QColor(Qt::red));
}

TEST_F(ImageButton, APressReleasedElsewhereSendsNothingAndTheLookReturnsToNormal) {
    Send(button, QEvent::MouseMove, {5, 5});
    Send(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    // (60, 40) is outside the 27 x 20 button. The press must end here all the same, or IsPressed()
    // would stay true with no further release to clear it.
    Send(button, QEvent::MouseButtonRelease, {60, 40}, Qt::LeftButton);
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_FALSE(button.IsSelected());
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(button.CurrentImage(), CButtonEx::kNormal);

    // Pressed, then the mouse leaves: normal look again, nothing sent.
    Send(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    // No release is sent after this press, so leaving alone has to bring back the normal look.
    Leave(button);
    EXPECT_EQ(button.CurrentImage(), CButtonEx::kNormal);
    EXPECT_TRUE(owner.commands.empty());
}

// Click() sends the same press and release that yield a command from an enabled button, so the
// empty list can only come from the disabling.
TEST_F(ImageButton, ADisabledButtonSendsNoCommand) {
    button.EnableWindow(false);
    Click();
    EXPECT_TRUE(owner.commands.empty());
}

TEST(ImageButtonTip, OnlyAButtonWithoutCaptionHasATipShownOnTheFirstMove) {
    CommandRecorder owner;
    owner.resize(200, 100);
    owner.show();
    CButtonEx withCaption, pictureOnly;
    ASSERT_TRUE(withCaption.Create("Best Fit", ui::WS_VISIBLE, QRect(0, 0, 60, 20), &owner, 1));
    ASSERT_TRUE(pictureOnly.Create(QString(), ui::WS_VISIBLE, QRect(70, 0, 27, 20), &owner, 2));
    // Whether a button has a tip is settled by the caption given to Create: with one Tip() is
    // null, so callers must check it before use.
    EXPECT_EQ(withCaption.Tip(), nullptr);
    ASSERT_NE(pictureOnly.Tip(), nullptr);

    pictureOnly.SetTipText("Large icons");
    QFont font("Arial");
    font.setPixelSize(17);
    pictureOnly.SetTipFont(&font);
    // Only the pixel size is compared, which holds even where Arial is not installed and Qt
    // substitutes another family.
    EXPECT_EQ(pictureOnly.font().pixelSize(), 17);
    EXPECT_FALSE(pictureOnly.Tip()->isVisible());
    Send(pictureOnly, QEvent::MouseMove, {3, 3});
    EXPECT_TRUE(pictureOnly.Tip()->isVisible());
    EXPECT_EQ(pictureOnly.Tip()->Text(), "Large icons");
}

TEST(ImageButtonPictures, WithoutPicturesItIsAFrameAndLoadedOnesAreKept) {
    CommandRecorder owner;
    CButtonEx button;
    ASSERT_TRUE(button.Create("OK", ui::WS_VISIBLE, QRect(0, 0, 40, 20), &owner, 7));
    EXPECT_EQ(button.CurrentImage(), CButtonEx::kFrame);
    // grab() renders the widget, so this runs the painting code while there is no image list.
    EXPECT_FALSE(button.grab().isNull());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path file = dir.filePath("faces.bmp").toStdString();
    // A load that fails returns null and leaves the button as it was, still a frame, so that a
    // later load can succeed.
    EXPECT_EQ(button.LoadImageList(file, 10), nullptr) << "no such file yet";
    EXPECT_EQ(button.CurrentImage(), CButtonEx::kFrame);

    QImage faces(40, 10, QImage::Format_RGB32);
    faces.fill(Qt::green);
    ASSERT_TRUE(faces.save(QString::fromStdString(file.string()), "BMP"));
    const ImageList* loaded = button.LoadImageList(file, 10);
    ASSERT_NE(loaded, nullptr);
    // The count follows from the widths: 40 pixels of picture in cells of 10 give 4.
    EXPECT_EQ(loaded->Count(), 4);
    EXPECT_EQ(button.CurrentImage(), CButtonEx::kNormal);
    // A second load keeps the pictures it holds, even from another file.
    EXPECT_EQ(button.LoadImageList(dir.filePath("other.bmp").toStdString(), 20), loaded);
}

namespace {

struct SelectAllRecorder : ISelectAllHost {
    // One entry per call, holding the new state, so both the number and the order of the toggles
    // can be checked.
    std::vector<bool> calls;
    void CheckAllIcons(bool checked) override { calls.push_back(checked); }
};

class SelectAllBar : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(300, 35);
        parent.show();
        // The height comes from the skin; the test of the box's place expects it to give the same
        // box as a height of 35.
        ASSERT_TRUE(bar.Create(&parent, QRect(0, 0, 300, SelectAllSkin().height), 3034));
    }
    // A press alone is enough here: the box toggles on the press, whereas the image button waits
    // for the release.
    void ClickBox() { Send(bar, QEvent::MouseButtonPress, bar.CheckRect().center(), Qt::LeftButton); }

    QWidget parent;
    // Declared before the bar, which holds its address and must be destroyed first.
    SelectAllRecorder host;
    CFileIconCommand bar{&host};
};

}  // namespace

TEST_F(SelectAllBar, TheBoxSitsAtTwentyCentredInTheBarHeight) {
    // QRect built from two points includes both corners, so 20 to 31 is 12 pixels. The top is (35
    // - 12) / 2 = 11.5, cut to 11; for a height of 20 it is (20 - 12) / 2 = 4.
    EXPECT_EQ(CFileIconCommand::CheckRectFor(35), QRect(QPoint(20, 11), QPoint(31, 22)));  // (20, 11)-(32, 23)
    EXPECT_EQ(bar.CheckRect(), CFileIconCommand::CheckRectFor(35));
    EXPECT_EQ(CFileIconCommand::CheckRectFor(20).top(), 4);
}

TEST_F(SelectAllBar, ClicksCountOnlyOnTheBoxWhileClickableAndEnabled) {
    ClickBox();
    EXPECT_EQ(bar.CheckState(), CFileIconCommand::kUnchecked) << "not clickable at first";
    EXPECT_TRUE(host.calls.empty());

    bar.SetClickable(true);
    // Height 17 is within the box's rows 11 to 22, so only x = 100, past its last column 31, makes
    // this a miss.
    Send(bar, QEvent::MouseButtonPress, {100, 17}, Qt::LeftButton);
    EXPECT_TRUE(host.calls.empty()) << "beside the box";
    ClickBox();
    ClickBox();
    EXPECT_EQ(host.calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(bar.CheckState(), CFileIconCommand::kUnchecked);

    bar.EnableCheck(false);
    ClickBox();
    EXPECT_EQ(host.calls.size(), 2u) << "a locked box takes no click";
}

// The icon view's box by the keyboard, as the report list's header box: a
// Tab stop whose focus is a frame on the box alone, and Space presses it as a
// click does (only while clickable and enabled).
TEST_F(SelectAllBar, TheBoxIsATabStopAndSpacePressesItAsAClickDoes) {
    EXPECT_EQ(bar.focusPolicy() & Qt::TabFocus, Qt::TabFocus) << "Tab never stops at the box";
    // Taken before the focus is set, as the picture that the focused bar is compared with.
    const QImage unfocused = bar.grab().toImage();
    parent.activateWindow();
    bar.setFocus(Qt::TabFocusReason);
    // A widget has the focus only while its window is active, and the activation arrives as an
    // event, so pending events must run before hasFocus() is asked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar.hasFocus());
    // The box grows by 2 pixels on each side to make room for the frame: columns 20 to 31 become
    // 18 to 33. A changed pixel beyond that counts as outside.
    const auto changed = qvtest::CountChanged(bar.grab().toImage(), unfocused, bar.CheckRect().adjusted(-2, -2, 2, 2));
    EXPECT_GT(changed.inside, 0) << "no focus seen on the box";
    EXPECT_EQ(changed.outside, 0) << "the focus is drawn away from the box";

    QTest::keyClick(&bar, Qt::Key_Space);
    EXPECT_TRUE(host.calls.empty()) << "not clickable yet";
    bar.SetClickable(true);
    QTest::keyClick(&bar, Qt::Key_Space);
    QTest::keyClick(&bar, Qt::Key_Space);
    EXPECT_EQ(host.calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(bar.CheckState(), CFileIconCommand::kUnchecked);
    bar.EnableCheck(false);
    QTest::keyClick(&bar, Qt::Key_Space);
    EXPECT_EQ(host.calls.size(), 2u) << "a locked box takes no key";
}

TEST_F(SelectAllBar, LockingACheckedBoxShowsItUncheckedAndKeepsItSo) {
    bar.SetCheckState(CFileIconCommand::kChecked);
    EXPECT_EQ(bar.CheckState(), CFileIconCommand::kChecked);
    bar.EnableCheck(false);
    EXPECT_EQ(bar.CheckState(), CFileIconCommand::kUnchecked);
    // While locked, a new state is dropped, not only hidden, so code that sets the state must
    // enable the box first.
    bar.SetCheckState(CFileIconCommand::kChecked);
    EXPECT_EQ(bar.CheckState(), CFileIconCommand::kUnchecked);
    bar.EnableCheck(true);
    // The row filler's thread sets the state at the end of a fill.
    std::thread filler([&] { bar.SetCheckState(CFileIconCommand::kChecked); });
    // Joining first guarantees that the other thread's write is finished and visible here before
    // the state is read.
    filler.join();
    EXPECT_EQ(bar.CheckState(), CFileIconCommand::kChecked);
    // Lets anything the other thread's call queued for this thread run before the bar is painted.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar.grab().isNull());
}
