#include "browser/cache/ThumbnailImage.h"

#include <QImageReader>
#include <QString>
#include <algorithm>

namespace FileSelCtrl {

namespace {

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_acquire); }

}  // namespace

QSize FitThumbnail(QSize picture) {
    if (picture.width() <= 0 || picture.height() <= 0) return {};
    double ratio = picture.width() / static_cast<double>(kThumbnailWidth);
    const double byHeight = picture.height() / static_cast<double>(kThumbnailHeight);
    if (byHeight > ratio) ratio = byHeight;
    if (ratio < 1.0) ratio = 1.0;
    // Truncated, but a one-pixel-wide strip stays one pixel rather than none.
    const int width = std::max(1, static_cast<int>(picture.width() / ratio));
    const int height = std::max(1, static_cast<int>(picture.height() / ratio));
    return {width, height};
}

QImage DecodeThumbnail(const std::string& path, const std::atomic<bool>* cancel) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    if (Cancelled(cancel) || !reader.canRead()) return {};
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        // The reader scales while it decodes (cheaper for large pictures) and
        // turns the picture afterwards: the box is fitted to the upright
        // size, the scale is given in the stored one.
        const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
        const QSize fitted = FitThumbnail(turned ? stored.transposed() : stored);
        reader.setScaledSize(turned ? fitted.transposed() : fitted);
        QImage image = reader.read();
        if (Cancelled(cancel)) return {};
        return image;
    }
    // Formats that tell their size only after decoding.
    QImage image = reader.read();
    if (image.isNull() || Cancelled(cancel)) return {};
    const QSize target = FitThumbnail(image.size());
    if (target.isEmpty()) return {};
    if (target == image.size()) return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ReadUprightPicture(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace FileSelCtrl
