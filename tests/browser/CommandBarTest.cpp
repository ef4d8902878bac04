// The right command strip: where its buttons go, what each click and the
// enable message make of the right view, and which buttons show selected.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "browser/bars/CWndRightCommand.h"
#include "browser/views/BrowserSkin.h"
#include "browser/views/CFileSelToolTip.h"

using namespace FileSelCtrl;

namespace {

enum class Mode { kDetails, kIcons, kPreview };

// Plays the right view: remembers the view mode the strip asked for.
struct FakeRightView : IRightCommandHost {
    bool report = true, pane = false;
    int searches = 0;
    void ShowPreviewPane(bool show) override { pane = show; }
    void ShowReportView(bool r) override { report = r; }
    void RunSearchDialog() override { ++searches; }
    Mode Shown() const {
        if (!report) return pane ? Mode::kPreview : Mode::kIcons;  // icons with a pane would be a fault
        return pane ? Mode::kPreview : Mode::kDetails;
    }
    bool Consistent() const { return report || !pane; }
};

class CommandBar : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(600, 32);
        parent.show();
        ASSERT_TRUE(strip.Create(&parent, QRect(0, 0, 600, 32), 3031));
    }
    void Click(int command) {
        CButtonEx& b = strip.Button(command);
        const QPoint at(3, 3);
        QMouseEvent down(QEvent::MouseButtonPress, at, b.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, at, b.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&b, &down);
        QCoreApplication::sendEvent(&b, &up);
    }
    std::string Selected() {
        std::string s;
        for (int c : {CWndRightCommand::kIconView, CWndRightCommand::kReportView, CWndRightCommand::kPreviewView})
            s += strip.Button(c).IsSelected() ? '1' : '0';
        return s;
    }

    QWidget parent;
    FakeRightView view;
    CWndRightCommand strip{&view};
};

}  // namespace

TEST(CommandBarLayout, SearchLeadsAtButtonPosFromTheRightAndTheViewsFollow) {
    struct Case {
        int width, command, x;
    } cases[] = {
        {600, CWndRightCommand::kSearch, 460},   {600, CWndRightCommand::kIconView, 488},
        {600, CWndRightCommand::kReportView, 516}, {600, CWndRightCommand::kPreviewView, 544},
        {100, CWndRightCommand::kSearch, -40},    {100, CWndRightCommand::kPreviewView, 44},
    };
    for (const Case& c : cases) {
        const QRect r = CWndRightCommand::ButtonRect(c.command, QSize(c.width, 32));
        EXPECT_EQ(r.x(), c.x) << c.width << " " << c.command;
        EXPECT_EQ(r.y(), 6);
        EXPECT_EQ(r.size(), QSize(27, 20));
    }
    EXPECT_EQ(CWndRightCommand::ButtonRect(CWndRightCommand::kPreviewView, {600, 32}).x() + 27, 571);
}

TEST_F(CommandBar, StartsInDetailsAndPlacesItsButtonsOnResize) {
    EXPECT_EQ(Selected(), "010");
    EXPECT_EQ(strip.Button(CWndRightCommand::kSearch).geometry().x(), 460);
    strip.resize(800, 32);
    EXPECT_EQ(strip.Button(CWndRightCommand::kSearch).geometry().x(), 660);
    EXPECT_EQ(strip.Button(CWndRightCommand::kPreviewView).geometry().x(), 744);
}

TEST_F(CommandBar, EachViewButtonSelectsItselfAloneAndSwitchesTheRightView) {
    struct Case {
        int command;
        Mode mode;
        const char* selected;
    } cases[] = {
        {CWndRightCommand::kIconView, Mode::kIcons, "100"},
        {CWndRightCommand::kPreviewView, Mode::kPreview, "001"},
        {CWndRightCommand::kReportView, Mode::kDetails, "010"},
        {CWndRightCommand::kPreviewView, Mode::kPreview, "001"},
        {CWndRightCommand::kIconView, Mode::kIcons, "100"},
    };
    for (const Case& c : cases) {
        Click(c.command);
        EXPECT_EQ(view.Shown(), c.mode) << c.command;
        EXPECT_TRUE(view.Consistent()) << c.command;
        EXPECT_EQ(Selected(), c.selected) << c.command;
    }
    Click(CWndRightCommand::kSearch);
    EXPECT_EQ(view.searches, 1);
    EXPECT_EQ(view.Shown(), Mode::kIcons) << "the search changes no view";
}

TEST_F(CommandBar, DisablingGivesDetailsWithOnlyDetailsOnWhateverWasActive) {
    Click(CWndRightCommand::kIconView);
    EXPECT_EQ(strip.SendMessage(CWndRightCommand::kMsgEnableButtons, 0, 0), 1);
    EXPECT_EQ(view.Shown(), Mode::kDetails);
    EXPECT_EQ(Selected(), "010");
    EXPECT_FALSE(strip.Button(CWndRightCommand::kIconView).isEnabled());
    EXPECT_FALSE(strip.Button(CWndRightCommand::kPreviewView).isEnabled());
    EXPECT_FALSE(strip.Button(CWndRightCommand::kSearch).isEnabled());
    EXPECT_TRUE(strip.Button(CWndRightCommand::kReportView).isEnabled());

    Click(CWndRightCommand::kIconView);
    EXPECT_EQ(view.Shown(), Mode::kDetails) << "a disabled button does nothing";
}

TEST_F(CommandBar, EnablingAlwaysEndsInTheReportListWithThePreviewPane) {
    for (int before : {CWndRightCommand::kIconView, CWndRightCommand::kReportView, CWndRightCommand::kPreviewView}) {
        strip.SendEnableButtons(true);
        Click(before);
        strip.SendEnableButtons(false);
        strip.SendEnableButtons(true);
        EXPECT_EQ(view.Shown(), Mode::kPreview) << before;
        EXPECT_EQ(Selected(), "001") << before;
        for (int c : {CWndRightCommand::kIconView, CWndRightCommand::kPreviewView, CWndRightCommand::kSearch})
            EXPECT_TRUE(strip.Button(c).isEnabled()) << c;
    }
}

TEST_F(CommandBar, TipsComeFromTheSkinAndTheListFontReachesEveryButton) {
    QFont listFont("Arial");
    listFont.setPixelSize(15);
    strip.SetButtonTexts(listFont);
    for (int c : {CWndRightCommand::kIconView, CWndRightCommand::kReportView, CWndRightCommand::kPreviewView,
                  CWndRightCommand::kSearch}) {
        ASSERT_NE(strip.Button(c).Tip(), nullptr);
        EXPECT_EQ(strip.Button(c).font().pixelSize(), 15);
    }
    EXPECT_EQ(strip.Button(CWndRightCommand::kIconView).Tip()->Text(), QString::fromStdString(Skin().viewButton.iconViewTip));
    EXPECT_EQ(strip.Button(CWndRightCommand::kSearch).Tip()->Text(), QString::fromStdString(Skin().viewButton.previewViewTip));
}
