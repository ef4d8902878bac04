// The folder tree of the target choice over made-up places: which mounts are
// offered and how they are captioned, the user's folders, branches read only
// when opened, folders told by stat (a pipe is never opened), and the path the
// selection reports.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <sys/stat.h>

#include <fstream>

#include "storage/collection/MountTable.h"
#include "tests/support/TempDir.h"
#include "app/ResourceManager.h"
#include "wizard/foldertree/CShellTreeCtrl.h"
#include "wizard/foldertree/FolderPlaces.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// Escapes a path for a mountinfo line.
std::string Escaped(const fs::path& p) {
    std::string out;
    for (char c : p.string()) out += c == ' ' ? std::string("\\040") : std::string(1, c);
    return out;
}

struct Machine {
    qvtest::TempDir tmp;
    FolderTreeSources sources;
    fs::path Mount(const std::string& name) {
        const fs::path p = tmp.path() / "mnt" / name;
        fs::create_directories(p);
        return p;
    }
    Machine() {
        sources.home = tmp.path() / "home";
        fs::create_directories(sources.home);
        sources.userDirsFile = tmp.path() / "user-dirs.dirs";
        sources.devices.sysfs = tmp.path() / "sys";
        sources.devices.procfs = tmp.path() / "proc";
        sources.space = [](const std::string&) {
            return std::optional<VolumeSpace>(VolumeSpace{8ull << 30, 2ull << 30});
        };
    }
    // Disk 8:16 is removable, its partition 8:17 lies on it.
    void RemovableDisk() {
        const fs::path disk = sources.devices.sysfs / "devices" / "usb" / "block" / "sdb";
        WriteText(disk / "removable", "1");
        WriteText(disk / "dev", "8:16");
        WriteText(disk / "sdb1" / "partition", "1");
        WriteText(disk / "sdb1" / "dev", "8:17");
        fs::create_directories(sources.devices.sysfs / "dev" / "block");
        fs::create_directory_symlink(disk / "sdb1", sources.devices.sysfs / "dev" / "block" / "8:17");
        const fs::path fixed = sources.devices.sysfs / "devices" / "sata" / "block" / "sda";
        WriteText(fixed / "removable", "0");
        WriteText(fixed / "sda2" / "partition", "2");
        fs::create_directory_symlink(fixed / "sda2", sources.devices.sysfs / "dev" / "block" / "8:2");
    }
    void MountInfo(const std::string& text) { WriteText(sources.devices.procfs / "self" / "mountinfo", text); }
};

TEST(FolderPlaces, OffersMountsThatCanTakeFilesCaptionedByPathOrAsRemovable) {
    Machine m;
    m.RemovableDisk();
    const fs::path data = m.Mount("data");
    const fs::path stick = m.Mount("USB STICK");
    const fs::path cd = m.Mount("cdrom");
    const fs::path trash = m.Mount(".Trash-1000");
    const fs::path ro = m.Mount("readonly");
    const fs::path shm = m.Mount("shm");
    const fs::path twice = m.Mount("twice");
    const std::string lines =
        "21 1 0:20 / /proc rw - proc proc rw\n"
        "22 1 0:21 / /sys rw - sysfs sysfs rw\n"
        "23 1 8:2 / " + Escaped(data) + " rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "24 1 8:17 / " + Escaped(stick) + " rw,nosuid - vfat /dev/sdb1 rw\n"
        "25 1 11:0 / " + Escaped(cd) + " ro - iso9660 /dev/sr0 ro\n"
        "26 1 8:2 /t " + Escaped(trash) + " rw - ext4 /dev/sda2 rw\n"
        "27 1 8:3 / " + Escaped(ro) + " ro,relatime - ext4 /dev/sda3 ro\n"
        "28 1 0:30 / " + Escaped(shm) + " rw - tmpfs tmpfs rw\n"
        "29 1 8:4 / " + Escaped(twice) + " rw - tmpfs tmpfs rw\n"
        "30 29 8:5 / " + Escaped(twice) + " rw - ext4 /dev/sda5 rw\n"
        "31 1 8:6 / " + Escaped(m.tmp.path() / "gone") + " rw - ext4 /dev/sda6 rw\n";
    const auto places = foldertree::MountedFolders(MountTable::Parse(lines), m.sources.devices);
    std::vector<std::string> captions;
    for (const auto& p : places) captions.push_back(p.caption);
    // The later ext4 mount covers the tmpfs at "twice"; a missing folder is no place.
    EXPECT_EQ(captions, (std::vector<std::string>{data.string(), "Removable (" + stick.string() + ")", twice.string()}));
    ASSERT_EQ(places.size(), 3u);
    EXPECT_TRUE(places[1].removable);
    EXPECT_FALSE(places[0].removable);
    EXPECT_EQ(places[1].path, stick.string());
}

TEST(FolderPlaces, HomeComesFirstThenTheUserFoldersThatExist) {
    Machine m;
    fs::create_directories(m.sources.home / "Documents");
    fs::create_directories(m.sources.home / "Bilder");
    WriteText(m.sources.userDirsFile,
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
              "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
              "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
              "XDG_VIDEOS_DIR=\"relative\"\n");
    const auto places = foldertree::UserFolders(m.sources.home, m.sources.userDirsFile);
    std::vector<std::string> paths;
    for (const auto& p : places) paths.push_back(p.path);
    EXPECT_EQ(paths, (std::vector<std::string>{m.sources.home.string(), (m.sources.home / "Documents").string(),
                                               (m.sources.home / "Bilder").string()}));
    EXPECT_EQ(places[2].caption, "Bilder");
}

