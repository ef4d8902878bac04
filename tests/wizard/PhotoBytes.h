// A photo of `width` x `height` whose pixels depend on `seed`, as the bytes
// of a JPEG file: something a deep scan carves.
#pragma once

#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <vector>

namespace wiztest {

inline std::vector<std::uint8_t> Photo(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * seed) % 256, (y * 3 + seed) % 256, ((x ^ y) + seed * 7) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 92);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace wiztest
