/*
 * Keeps the state as 1 or 0 in PreviewPaneShown; any nonzero value reads as shown.
 */
#include "browser/bars/PreviewPaneShown.h"

#include "app/skin/PreviewPaneFlag.h"

namespace FileSelCtrl {

void SetPreviewPaneShown(bool shown) { PreviewPaneShown = shown ? 1 : 0; }
bool IsPreviewPaneShown() { return PreviewPaneShown.load() != 0; }

}  // namespace FileSelCtrl
