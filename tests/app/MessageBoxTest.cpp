// The skinned message box: buttons by flags and texts, results, text layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "app/ResourceManager.h"
#include "app/skin/QMTMessageBox.h"
#include "app/skin/UiBtnWithoutWnd.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Prompts.h"
#include "tests/app/ModalHarness.h"
#include "tests/app/SkinTestSupport.h"

using platform::ui::Rect;

namespace {

// Opens the skinned message box modally, reads or clicks it from RunModal's callback, and compares
// the copied rectangles, texts and results after it has closed. The buttons are known by number:
// 501 gives 1, 500 gives 2 and 502 gives 3. Button rectangles are relative to the client area
// below the caption, so clicks and pixel checks add an offset, while caption items are already in
// window coordinates. SkinRect supplies the untouched skin positions that moved buttons are
// measured against. The last test swaps the process-wide prompts and has to take its override out
// again.
struct Shown {
    int id;
    Rect rect;
    std::string text;
};

// The visible push buttons, left to right.
std::vector<Shown> VisibleButtons(QMTMessageBox& box) {
    std::vector<Shown> out;
    for (const auto& [id, item] : box.SkinItems())
        if (item->IsVisible())
            out.push_back({id, item->GetRect(), dynamic_cast<UiCtrl::UiBtnWithoutWnd&>(*item).Text()});
    // The container's order need not be the screen order: the skin has 501 to the left of 500.
    // Comparing left edges gives the order a reader sees.
    std::sort(out.begin(), out.end(), [](const Shown& a, const Shown& b) { return a.rect.left < b.rect.left; });
    return out;
}

// Client rectangle -> the point in the window that hits it.
QPoint WindowPoint(const Rect& r) {
    // Only the vertical part needs the caption height: with a caption of 35, a button centred at y
    // 150 in the client is hit at y 185 in the window.
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2 + HomeBaseDialog::kCaptionHeight);
}

// The probe gets no message and is never shown, so its rectangles are the skin's own, before any
// flag, text or button count moves them.
Rect SkinRect(int id) {
    QMTMessageBox probe;
    probe.LoadSkin("MessageBox");
    return probe.SkinItem(id)->GetRect();
}

}  // namespace

// Each case sets up a box, notes the visible buttons, clicks one and compares the result. Closing
// from the caption gives 2 for a single button but 3 when there are three.
TEST(MessageBox, ButtonsFollowFlagsAndTextsAndEachReturnsItsResult) {
    const int none = 0;
    struct Case {
        const char* name;
        int flags;
        // An empty initialiser leaves all three pointers null, and a null text means that
        // SetButtonText is not called for that button.
        const char* texts[3];  // 501, 500, 502
        std::vector<int> shown;  // left to right
        int click;               // a button id, or 148 for the caption close
        int result;
    } cases[] = {
        {"one button", 0x00, {}, {501}, 501, 1},
        {"one button, information", 0x40, {}, {501}, 148, 2},
        {"ok and cancel", 0x01, {}, {501, 500}, 500, 2},
        {"yes and no", 0x24, {}, {501, 500}, 501, 1},
        {"yes and no answered no", 0x24, {}, {501, 500}, 500, 2},
        {"three buttons", 0x24, {"Stop", "Keep", "Save"}, {501, 500, 502}, 502, 3},
        {"three buttons, caption close", none, {"Stop", "Keep", "Save"}, {501, 500, 502}, 148, 3},
    };
    const Rect skin501 = SkinRect(501), skin500 = SkinRect(500);
    for (const Case& c : cases) {
        QMTMessageBox box;
        box.SetMessage("Something happened.", nullptr, c.flags);
        for (int i = 0; i < 3; ++i)
            if (c.texts[i]) box.SetButtonText(i == 0 ? 501 : i == 1 ? 500 : 502, c.texts[i]);
        // Filled in the callback, while the box is up and its buttons are laid out and visible.
        std::vector<Shown> shown;
        const int result = skintest::RunModal(box, [&] {
            shown = VisibleButtons(box);
            if (c.click == 148) {
                const Rect close = box.FindCaptionItem(148)->GetRect();
                // The caption rectangle is used as it is; adding the caption height as for the
                // buttons would miss the close button.
                skintest::Click(&box, QPoint((close.left + close.right) / 2, (close.top + close.bottom) / 2));
            } else {
                // Guards the dereference on the next line. A failure here leaves only the
                // callback, not the whole test.
                ASSERT_NE(box.SkinItem(c.click), nullptr) << c.name;
                skintest::Click(&box, WindowPoint(box.SkinItem(c.click)->GetRect()));
            }
        });
        EXPECT_EQ(result, c.result) << c.name;
        std::vector<int> ids;
        for (const Shown& s : shown) ids.push_back(s.id);
        EXPECT_EQ(ids, c.shown) << c.name;
        if (c.shown.size() == 1) {
            EXPECT_EQ(shown[0].rect, skin500) << c.name << ": the one button takes 500's place";
        }
        // The three-button case with flags 0x24 brings its own texts, so the check on texts[0]
        // keeps it out of the YES and NO comparison.
        if (c.flags == 0x24 && !c.texts[0]) {
            EXPECT_EQ(shown[0].text, LoadLangString("YES")) << c.name;
            EXPECT_EQ(shown[1].text, LoadLangString("NO")) << c.name;
        }
        if (c.shown.size() == 3) {
            EXPECT_EQ(shown[0].text, "Stop");
            EXPECT_EQ(shown[1].rect, skin501) << "500 moves to 501's place";
            EXPECT_EQ(shown[2].rect, skin500) << "502 takes 500's place";
            // With 500 and 502 in the two skin places, 501 goes to the left of them: if the skin
            // has 501 starting at 200, it now ends at 190 and starts at 110.
            EXPECT_EQ(shown[0].rect.right, skin501.left - 10);
            EXPECT_EQ(shown[0].rect.Width(), 80) << "English: 80 pixels";
        }
    }
}

