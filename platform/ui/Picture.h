// A picture of the program: a decoded image shared between the picture cache
// and the items that draw it, so clearing the cache never leaves an item with
// a dangling picture.
#pragma once

#include <QImage>
#include <memory>

namespace platform::ui {

using PicturePtr = std::shared_ptr<const QImage>;

}  // namespace platform::ui
