// Writes screenshots of the recovery's target-folder dialog (over a made-up
// home folder and two mounted drives, one removable) and of the result
// dialog, into the folder named by QV_SCREENSHOT_DIR (tools/screenshot).
#include <gtest/gtest.h>

#include <QDir>
#include <fstream>
#include <tuple>
#include <vector>

#include "app/ResourceManager.h"
#include "app/scan/RecoveryGraph.h"
#include "tests/support/TempDir.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/SelExportPathDlg.h"

namespace fs = std::filesystem;

namespace {

// Builds a throwaway directory tree that stands in for the user's home, sysfs and procfs, points
// the dialogs' sources at it, then shows each dialog in turn and grabs it to a PNG. One scan graph
// without targets serves all the dialogs and outlives them. The result dialog is pictured plain
// first, then with damaged files in two languages. A failed assertion in the saving helper returns
// only from that helper, so the test is marked failed but goes on to the next picture.
void Save(QWidget& window, const QString& name) {
    window.repaint();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR")).filePath(name))) << name.toStdString();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read straight afterwards.
void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

TEST(Screenshot, RecoveryTargetAndResultDialogs) {
    if (!qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) GTEST_SKIP() << "set QV_SCREENSHOT_DIR (tools/screenshot)";
    QDir().mkpath(qEnvironmentVariable("QV_SCREENSHOT_DIR"));
    qvtest::TempDir tmp;
    FolderTreeSources sources;
    sources.home = tmp.path() / "anna";
    std::string dirs;
    for (const char* name : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos"}) {
        fs::create_directories(sources.home / name);
        dirs += std::string("XDG_") + name + "_DIR=\"$HOME/" + name + "\"\n";
    }
    fs::create_directories(sources.home / "Documents" / "Invoices");
    sources.userDirsFile = tmp.path() / "user-dirs.dirs";
    WriteText(sources.userDirsFile, dirs);
    sources.devices.sysfs = tmp.path() / "sys";
    sources.devices.procfs = tmp.path() / "proc";
    const fs::path stick = sources.devices.sysfs / "devices" / "usb" / "sdb";
    WriteText(stick / "removable", "1");
    WriteText(stick / "sdb1" / "partition", "1");
    fs::create_directories(sources.devices.sysfs / "dev" / "block");
    // Ties the device number to the partition's directory: 8:17 in mountinfo leads through this
    // link to sdb1, whose parent directory holds the "removable" file with 1. No such link is made
    // for 8:2, the root volume.
    fs::create_directory_symlink(stick / "sdb1", sources.devices.sysfs / "dev" / "block" / "8:17");
    WriteText(sources.devices.procfs / "self" / "mountinfo",
              "23 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
              "24 23 8:17 / /media rw,nosuid - vfat /dev/sdb1 rw\n");
    // Fixed sizes keep the pictures independent of the disks of the machine that runs the test.
    sources.space = [](const std::string& path) {
        return std::optional<VolumeSpace>(path == "/" ? VolumeSpace{126000000000ull, 48300000000ull}
                                                      : VolumeSpace{15900000000ull, 9100000000ull});
    };

    RecoveryGraph graph{ScanDriverOptions{}};
    {
        SelExportPathDlg dialog(nullptr, &graph, sources);
        dialog.Initialise();
        dialog.show();
        // Selects Documents only if the tree has an item for it; otherwise the picture shows the
        // selection the dialog opened with.
        if (QTreeWidgetItem* docs = dialog.Tree()->FindItem((sources.home / "Documents").string()))
            dialog.Tree()->setCurrentItem(docs);
        Save(dialog, "recovery-target-folder.png");
    }
    // Stays installed until the test ends, so a request to open a folder is recorded and no file
    // manager starts.
    rectest::RecordingShell shell;
    {
        ExportResult result(nullptr, &graph);
        result.SetTarget("/media/Recovered data 12-14-2026 at 09_15_02");
        result.Initialise();
        result.show();
        Save(result, "recovery-result.png");
    }
    // After a failing disk: several files came back with unreadable sectors.
    const std::vector<ExportResult::DamagedFile> damaged = {
        {"IMG_2041.JPG", 1, 0},         {"IMG_2042.JPG", 8, 0},          {"Holiday 2025.mp4", 13, 0},
        {"Tax return 2025.pdf", 2, 0},  {"Thesis draft (final).docx", 1, 0}, {"Budget.xlsx", 3, 0},
        {"IMG_2107.JPG", 1, 0},         {"Wedding speech.odt", 0, 1536}, {"Scan 0001.tif", 24, 0},
        {"Voice memo 14.m4a", 1, 0},
    };
    for (const auto& [index, file, shot] : {std::tuple{0, "English.dat", "recovery-result-damaged-en.png"},
                                            std::tuple{2, "Deutsch.dat", "recovery-result-damaged-de.png"}}) {
        // The language belongs to a shared instance, so it is switched before the dialog is built
        // and fills in its texts.
        ResourceManager::GetInstance()->SetLanguage(index, file);
        ExportResult result(nullptr, &graph);
        result.SetTarget("/media/Recovered data 12-14-2026 at 09_15_02");
        result.SetDamagedFiles(damaged);
        result.SetWrittenFiles(300);
        result.Initialise();
        result.show();
        Save(result, shot);
    }
    // Puts English back for tests that run later in the same process; a failed save above does not
    // skip this.
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
}

}  // namespace
