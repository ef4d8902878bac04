/*
 * Loads a bitmap, optionally makes one colour transparent, and serves it as equal cells counted
 * from the left. Both loaders return an empty list on failure, and Count then makes Image and Draw
 * refuse every index.
 */
#include "browser/views/ImageList.h"

#include <QBitmap>
#include <QImageReader>
#include <QPainter>

namespace FileSelCtrl {

namespace {

QImage ReadBitmap(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(false);
    return reader.read();
}

QPixmap Masked(const QImage& image, QColor mask) {
    QPixmap pixmap = QPixmap::fromImage(image);
    // MaskInColor turns pixels of exactly this colour transparent; the rest stay opaque.
    pixmap.setMask(pixmap.createMaskFromColor(mask, Qt::MaskInColor));
    return pixmap;
}

}  // namespace

ImageList::ImageList(QPixmap strip, int imageWidth) : strip_(std::move(strip)), imageWidth_(imageWidth) {
    // Dropping the strip makes the height 0 too, so a list without a usable width is empty in
    // every respect.
    if (imageWidth_ <= 0) strip_ = QPixmap();
}

ImageList ImageList::Load(const std::filesystem::path& file, int imageWidth, std::optional<platform::ui::ColorRef> mask) {
    const QImage image = ReadBitmap(file);
    if (image.isNull() || imageWidth <= 0) return {};
    if (!mask) return ImageList(QPixmap::fromImage(image), imageWidth);
    return ImageList(Masked(image, platform::ui::ToQColor(*mask)), imageWidth);
}

ImageList ImageList::LoadCornerMasked(const std::filesystem::path& file, int imageWidth) {
    const QImage image = ReadBitmap(file);
    if (image.isNull() || imageWidth <= 0) return {};
    return ImageList(Masked(image, image.pixelColor(0, 0)), imageWidth);
}

// A remainder too narrow for a whole image is not counted: a strip 50 wide with images of 16 has
// 3.
int ImageList::Count() const { return imageWidth_ > 0 ? strip_.width() / imageWidth_ : 0; }

QPixmap ImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return {};
    return strip_.copy(index * imageWidth_, 0, imageWidth_, strip_.height());
}

bool ImageList::Draw(QPainter& painter, int index, QPoint at) const {
    if (index < 0 || index >= Count()) return false;
    painter.drawPixmap(at, strip_, QRect(index * imageWidth_, 0, imageWidth_, strip_.height()));
    return true;
}

}  // namespace FileSelCtrl
