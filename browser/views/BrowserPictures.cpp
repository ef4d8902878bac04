/*
 * Loads the bitmaps named by the skin into one process-wide set that is read through Pictures().
 * The skin must be read first, because file names, item widths and masks come from Skin(). A load
 * also hands the scroll-bar pictures to CFileSelScrollBar.
 */
#include "browser/views/BrowserPictures.h"

#include <QImageReader>

#include "browser/views/BrowserSkin.h"
#include "browser/views/CFileSelScrollBar.h"

namespace FileSelCtrl {

namespace {

constexpr int kLostFileWidth = 9;

BrowserPictures& Shared() {
    static BrowserPictures pictures;
    return pictures;
}

// An unreadable file gives a null pixmap rather than an error.
QPixmap ReadPixmap(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(false);
    return QPixmap::fromImage(reader.read());
}

ImageList Strip(const std::filesystem::path& folder, const PictureStrip& strip) {
    return ImageList::Load(folder / strip.fileName, strip.itemWidth, strip.mask);
}

}  // namespace

const BrowserPictures& Pictures() { return Shared(); }

bool LoadBrowserPictures(const std::filesystem::path& folder) {
    BrowserPictures& p = Shared();
    // The check-box list serves as the loaded mark: once it is filled, later calls return false,
    // and while it stays empty each call loads everything again.
    if (!p.checkState.IsEmpty()) return false;
    const BrowserSkin& skin = Skin();
    p.checkState = Strip(folder, skin.checkState);
    const auto& v = skin.viewButton;
    p.iconView = ImageList::Load(folder / v.iconView, v.buttonWidth);
    p.reportView = ImageList::Load(folder / v.reportView, v.buttonWidth);
    p.splitterView = ImageList::Load(folder / v.splitterView, v.buttonWidth);
    p.previewView = ImageList::Load(folder / v.previewView, v.buttonWidth);
    p.arrow = Strip(folder, skin.arrow);
    p.lostFile = ImageList::Load(folder / "LostFile.bmp", kLostFileWidth, Rgb(255, 0, 255));
    p.treeType = Strip(folder, skin.treeType);
    p.treeType32 = ImageList::LoadCornerMasked(folder / skin.treeType32, skin.treeTypeItemWidth32);
    p.scrollNormal = ReadPixmap(folder / skin.scrollNormal);
    p.scrollHover = ReadPixmap(folder / skin.scrollHover);
    p.scrollClick = ReadPixmap(folder / skin.scrollClick);
    CFileSelScrollBar::SetStrips({p.scrollNormal, p.scrollHover, p.scrollClick, skin.scrollBarSize});
    return true;
}

void ResetBrowserPicturesForTests() {
    // This empties checkState too, so the next LoadBrowserPictures call runs in full.
    Shared() = BrowserPictures{};
    CFileSelScrollBar::SetStrips({});
}

}  // namespace FileSelCtrl
