// Opens one found file in a viewer: checks that it may be previewed, holds
// a running scan and the thumbnail worker still, recovers the file into a
// fresh private temporary copy on a writer thread while the user-interface
// thread keeps handling messages, shows the copy in the preview dialog and
// removes it again, whether the recovery worked or not. The writer checks
// the bytes of a file whose place is guessed as it writes the copy: what
// they said becomes the file's mark. A folder row opens
// the folder in its tree instead. While the disk is asked again after a
// silence (its pauses, or the question to the user), the preview reads
// nothing and waits for nothing: it says the disk is busy, and a copy under
// way gives up. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CFileNode;
class IFileSelCtrlSink;
class QWidget;

namespace FileSelCtrl {

class FileList_Item;
class CFilePreViewDlg;

// Files above this size (when the size is known) are not previewed.
inline constexpr std::int64_t kPreviewSizeLimit = 104857600;

struct PreviewHost {
    // The right view: owner of the message boxes and the dialog's notify window.
    QWidget* owner = nullptr;
    // The browser's host page: the scanned device and the scan's pause.
    IFileSelCtrlSink* sink = nullptr;
    // Told when the copy's check of a file whose place is guessed set the
    // file's mark (the right view draws it anew); none: nobody is told.
    std::function<void(CFileNode*)> marksChanged;
};

// True when the file may be previewed; otherwise its message was shown.
bool CheckPreviewable(QWidget* owner, CFileNode* node);
// The dispatch for one row (the caller keeps its reference).
void PreviewFile(const PreviewHost& host, FileList_Item* row);

// Shows a recovered copy in the first viewer that takes it: the rich-text
// view, the document viewer, else the preview dialog.
void ShowPreviewCopy(QWidget* owner, CFileNode* node, const std::string& tempPath, const std::string& name,
                     bool scanPaused);
// The rich-text and document viewers; true when one showed the file.
bool PreviewRtf(const std::string& tempPath, const std::string& name);
bool PreviewOfficeDocument(const std::string& tempPath, const std::string& name);

// What runs the dialog (tests may answer it instead); empty restores DoModal.
using PreviewDialogRunner = std::function<void(CFilePreViewDlg&)>;
void SetPreviewDialogRunner(PreviewDialogRunner runner);

}  // namespace FileSelCtrl