void SelectionRecorder(void* owner, const std::string& path) {
    static_cast<std::vector<std::string>*>(owner)->push_back(path);
}

TEST(FolderTree, BranchesAreReadWhenOpenedAndFoldersAreToldByStat) {
    Machine m;
    const fs::path home = m.sources.home;
    fs::create_directories(home / "a" / "deep");
    fs::create_directories(home / "B");
    fs::create_directories(home / ".hidden" / "inner");
    fs::create_directories(home / "empty");
    fs::create_directories(home / "onlyhidden" / ".secret");
    WriteText(home / "notes.txt", "n");
    fs::create_directory_symlink(home / "a", home / "link-to-a");
    ASSERT_EQ(::mkfifo((home / "pipe.dat").c_str(), 0600), 0);  // opening it would block
    const fs::path data = m.Mount("data");
    m.MountInfo("23 1 8:2 / " + Escaped(data) + " rw - ext4 /dev/sda2 rw\n");

    CShellTreeCtrl tree(nullptr, m.sources);
    std::vector<std::string> selected;
    tree.SetSelectionCallback(&SelectionRecorder, &selected);
    tree.Populate(true);
    tree.ExpandComputer();
    QTreeWidgetItem* homeItem = tree.topLevelItem(0);
    ASSERT_NE(homeItem, nullptr);
    EXPECT_EQ(CShellTreeCtrl::ItemPath(homeItem), home.string());
    // Home's children, once it is opened: folders only, hidden ones too,
    // sorted without regard to case; links to folders are folders.
    EXPECT_EQ(homeItem->childCount(), 0);
    homeItem->setExpanded(true);
    std::vector<std::string> names;
    for (int i = 0; i < homeItem->childCount(); ++i) names.push_back(homeItem->child(i)->text(0).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "B", "empty", "link-to-a", "onlyhidden"}));

    // Not read before it is opened.
    QTreeWidgetItem* a = tree.FindItem((home / "a").string());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->childCount(), 0);
    a->setExpanded(true);
    ASSERT_EQ(a->childCount(), 1);
    EXPECT_EQ(CShellTreeCtrl::ItemPath(a->child(0)), (home / "a" / "deep").string());

    // Opening a branch without visible subfolders removes its expand button.
    for (const char* name : {"empty", "onlyhidden"}) {
        QTreeWidgetItem* item = tree.FindItem((home / name).string());
        ASSERT_NE(item, nullptr);
        item->setExpanded(true);
        EXPECT_EQ(item->childCount(), 0) << name;
        EXPECT_EQ(item->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless) << name;
    }

    // The mounts under the heading, with the free-space text after the caption.
    QTreeWidgetItem* computer = tree.ComputerItem();
    ASSERT_NE(computer, nullptr);
    ASSERT_EQ(computer->childCount(), 1);
    const std::string caption = computer->child(0)->text(0).toStdString();
    EXPECT_EQ(computer->child(0)->toolTip(0).toStdString(), data.string());
    EXPECT_NE(caption.find("2.00 GB"), std::string::npos) << caption;

    // Selections report paths; the heading reports its text, which is no path.
    tree.setCurrentItem(a);
    tree.setCurrentItem(computer);
    ASSERT_GE(selected.size(), 2u);
    EXPECT_EQ(selected[selected.size() - 2], (home / "a").string());
    EXPECT_NE(selected.back().front(), '/');

    // With files: the plain file and the pipe appear as files, without opening either.
    CShellTreeCtrl withFiles(nullptr, m.sources);
    withFiles.Populate(false);
    names.clear();
    QTreeWidgetItem* h = withFiles.topLevelItem(0);
    h->setExpanded(true);
    for (int i = 0; i < h->childCount(); ++i) names.push_back(h->child(i)->text(0).toStdString());
    EXPECT_NE(std::find(names.begin(), names.end(), "notes.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "pipe.dat"), names.end());
}

// The free space of every mount starts in its own column, however long the
// mount's path: a long one is cut in the middle (whole in the item's tip).
TEST(FolderTree, FreeSpaceStartsInItsColumnWhateverTheMountPath) {
    Machine m;
    const fs::path shortPath = m.Mount("d");
    const fs::path longPath = m.Mount("a folder with a very long name that goes on and on/and a subfolder too");
    m.MountInfo("23 1 8:2 / " + Escaped(shortPath) + " rw - ext4 /dev/sda2 rw\n" + "24 1 8:3 / " +
                Escaped(longPath) + " rw - ext4 /dev/sda3 rw\n");
    CShellTreeCtrl tree(nullptr, m.sources);
    tree.Populate(true);
    QTreeWidgetItem* computer = tree.ComputerItem();
    ASSERT_NE(computer, nullptr);
    ASSERT_EQ(computer->childCount(), 2);
    const QFontMetrics metrics(tree.font());
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));
    for (int i = 0; i < computer->childCount(); ++i) {
        const QString text = computer->child(i)->text(0);
        SCOPED_TRACE(text.toStdString());
        const qsizetype free = text.indexOf(QStringLiteral("2.00 GB"));
        ASSERT_GT(free, 0);
        // Where the free-space text starts, from the caption's start.
        QString before = text.left(free);
        const int start = metrics.horizontalAdvance(before);
        EXPECT_GE(start, CShellTreeCtrl::kCaptionWidth);
        EXPECT_LE(start, CShellTreeCtrl::kCaptionWidth + 2 * space);
        const std::string tip = computer->child(i)->toolTip(0).toStdString();
        EXPECT_TRUE(tip == shortPath.string() || tip == longPath.string()) << tip;
    }
}

}  // namespace
