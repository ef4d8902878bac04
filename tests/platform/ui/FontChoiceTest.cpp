// The face chosen for a language's characters: Japanese text gets a face
// that holds Japanese, and one whose Latin letters keep their own widths
// wherever such a face is installed (the title "Quarvelton" and file names
// are not set in a typewriter face).
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QList>
#include <QStringList>

#include "platform/ui/FontChoice.h"

namespace {

using platform::ui::FaceCovering;
using platform::ui::HasMonospacedLatin;

TEST(FontChoice, JapaneseGetsAFaceWithProportionalLatinWhereOneIsInstalled) {
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    bool proportionalInstalled = false, monospacedInstalled = false;
    for (const QString& family : japanese) {
        if (family.startsWith('@') || !QFontDatabase::isSmoothlyScalable(family)) continue;
        (HasMonospacedLatin(family.toStdString()) ? monospacedInstalled : proportionalInstalled) = true;
    }
    if (!proportionalInstalled && !monospacedInstalled) GTEST_SKIP() << "no installed face holds Japanese";
    const std::string chosen = FaceCovering("No Such Face Anywhere", QFontDatabase::Japanese);
    EXPECT_TRUE(QFontDatabase::writingSystems(QString::fromStdString(chosen)).contains(QFontDatabase::Japanese))
        << chosen;
    EXPECT_EQ(HasMonospacedLatin(chosen), !proportionalInstalled) << chosen;
}

TEST(FontChoice, AFaceThatCoversTheSystemIsKeptAndMonospacedLatinIsToldApart) {
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (QFontDatabase::writingSystems(fixed).contains(QFontDatabase::Latin)) {
        EXPECT_EQ(FaceCovering(fixed.toStdString(), QFontDatabase::Latin), fixed.toStdString());
    }
    EXPECT_TRUE(HasMonospacedLatin(fixed.toStdString())) << fixed.toStdString();
    EXPECT_FALSE(HasMonospacedLatin(general.toStdString())) << general.toStdString();
}

}  // namespace
