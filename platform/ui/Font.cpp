#include "platform/ui/Font.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

QFont MakeFont(std::string_view face, int height, int weight, bool underline) {
    QFont font(QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())));
    // A cell is about 1.16 em for the sans faces the program uses.
    int pixels = height < 0 ? -height : static_cast<int>(std::lround(height / 1.16));
    font.setPixelSize(std::max(pixels, 1));
    int w = weight <= 0 ? 400 : std::clamp(weight, 100, 900);
    font.setWeight(static_cast<QFont::Weight>(w));
    font.setUnderline(underline);
    return font;
}

}  // namespace platform::ui
