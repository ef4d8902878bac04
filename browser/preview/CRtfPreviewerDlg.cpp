/*
 * Loads a rich-text file into a document for the view and runs the dialog modally only if that
 * worked, through a replaceable runner or else exec().
 */
#include "browser/preview/CRtfPreviewerDlg.h"

#include <QTextDocument>
#include <QVBoxLayout>

#include "browser/preview/PreviewDispatch.h"
#include "browser/preview/RtfReader.h"
#include "browser/preview/RtfTextDocument.h"

namespace FileSelCtrl {
namespace {

// One runner shared by all dialogs; it starts empty, which means exec().
CRtfPreviewerDlg::Runner& TheRunner() {
    static CRtfPreviewerDlg::Runner runner;
    return runner;
}

}  // namespace

CRtfPreviewerDlg::CRtfPreviewerDlg(QWidget* parent) : QDialog(parent), view_(this) {
    setWindowTitle("Preview RTF");
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&view_);
    resize(kWidth, kHeight);
}

bool CRtfPreviewerDlg::Load(const std::string& path, const std::string& title) {
    auto rtf = ReadRtfFile(path, static_cast<std::uint64_t>(kPreviewSizeLimit));
    // Leaves before the view or the title is touched.
    if (!rtf) return false;
    auto doc = MakeTextDocument(*rtf);
    // The view becomes the parent before release() gives up ownership, so the document is deleted
    // with the view.
    doc->setParent(&view_);
    view_.setDocument(doc.release());
    setWindowTitle(QString::fromStdString(title));
    return true;
}

bool CRtfPreviewerDlg::ShowRtf(const std::string& path, const std::string& title) {
    if (!Load(path, title)) return false;
    if (TheRunner()) {
        TheRunner()(*this);
    } else {
        exec();
    }
    // True says that the file was loaded and the dialog run, not how it was closed.
    return true;
}

void CRtfPreviewerDlg::SetRunner(Runner runner) { TheRunner() = std::move(runner); }

}  // namespace FileSelCtrl
