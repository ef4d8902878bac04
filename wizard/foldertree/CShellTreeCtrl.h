// The folder tree of the target choice: the home folder and the user's
// folders, then a "Computer" branch with the mounted file systems (each with
// its free space), every branch read when first opened. The owner learns
// each new selection through a callback with the selected folder's path
// (empty for the "Computer" heading, which is no folder).
#pragma once

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <string>

#include "app/enum/SizeTexts.h"
#include "platform/os/BlockDeviceRoots.h"

// Where the tree finds its places; tests point it at made-up ones.
struct FolderTreeSources {
    std::filesystem::path home;
    std::filesystem::path userDirsFile;    // user-dirs.dirs
    platform::BlockDeviceRoots devices;    // procfs for mountinfo, sysfs for removable media
    VolumeSpaceQuery space = QueryVolumeSpace;
};
// The user's home, ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs and the process's device roots.
FolderTreeSources DefaultFolderTreeSources();

class CShellTreeCtrl : public QTreeWidget {
public:
    using SelectionCallback = void (*)(void* owner, const std::string& path);
    // Item data roles: the folder path, and whether its children were read.
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kReadRole = Qt::UserRole + 1;
    // Free-space texts start at least this far from the caption's left.
    static constexpr int kCaptionWidth = 160;

    explicit CShellTreeCtrl(QWidget* parent = nullptr, FolderTreeSources sources = DefaultFolderTreeSources());

    void SetSelectionCallback(SelectionCallback callback, void* owner);
    // Rebuilds the tree: folders only, or files too.
    void Populate(bool foldersOnly);
    // Opens the "Computer" branch.
    void ExpandComputer();

    static std::string ItemPath(const QTreeWidgetItem* item);
    QTreeWidgetItem* ComputerItem() const { return computer_; }
    // The item showing `path` among those read so far; null when none does.
    QTreeWidgetItem* FindItem(const std::string& path) const;

private:
    QTreeWidgetItem* AddFolderItem(QTreeWidgetItem* parent, const std::string& caption, const std::string& path,
                                   const QIcon& icon);
    // Caption (cut in the middle where it is wider than the column), spaces
    // up to kCaptionWidth and the free-space text.
    QString MountCaption(const std::string& caption, const std::string& path) const;
    void OnItemExpanding(QTreeWidgetItem* item);
    void FillChildren(QTreeWidgetItem* item);
    void OnSelChanged(QTreeWidgetItem* current);

    FolderTreeSources sources_;
    SelectionCallback selectionCallback_ = nullptr;
    void* callbackOwner_ = nullptr;
    bool foldersOnly_ = true;
    QTreeWidgetItem* computer_ = nullptr;
};
