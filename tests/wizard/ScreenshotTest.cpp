// Writes screenshots of the file-type page and the location page, each under
// the step bar, into the folder named by QV_SCREENSHOT_DIR (tools/screenshot
// runs this under Xvfb). The location page shows a made-up machine of three
// volumes and one lost partition.
#include <gtest/gtest.h>

#include <QDir>
#include <tuple>

#include "app/ResourceManager.h"
#include "app/scan/RecoveryGraph.h"
#include "app/skin/UiCheckBtnWithoutWnd.h"
#include "platform/ui/PumpingWait.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/pages/SelDataLostPartitionWnd.h"
#include "wizard/pages/SelFileTypeWnd.h"
#include "wizard/pages/Tip3StepWnd.h"
#include "wizard/pages/WizardShared.h"

namespace {

using namespace UiCtrl;
using platform::ui::WS_VISIBLE;

void Save(QWidget& window, const QString& name) {
    window.repaint();
    wiztest::Deliver();
    const QImage shot = window.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath(name))) << name.toStdString();
}

TEST(Screenshot, FileTypeAndLocationPages) {
    if (!qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) GTEST_SKIP() << "set QV_SCREENSHOT_DIR (tools/screenshot)";
    QDir().mkpath(qEnvironmentVariable("QV_SCREENSHOT_DIR"));
    // The refresh below takes the chosen volume away: its note is answered here.
    wiztest::RecordingPrompts prompts;
    wiztest::FakeSource source;
    source.partitions = {wiztest::Volume("System", "/", FsType::kExt3), wiztest::Volume("Data", "/media/data", FsType::kNtfs),
                         wiztest::Volume("Stick", "/media/stick", FsType::kFat32, true)};
    source.sizes = {{LoadLangString("LostDesc") + "-1", "24.41 GB"}};
    source.lost = {wiztest::Volume(LoadLangString("LostDesc") + "-1", "", FsType::kFat12)};
    source.mounted = {{"/", {"38.12 GB free of 117.35 GB", 67.5f}},
                      {"/media/data", {"402.77 GB free of 931.51 GB", 56.8f}},
                      {"/media/stick", {"3.05 GB free of 14.91 GB", 79.5f}}};

    RecoveryGraph graph{ScanDriverOptions{}};
    wiztest::CommandRecorder dialog;
    dialog.resize(900, 600);
    dialog.setAutoFillBackground(true);
    dialog.setPalette(QPalette(Qt::white));
    Tip3StepWnd bar;
    SelFileTypeWnd types(&graph);
    SelDataLostPartitionWnd location(&graph);
    bar.Create(&dialog, 2, 0, 901, 70, WS_VISIBLE);
    types.Create(&dialog, 2, 70, 898, 598, WS_VISIBLE);
    location.Create(&dialog, 2, 70, 898, 598, 0);
    dialog.show();
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !location.IsPolling(); }, 10000));

    // Photos and videos chosen.
    types.CheckItem(101)->SetChecked(true);
    types.OnCommand(101, 0);
    types.CheckItem(104)->SetChecked(true);
    types.OnCommand(104, 0);
    Save(dialog, "wizard-file-types.png");
    // The same page in German and Japanese: step names and tile notes laid
    // out by their measured widths.
    for (const auto& [index, file, shot] : {std::tuple{2, "Deutsch.dat", "wizard-file-types-german.png"},
                                            std::tuple{1, "Japanese.dat", "wizard-file-types-japanese.png"}}) {
        ResourceManager::GetInstance()->SetLanguage(index, file);
        bar.OnLanguageChanged();
        types.OnLanguageChanged();
        Save(dialog, shot);
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    bar.OnLanguageChanged();
    types.OnLanguageChanged();

    bar.StepForward();
    bar.StepForward();
    types.hide();
    location.show();
    location.ResetSelection();
    Save(dialog, "wizard-location.png");

    // A machine whose volumes are not mounted: the drives group is empty and
    // the other one takes its room.
    source.partitions.clear();
    for (int i = 0; i < 5; ++i)
        source.partitions.push_back(wiztest::Volume("", "", i % 2 == 0 ? FsType::kExFat : FsType::kNtfs));
    source.mounted.clear();
    location.OnCommand(kCmdRefresh, 0);
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !location.IsPolling(); }, 10000));
    location.ResetSelection();
    Save(dialog, "wizard-location-unmounted.png");
}

}  // namespace
