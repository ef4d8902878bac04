// The browser tooltip: where it opens near the screen's edges, long texts
// wrapped to stay on the screen in every language, and follow mode showing
// its text once per stay of the mouse over the owner.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QFontInfo>
#include <QWidget>
#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "browser/cache/FileDamageMark.h"
#include "browser/control/RightViewSkin.h"
#include "browser/views/CFileSelToolTip.h"
#include "browser/views/TipTextLayout.h"

using FileSelCtrl::CFileSelToolTip;

TEST(BrowserToolTip, OpensBelowRightOfTheCursorUnlessAnEdgeIsInTheWay) {
    const QRect screen(0, 0, 1000, 800);
    const QSize tip(100, 20);
    struct Case {
        const char* what;
        QPoint cursor;
        QPoint at;
    } cases[] = {
        {"room everywhere", {100, 100}, {108, 116}},
        {"right edge", {950, 100}, {858, 116}},
        {"bottom edge: bottom one pixel above the cursor", {100, 770}, {108, 749}},
        {"bottom-right corner: above and left", {950, 770}, {850, 749}},
        {"exactly fitting on the right", {892, 100}, {900, 116}},
    };
    for (const Case& c : cases) EXPECT_EQ(CFileSelToolTip::Place(c.cursor, tip, screen), c.at) << c.what;
    // The bottom-edge case leaves the tip's bottom row one pixel above the cursor.
    const QPoint above = CFileSelToolTip::Place({100, 770}, tip, screen);
    EXPECT_EQ(above.y() + tip.height(), 770 - 1);
}

// A list row's tip, its name and the words of its marks, in each language:
// laid out as the tip lays it out for a 1280-pixel screen, it lies wholly on
// the screen wherever the cursor is, and no line starts with a mark that
// belongs to the word before it (French sets a space before ";" and ":").
TEST(BrowserToolTip, ALongTipWrapsAndStaysOnTheScreenInEveryLanguage) {
    const QRect screen(0, 0, 1280, 1024);
    // The list's font, bold as the preview gives it; the wide face a system
    // without the skin's one falls back to; and both a quarter larger, as on
    // a desktop scaled to 125 %.
    QFont list = FileSelCtrl::MakeListFont();
    list.setBold(true);
    QFont fallback("DejaVu Sans");
    fallback.setPixelSize(QFontInfo(list).pixelSize());
    fallback.setBold(true);
    std::vector<QFont> fonts{list, fallback};
    for (QFont larger : {list, fallback}) {
        larger.setPixelSize(QFontInfo(larger).pixelSize() * 5 / 4);
        fonts.push_back(larger);
    }
    FileSelCtrl::FileDamageMark guessed, deleted, damaged, broken;
    guessed.notChecked = true;
    deleted.notChecked = deleted.recordsOnly = true;
    damaged.unreadableSectors = 8;
    damaged.recordsDamaged = damaged.clustersInDoubt = true;
    broken.contentBroken = true;
    broken.content = {ContentVerdict::kBroken, "JPEG", 1389688};
    const std::pair<int, const char*> languages[] = {{0, "English.dat"}, {1, "Japanese.dat"},
                                                     {2, "Deutsch.dat"}, {3, "French.dat"},
                                                     {4, "Spanish.dat"}, {5, "Portuguesa(Br).dat"}};
    const QPoint cursors[] = {{0, 0}, {640, 500}, {1279, 1023}, {1200, 100}};
    for (const auto& [index, language] : languages) {
        ResourceManager::GetInstance()->SetLanguage(index, language);
        for (const FileSelCtrl::FileDamageMark& mark : {guessed, deleted, damaged, broken}) {
            const QString text =
                "IMG_20261216_132632_holiday.jpg\n" + QString::fromStdString(FileSelCtrl::DamageMarkText(mark));
            for (const QFont& font : fonts) {
                const std::string face = QFontInfo(font).family().toStdString() + " " +
                                         std::to_string(QFontInfo(font).pixelSize()) + " px";
                for (const QPoint cursor : cursors) {
                    const QRect frame = CFileSelToolTip::Frame(text, font, cursor, screen);
                    EXPECT_TRUE(screen.contains(frame))
                        << language << ", " << face << ", cursor at " << cursor.x() << "," << cursor.y()
                        << ": from x " << frame.x() << ", " << frame.width() << " wide\n"
                        << text.toStdString();
                }
                const FileSelCtrl::TipTextLayout layout(text, font, CFileSelToolTip::WrapWidth(screen.width()));
                for (const QString& line : layout.Lines()) {
                    const QString words = line.trimmed();
                    EXPECT_FALSE(words.startsWith(';') || words.startsWith(':'))
                        << language << ", " << face << ": " << line.toStdString();
                }
            }
        }
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

// A tip too wide for the room left of the cursor starts at the screen's left
// edge, never before it; one too tall for the room above starts at its top.
TEST(BrowserToolTip, ATipTooLargeForTheRoomBesideTheCursorStartsOnTheScreen) {
    const QRect screen(0, 0, 1280, 1024);
    EXPECT_EQ(CFileSelToolTip::Place({1200, 100}, {1250, 40}, screen), QPoint(0, 116));
    EXPECT_EQ(CFileSelToolTip::Place({1200, 1000}, {100, 1020}, screen), QPoint(1100, 0));
    // On a screen right of the first, its own edges count.
    const QRect second(1280, 0, 1920, 1080);
    EXPECT_EQ(CFileSelToolTip::Place({1300, 100}, {1000, 40}, second), QPoint(1308, 116));
}

TEST(BrowserToolTip, FollowModeShowsOncePerStayAndAClickHidesItUntilTheMouseReturns) {
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    CFileSelToolTip tip;
    ASSERT_TRUE(tip.Create(&owner, CFileSelToolTip::kFollowMode, "Details"));

    auto move = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, owner.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&owner, &e);
    };
    move({10, 10});
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.Text(), "Details");

    QTest::mouseClick(&owner, Qt::LeftButton, {}, {20, 20});
    EXPECT_FALSE(tip.isVisible());
    move({30, 30});
    EXPECT_FALSE(tip.isVisible()) << "not again during the same stay";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&owner, &leave);
    move({40, 40});
    EXPECT_TRUE(tip.isVisible()) << "shown again after the mouse came back";
}

