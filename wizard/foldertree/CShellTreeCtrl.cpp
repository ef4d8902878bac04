/*
 * Shows folders as a tree that is read from disk branch by branch. Populate lays down the user
 * folders and the mounted places without their children; opening one leads to OnItemExpanding,
 * which has FillChildren read it once. Each row carries its state in two data roles, the path and
 * whether its children were read. A new selection goes to the owner's callback as text. FindItem
 * sees only rows made so far, so a deeper folder is found only after its parents were opened.
 */
#include "wizard/foldertree/CShellTreeCtrl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <cstdlib>

#include "app/ResourceManager.h"
#include "storage/collection/MountTable.h"
#include "wizard/foldertree/FolderPlaces.h"

namespace fs = std::filesystem;

namespace {

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

// Waits with the busy cursor for the length of a scope.
struct BusyCursor {
    // Qt stacks override cursors, so each one set needs one restore; the destructor gives it on
    // early returns too.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

FolderTreeSources DefaultFolderTreeSources() {
    FolderTreeSources s;
    const char* home = std::getenv("HOME");
    s.home = home != nullptr ? home : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only as an absolute path: unset, empty or relative, it gives way to
    // .config below home.
    s.userDirsFile = (config != nullptr && config[0] == '/' ? fs::path(config) : s.home / ".config") / "user-dirs.dirs";
    s.devices = platform::GetBlockDeviceRoots();
    return s;
}

CShellTreeCtrl::CShellTreeCtrl(QWidget* parent, FolderTreeSources sources)
    : QTreeWidget(parent), sources_(std::move(sources)) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // Qt emits this for setExpanded as well as for a click, so branches opened by code are read
    // the same way.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnItemExpanding(item); });
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelChanged(current); });
}

// Only the pointers are kept, so the owner must outlive the tree's selection changes or take the
// callback back with null first.
void CShellTreeCtrl::SetSelectionCallback(SelectionCallback callback, void* owner) {
    selectionCallback_ = callback;
    callbackOwner_ = owner;
}

// Empty for a null item and for a row that stores no path, such as the computer heading.
std::string CShellTreeCtrl::ItemPath(const QTreeWidgetItem* item) {
    return item == nullptr ? std::string() : item->data(0, kPathRole).toString().toStdString();
}

// A null parent makes a top-level row. The tree owns the item either way.
QTreeWidgetItem* CShellTreeCtrl::AddFolderItem(QTreeWidgetItem* parent, const std::string& caption,
                                               const std::string& path, const QIcon& icon) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(caption));
    item->setIcon(0, icon);
    item->setData(0, kPathRole, QString::fromStdString(path));
    item->setData(0, kReadRole, false);
    // Whether there is anything inside is found out when the branch opens.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

QString CShellTreeCtrl::MountCaption(const std::string& caption, const std::string& path) const {
    const QFontMetrics metrics(font());
    // A caption too long for its column is cut in the middle (the whole of it
    // is the item's tip), so the free space always starts in its own column.
    QString text = metrics.elidedText(QString::fromStdString(caption), Qt::ElideMiddle,
                                      kCaptionWidth - metrics.horizontalAdvance(QLatin1Char(' ')));
    int width = 0;
    // The width is measured before each space is added, so at least one space follows even a
    // caption that fills the column. With 4-pixel spaces a caption of 150 measures 150, 154, 158
    // and 162, and the free space starts at 166.
    do {
        width = metrics.horizontalAdvance(text);
        text += QLatin1Char(' ');
    } while (width < kCaptionWidth);
    std::string freeText;
    float used = 0;
    // Only a result of 0 brings a text; otherwise the row keeps its padded caption alone.
    if (FormatDriveFreeSpace(path, &freeText, &used, sources_.space) == 0) text += QString::fromStdString(freeText);
    return text;
}

