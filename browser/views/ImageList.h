// A row of equally wide pictures cut from one bitmap and drawn by index: the
// browser's check boxes, view buttons, sort arrows and category icons.
#pragma once

#include <QPixmap>
#include <filesystem>
#include <optional>

#include "platform/ui/ColorRef.h"

class QPainter;

namespace FileSelCtrl {

class ImageList {
public:
    ImageList() = default;
    ImageList(QPixmap strip, int imageWidth);

    // A bitmap file cut into images of the width; the mask colour, when
    // given, is drawn transparent. Empty when the file cannot be read.
    static ImageList Load(const std::filesystem::path& file, int imageWidth,
                          std::optional<platform::ui::ColorRef> mask = std::nullopt);
    // The same with the colour of the bitmap's upper-left pixel as the mask.
    static ImageList LoadCornerMasked(const std::filesystem::path& file, int imageWidth);

    bool IsEmpty() const { return Count() == 0; }
    int Count() const;
    int ImageWidth() const { return imageWidth_; }
    int ImageHeight() const { return strip_.height(); }
    // Null for an index outside the list.
    QPixmap Image(int index) const;
    // False (nothing drawn) for an index outside the list.
    bool Draw(QPainter& painter, int index, QPoint at) const;

private:
    QPixmap strip_;
    int imageWidth_ = 0;
};

}  // namespace FileSelCtrl