TEST(BrowserToolTip, HoverModeAsksTheOwnerBeforeHidingOutsideTheRectangle) {
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    bool keep = true;
    int asked = 0;
    CFileSelToolTip tip;
    ASSERT_TRUE(tip.Create(&owner, CFileSelToolTip::kHoverMode, {}, [&](int code, QPoint) {
        if (code == CFileSelToolTip::kLeftToolRect) ++asked;
        return keep;
    }));
    tip.ShowAt("row", QRect(0, 0, 50, 20), owner.mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(tip.isVisible());
    auto move = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, owner.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&owner, &e);
    };
    move({10, 10});
    EXPECT_EQ(asked, 0) << "inside the rectangle nothing is asked";
    move({100, 50});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(tip.isVisible()) << "the owner kept it";
    keep = false;
    move({120, 50});
    EXPECT_FALSE(tip.isVisible());
}

TEST(BrowserToolTip, ANewTipGrowsOutOfItsCentreAndANewTextChangesAShownTipInPlace) {
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    CFileSelToolTip tip;
    ASSERT_TRUE(tip.Create(&owner, CFileSelToolTip::kHoverMode, QString()));
    tip.ShowAt("Large icons", QRect(0, 0, 50, 20), QPoint(100, 100));
    ASSERT_TRUE(tip.isVisible());
    const QRect target = tip.TargetRect();
    EXPECT_EQ(target.topLeft(), QPoint(108, 116));
    EXPECT_LT(tip.geometry().width(), target.width()) << "still sliding in";
    QTRY_COMPARE_WITH_TIMEOUT(tip.geometry(), target, 2000);

    tip.ShowAt("Details and more", QRect(0, 0, 50, 20), QPoint(100, 100));
    EXPECT_EQ(tip.geometry(), tip.TargetRect()) << "no second slide while shown";
    EXPECT_GT(tip.geometry().width(), target.width());
    tip.Hide();
    EXPECT_FALSE(tip.isVisible());
}
