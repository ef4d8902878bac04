// Builds the skin items of one element of "Resource.xml": each child element
// with a non-zero "id" and a known "type" becomes one item, keyed by its id.
#pragma once

#include "app/skin/ItemMap.h"

class QWidget;
class TiXmlElement;

namespace UiCtrl {

// Type codes of the "type" attribute.
inline constexpr int kTypeCheckTile = 2;
inline constexpr int kTypePushButton = 3;
inline constexpr int kTypeLink = 4;
inline constexpr int kTypeStatic = 5;
inline constexpr int kTypePictureButton = 6;
inline constexpr int kTypeCheckBox = 7;

// The items of `element`'s children into `items` (a later item replaces one of
// the same id). Returns 0; -1 for a null element.
int BuildSkinItems(const TiXmlElement* element, QWidget* owner, ItemMap& items);

}  // namespace UiCtrl
