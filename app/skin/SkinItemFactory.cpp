/*
 * Turns the child elements of a skin element into item objects and hands them to a map that owns
 * them. For each child, the type code picks the class, the item reads its own attributes, and then
 * it gets its type code and caption key. Children with id 0 or an unknown type are passed over,
 * and the build goes on with the next one.
 */
#include "app/skin/SkinItemFactory.h"

#include <tinyxml.h>

#include "app/skin/UIPicButton.h"
#include "app/skin/UILinkItem.h"
#include "app/skin/UIStaticItem.h"
#include "app/skin/UiBtnWithoutWnd.h"
#include "app/skin/UiCheckBtn.h"
#include "app/skin/UiCheckBtnWithoutWnd.h"

namespace UiCtrl {
namespace {

// The style flag reaches push buttons only. A null result tells the caller to skip the element.
std::unique_ptr<UiItem> MakeItem(int type, int styleFlag) {
    switch (type) {
        case kTypeCheckTile: return std::make_unique<UiCheckBtnWithoutWnd>();
        case kTypePushButton: return std::make_unique<UiBtnWithoutWnd>(styleFlag);
        case kTypeLink: return std::make_unique<UILinkItem>();
        case kTypeStatic: return std::make_unique<UIStaticItem>();
        case kTypePictureButton: return std::make_unique<UIPicButton>();
        case kTypeCheckBox: return std::make_unique<UiCheckBtn>();
        default: return nullptr;
    }
}

}  // namespace

// The map keeps ownership: the pointer dies when its entry is erased or replaced by a later build.
UiItem* FindItem(const ItemMap& items, int id) {
    auto it = items.find(id);
    return it != items.end() ? it->second.get() : nullptr;
}

// The map is not cleared first, so items from an earlier call stay unless an id repeats.
int BuildSkinItems(const TiXmlElement* element, QWidget* owner, ItemMap& items) {
    if (element == nullptr) return -1;
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const int id = IntAttribute(child, "id");
        if (id == 0) continue;  // such an element carries other data, e.g. a size
        const int type = IntAttribute(child, "type");
        std::unique_ptr<UiItem> item = MakeItem(type, IntAttribute(child, "dUserDefine"));
        if (!item) continue;
        item->LoadAttributes(owner, id, IntAttribute(child, "left"), IntAttribute(child, "top"),
                             IntAttribute(child, "right"), IntAttribute(child, "bottom"), child);
        item->SetTypeCode(type);
        // Keeps the raw attribute as the key, because the loaded item holds only the looked-up
        // text and ReloadCaption needs the key again.
        if (const char* key = child->Attribute("caption")) item->SetCaptionKey(key);
        items[id] = std::move(item);  // deletes an earlier item of the same id
    }
    return 0;
}

}  // namespace UiCtrl
