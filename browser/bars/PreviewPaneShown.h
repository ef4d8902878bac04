// Whether the right view shows its preview pane; the results page's footer
// picks one of its two pictures by it.
#pragma once

namespace FileSelCtrl {

void SetPreviewPaneShown(bool shown);
bool IsPreviewPaneShown();

}  // namespace FileSelCtrl
