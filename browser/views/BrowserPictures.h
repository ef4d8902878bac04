// The pictures every browser window shares, cut from the skin bitmaps of the
// language folder: check boxes, the view buttons, sort arrows, the lost-file
// mark, the category icons and the scroll-bar strips. Loaded once per process.
#pragma once

#include <QPixmap>
#include <filesystem>

#include "browser/views/ImageList.h"

namespace FileSelCtrl {

struct BrowserPictures {
    ImageList checkState;
    ImageList iconView, reportView, splitterView, previewView;
    ImageList arrow;
    ImageList lostFile;
    ImageList treeType, treeType32;
    QPixmap scrollNormal, scrollHover, scrollClick;
};

// User-interface thread only.
const BrowserPictures& Pictures();

// Loads the pictures the skin names from the folder, all of them and only
// while the check boxes are still missing; hands the scroll strips to the
// skinned scroll bars. A bitmap that cannot be read leaves its list empty.
// True when this call loaded them.
bool LoadBrowserPictures(const std::filesystem::path& languageFolder);

// Forgets every picture (tests).
void ResetBrowserPicturesForTests();

}  // namespace FileSelCtrl
