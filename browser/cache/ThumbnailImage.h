// Thumbnails of the icon view: the size a picture is shrunk to so that it fits
// the cell's picture box, and the decoding of a picture file straight to that
// size. Works on any thread (QImage only, no pixmaps).
#pragma once

#include <QImage>
#include <QSize>
#include <atomic>
#include <string>

namespace FileSelCtrl {

// The picture box of an icon-view cell less a pixel on each side.
inline constexpr int kThumbnailWidth = 130;
inline constexpr int kThumbnailHeight = 104;

// The picture's size scaled by one ratio so that it fits 130 x 104; pictures
// that already fit keep their size (they are never enlarged). An empty size
// for an empty picture.
QSize FitThumbnail(QSize picture);

// Decodes the file turned as its Exif orientation says (a portrait photo
// stands upright) at FitThumbnail of that upright size. A null image when the
// file is no readable picture, has no size, or cancel was set before the
// decoding.
QImage DecodeThumbnail(const std::string& path, const std::atomic<bool>* cancel = nullptr);

// The whole picture, turned as its Exif orientation says; null when the file
// is no readable picture.
QImage ReadUprightPicture(const std::string& path);

}  // namespace FileSelCtrl