TEST(MessageBox, FirstOfThreeButtonsIsWiderForOtherLanguages) {
    // Index 2 with the English file shows that the width follows the language index, not the
    // loaded text.
    ResourceManager::GetInstance()->SetLanguage(2, "English.dat");
    QMTMessageBox box;
    box.SetMessage("x", nullptr, 0);
    box.SetButtonText(501, "a");
    box.SetButtonText(500, "b");
    box.SetButtonText(502, "c");
    // No button has this number. The call must be ignored and must not upset the three real ones.
    box.SetButtonText(777, "ignored");
    Rect first;
    skintest::RunModal(box, [&] {
        first = box.SkinItem(501)->GetRect();
        box.EndDialog(1);
    });
    // Put back before the check, so that later tests see English whatever the outcome.
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    EXPECT_EQ(first.Width(), 120);
}

// Finds the text by scanning a grab of the box for dark pixels, then compares the edges found with
// the room the text should fill.
TEST(MessageBox, OneLineSitsLowerAndALongTextIsShownWholeAboveTheButtons) {
    struct Case {
        std::string text;
        bool oneLine;
    } cases[] = {
        {"Short notice.", true},
        {"A much longer message that cannot fit on one line, so it wraps over several lines of the box and "
         "goes on and on past the room the skin gives it, which makes the box taller rather than cutting "
         "it, whatever happens, even with many more words than fit in the four lines the box had before.",
         false},
    };
    for (const Case& c : cases) {
        QMTMessageBox box;
        box.SetMessage(c.text.c_str(), nullptr, 0);
        QImage shot;
        Rect button;
        skintest::RunModal(box, [&] {
            shot = box.grab().toImage();
            button = box.SkinItem(501)->GetRect();
            // With QV_SAVE_GRABS set, the grabs are kept as msgbox-1.png for the one-line case and
            // msgbox-0.png for the long one.
            if (qEnvironmentVariableIsSet("QV_SAVE_GRABS")) shot.save(QString("/tmp/msgbox-%1.png").arg(c.oneLine));
            box.EndDialog(1);
        });
        // The client is copied to the window at (2, 1 + 35).
        const int dx = 2, dy = 1 + HomeBaseDialog::kCaptionHeight;
        // Starts with the bounds turned inside out, so that the first dark pixel sets all four. A
        // bottom still at -1 means that no text was found.
        int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
        // Between the caption and the buttons, right of the icon.
        for (int y = 30 + dy; y < button.top - 8 + dy && y < shot.height(); ++y)
            for (int x = 90 + dx; x < 400 + dx && x < shot.width(); ++x) {
                // The scan covers client x from 90 to 399, wider than the text's room of 96 to
                // 380, so text that runs over either side is caught by the checks below.
                if (qRed(shot.pixel(x, y)) > 140) continue;  // text is dark grey on white
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
        ASSERT_GE(bottom, 0) << "no text drawn";
        EXPECT_GE(left, 96 + dx);
        EXPECT_LT(right, 381 + dx);
        if (c.oneLine) {
            // A single line is placed between client y 55 and 75, whereas wrapped text starts
            // higher, between 45 and 55.
            EXPECT_GE(top, 55 + dy);
            EXPECT_LT(bottom, 75 + dy);
            EXPECT_EQ(button, SkinRect(500)) << "a short text leaves the box as the skin made it";
        } else {
            EXPECT_LT(top, 55 + dy) << "long text starts at the top of its room";
            EXPECT_GE(top, 45 + dy);
            // Every line is drawn: the text reaches the bottom its measure gives.
            const Rect measured = platform::ui::Canvas::MeasureText(
                ResourceManager::GetInstance()->GetFont(17, 100, 0), c.text, Rect{96, 45, 381, 45},
                platform::ui::DT_CALCRECT | platform::ui::DT_WORDBREAK);
            // The text is measured at the skin's width of 381 - 96 = 285 pixels. Should a font
            // make it fit the skin's room after all, this fails instead of letting the checks
            // below pass without proving anything.
            EXPECT_GT(measured.bottom, 135) << "the case must need more than the skin's room";
            // The ink of the last line ends a little above its measured height, hence the 12
            // pixels of slack: for a measured bottom of 180 and dy of 36, the lowest dark pixel
            // must lie below 204.
            EXPECT_GT(bottom, measured.bottom - 12 + dy);
            EXPECT_LE(measured.bottom + 8, button.top) << "the buttons sit below the text";
            EXPECT_EQ(box.TextRect().bottom, measured.bottom);
        }
    }
}

// A text longer than the screen can show grows the box to the screen's
// height at the most, its buttons still inside it.
TEST(MessageBox, ATextLongerThanTheScreenStopsTheBoxAtTheScreensHeight) {
    std::string text;
    // Four hundred sentences, numbered from 0 to 399, make a text far taller than a screen.
    for (int i = 0; i < 400; ++i) text += "Sector " + std::to_string(i) + " did not read. ";
    QMTMessageBox box;
    box.SetMessage(text.c_str(), nullptr, 0);
    Rect button;
    int height = 0, clientBottom = 0;
    skintest::RunModal(box, [&] {
        button = box.SkinItem(501)->GetRect();
        height = box.height();
        // Read before EndDialog, together with the button and the height, so that all of them
        // describe the box as it was shown.
        clientBottom = box.ClientRect().bottom;
        box.EndDialog(1);
    });
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_LE(height, QGuiApplication::primaryScreen()->availableGeometry().height());
    // The upper limit alone would also hold for a box that never grew, so growth is checked
    // separately.
    EXPECT_GT(height, 222) << "it still grew";
    // Even at the height limit the text's room must end above the button, and the button must stay
    // within the client area.
    EXPECT_LE(box.TextRect().bottom, button.top);
    EXPECT_LE(button.bottom, clientBottom);
}

TEST(MessageBox, ShowMessageBoxGoesThroughTheInstalledPrompts) {
    struct Answering : platform::ui::Prompts {
        std::string text, caption;
        int flags = -1;
        // Returns 3, a value ShowMessageBox has to pass through unchanged, and keeps the arguments
        // for the checks below.
        int MessageBox(QWidget*, const std::string& t, const std::string& c, int f) override {
            text = t, caption = c, flags = f;
            return 3;
        }
        std::optional<std::string> OpenFileName(QWidget*, const std::string&, const std::string&) override {
            return {};
        }
        std::optional<std::string> SaveFileName(QWidget*, const std::string&, const std::string&,
                                                const std::string&) override {
            return {};
        }
        std::optional<std::string> ChooseFolder(QWidget*, const std::string&, const std::string&) override {
            return {};
        }
    } answering;
    // The override is a pointer to a local object, so it has to be cleared before the test
    // returns. No assertion that could leave early stands between setting and clearing it.
    platform::ui::SetPromptsOverride(&answering);
    EXPECT_EQ(ShowMessageBox(nullptr, "Go on?", nullptr, 0x24), 3);
    platform::ui::SetPromptsOverride(nullptr);
    EXPECT_EQ(answering.text, "Go on?");
    // A null caption is replaced by the language file's text before the prompts see it.
    EXPECT_EQ(answering.caption, LoadLangString("caption"));
    EXPECT_EQ(answering.flags, 0x24);

    // Without an override the skinned box answers.
    QTimer::singleShot(0, [] {
        // This callback is queued before the box exists, because ShowMessageBox blocks until the
        // box ends. It runs in the box's own event loop, where the box is the active modal widget.
        QCoreApplication::processEvents();
        auto* box = dynamic_cast<QMTMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Message(), "Real box");
        box->EndDialog(2);
    });
    // The 2 given to EndDialog in the callback comes back as the return value.
    EXPECT_EQ(ShowMessageBox(nullptr, "Real box", nullptr, 0x01), 2);
}