void CShellTreeCtrl::Populate(bool foldersOnly) {
    // Deletes every item, the one computer_ points at included, which is why the pointer is reset
    // before anything is added.
    clear();
    foldersOnly_ = foldersOnly;
    computer_ = nullptr;
    const QIcon folderIcon = ThemeIcon("folder", QStyle::SP_DirIcon);
    bool first = true;
    for (const foldertree::Place& place : foldertree::UserFolders(sources_.home, sources_.userDirsFile)) {
        AddFolderItem(nullptr, place.caption, place.path,
                      first ? ThemeIcon("user-home", QStyle::SP_DirHomeIcon) : folderIcon);
        first = false;
    }
    std::string heading = LoadLangString("FolderTreeComputer");
    if (heading.empty()) heading = "Computer";
    computer_ = new QTreeWidgetItem(this);
    computer_->setText(0, QString::fromStdString(heading));
    computer_->setIcon(0, ThemeIcon("computer", QStyle::SP_ComputerIcon));
    // The heading stores no path and counts as read, since its children are the mounts added below
    // and not the contents of a folder.
    computer_->setData(0, kReadRole, true);
    const MountTable mounts = MountTable::Read(sources_.devices.procfs);
    for (const foldertree::Place& place : foldertree::MountedFolders(mounts, sources_.devices)) {
        QTreeWidgetItem* item = AddFolderItem(
            computer_, place.caption, place.path,
            place.removable ? ThemeIcon("drive-removable-media", QStyle::SP_DriveFDIcon)
                            : ThemeIcon("drive-harddisk", QStyle::SP_DriveHDIcon));
        // The padded text replaces the plain caption, whose full form stays in the tip.
        item->setText(0, MountCaption(place.caption, place.path));
        item->setToolTip(0, QString::fromStdString(place.caption));
    }
    // The user folders stay closed: they repeat below home, and the drives
    // below them should be in sight when the dialog opens.
}

void CShellTreeCtrl::ExpandComputer() {
    if (computer_ != nullptr) computer_->setExpanded(true);
}

void CShellTreeCtrl::OnItemExpanding(QTreeWidgetItem* item) {
    if (item == nullptr || item == computer_) return;
    const BusyCursor busy;
    const std::string path = ItemPath(item);
    // Reads one child only; hidden folders do not count, as they are not
    // what the user looks for, although the filled branch lists them.
    if (!foldertree::HasChildFolder(path) &&
        (foldersOnly_ || foldertree::ChildNames(path, false, false, 1).empty())) {
        // Nothing worth showing: the mark goes, and a branch without rows closes again. One filled
        // earlier keeps its rows even if the folder has emptied since. kReadRole is left alone, so
        // an unread branch can still be filled at a later opening.
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        if (item->childCount() == 0) item->setExpanded(false);
        return;
    }
    // Closing and reopening a branch does not read it again; only Populate starts afresh.
    if (!item->data(0, kReadRole).toBool()) FillChildren(item);
}

void CShellTreeCtrl::FillChildren(QTreeWidgetItem* item) {
    item->setData(0, kReadRole, true);
    const std::string path = ItemPath(item);
    // The root already ends in a slash: "/" and "home" must give "/home", because FindItem
    // compares paths as text and "//home" would not match.
    const std::string prefix = path.back() == '/' ? path : path + "/";
    const QIcon folderIcon = ThemeIcon("folder", QStyle::SP_DirIcon);
    const QIcon fileIcon = ThemeIcon("text-x-generic", QStyle::SP_FileIcon);
    for (const std::string& name : foldertree::ChildNames(path, foldersOnly_, true)) {
        const std::string child = prefix + name;
        if (foldertree::IsTrashPath(child)) continue;
        // Links to folders land here too, as IsFolder follows them.
        if (foldertree::IsFolder(child)) {
            AddFolderItem(item, name, child, folderIcon);
        } else {
            auto* file = new QTreeWidgetItem(item);
            file->setText(0, QString::fromStdString(name));
            file->setIcon(0, fileIcon);
            file->setData(0, kPathRole, QString::fromStdString(child));
            file->setData(0, kReadRole, true);
        }
    }
    // From here the mark follows the rows really added, so a folder that held nothing but trash
    // loses it.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// The text must match exactly, a trailing slash included. A folder can have two rows, one below
// home and one of its own; the first in tree order is returned. The iterator wants a non-const
// tree, hence the cast, though nothing is changed.
QTreeWidgetItem* CShellTreeCtrl::FindItem(const std::string& path) const {
    const QString wanted = QString::fromStdString(path);
    for (QTreeWidgetItemIterator it(const_cast<CShellTreeCtrl*>(this)); *it != nullptr; ++it)
        if ((*it)->data(0, kPathRole).toString() == wanted) return *it;
    return nullptr;
}

void CShellTreeCtrl::OnSelChanged(QTreeWidgetItem* current) {
    // Qt reports a null current item when the selection's row goes away, as on clearing the tree.
    if (current == nullptr || selectionCallback_ == nullptr || callbackOwner_ == nullptr) return;
    // A heading without a folder reports its text, which no target check accepts.
    std::string path = ItemPath(current);
    if (path.empty()) path = current->text(0).toStdString();
    selectionCallback_(callbackOwner_, path);
}
