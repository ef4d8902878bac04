// What the file views ask of the window that hosts them (the right view):
// the preview pane, the preview dispatch, the select-all controls, the
// single-file recovery of the context menu and the list font. Every call is
// made on the user-interface thread; the defaults do nothing, so a host
// implements only what it has.
#pragma once

#include <QFont>

class CFileNode;

namespace FileSelCtrl {

class FileList_Item;

class IListViewOwner {
public:
    virtual ~IListViewOwner() = default;

    // The preview pane shows the row (a pane that already shows it leaves it).
    virtual void ShowRowInPreview(FileList_Item* /*row*/) {}
    // No row is selected: the preview pane empties.
    virtual void ClearPreview() {}
    // The row the preview pane is loading, compared by address only.
    virtual const FileList_Item* PreviewLoadingRow() const { return nullptr; }
    // Double click or Enter on the selected row: open its preview (a folder
    // row opens the folder in the tree).
    virtual void PreviewListItem(FileList_Item* /*row*/) {}
    // "Preview" of the context menu.
    virtual void PreviewFile(FileList_Item* /*row*/) {}
    // "Recovery" of the context menu: writes the one record somewhere the
    // user chooses. The view pauses and resumes a running scan around it.
    virtual void RecoverFile(CFileNode* /*record*/) {}
    // The all-rows check state (1 unchecked, 2 partly, 3 checked) for the
    // select-all controls, and whether they can be used.
    virtual void SetHeaderCheckState(int /*state*/) {}
    virtual void SetHasRows(bool /*hasRows*/) {}
    virtual QFont ListFont() const { return QFont(QStringLiteral("Arial"), 9); }
    // Clicks on the list, for the usage report (before any other handling).
    virtual void OnListClicked() {}
};

}  // namespace FileSelCtrl
