// Fonts named the way the skin asks for them: face, cell height in pixels,
// weight 100..900 (0 = normal) and underline.
#pragma once

#include <QFont>
#include <string_view>

namespace platform::ui {

// A positive height is the character cell (ascent plus descent), a negative
// one the em size, as the skin's numbers were chosen for.
QFont MakeFont(std::string_view face, int height, int weight, bool underline);

}  // namespace platform::ui
