/*
 * Reads the skin XML into a BrowserSkin and the shared captions. LoadBrowserSkin parses the file
 * and passes its root to ReadBrowserSkin, which hands the sections to small readers built on
 * ReadSkinInt, ReadSkinColor and ReadSkinText. A missing element leaves its values as they were,
 * so defaults survive a partial file. The readers accept null elements, which lets callers pass on
 * FirstChildElement results unchecked.
 */
#include "browser/views/BrowserSkin.h"

#include <tinyxml.h>

#include "browser/model/SharedTexts.h"
#include "platform/os/Profile.h"

namespace FileSelCtrl {

BrowserSkin& Skin() {
    static BrowserSkin skin;
    return skin;
}

// A missing element keeps the value, but an element without the attribute sets it to 0.
void ReadSkinInt(const TiXmlElement* element, const char* key, int& value) {
    if (element == nullptr) return;
    const char* text = element->Attribute(key);
    value = text ? platform::ProfileParseInt(text) : 0;
}

// The colour goes through an int and is written back only if the element exists; an absent
// attribute makes it 0, as in ReadSkinInt.
void ReadSkinColor(const TiXmlElement* element, const char* key, ColorRef& value) {
    int v = static_cast<int>(value);
    ReadSkinInt(element, key, v);
    if (element != nullptr) value = static_cast<ColorRef>(v);
}

// Unlike the numbers, a text keeps its old value when the attribute is missing. The limit counts
// bytes, and a longer text is refused whole, not cut: with a limit of 4, "abcd" is taken and
// "abcde" is not.
void ReadSkinText(const TiXmlElement* element, const char* key, std::string& value, std::size_t maxBytes) {
    if (element == nullptr) return;
    const char* text = element->Attribute(key);
    if (text == nullptr) return;
    const std::string s(text);
    // Texts are UTF-8, the program's own 8-bit text, so they are kept as read.
    if (s.size() <= maxBytes) value = s;
}

namespace {

// An element that lacks crMask or ItemWidth gets 0 for them, while a missing FileName leaves the
// name alone.
void ReadStrip(const TiXmlElement* e, PictureStrip& strip) {
    ReadSkinText(e, "FileName", strip.fileName, kMaxFileNameOrTip);
    ReadSkinColor(e, "crMask", strip.mask);
    ReadSkinInt(e, "ItemWidth", strip.itemWidth);
}

void ReadPublicResource(const TiXmlElement* pub, BrowserSkin& skin) {
    if (pub == nullptr) return;
    ReadStrip(pub->FirstChildElement("CheckState"), skin.checkState);
    if (const TiXmlElement* e = pub->FirstChildElement("ViewButton")) {
        auto& v = skin.viewButton;
        ReadSkinText(e, "IconView", v.iconView, kMaxFileNameOrTip);
        ReadSkinText(e, "IconViewTip", v.iconViewTip, kMaxFileNameOrTip);
        ReadSkinText(e, "ReportView", v.reportView, kMaxFileNameOrTip);
        ReadSkinText(e, "ReportViewTip", v.reportViewTip, kMaxFileNameOrTip);
        ReadSkinText(e, "SplitterView", v.splitterView, kMaxFileNameOrTip);
        ReadSkinText(e, "SplitterViewTip", v.splitterViewTip, kMaxFileNameOrTip);
        ReadSkinText(e, "PreviewView", v.previewView, kMaxFileNameOrTip);
        ReadSkinText(e, "PreviewViewTip", v.previewViewTip, kMaxFileNameOrTip);
        ReadSkinInt(e, "ButtonWidth", v.buttonWidth);
        ReadSkinInt(e, "ButtonHeight", v.buttonHeight);
    }
    ReadStrip(pub->FirstChildElement("Arrow"), skin.arrow);
    const TiXmlElement* type = pub->FirstChildElement("TreeType");
    ReadStrip(type, skin.treeType);
    ReadSkinText(type, "FileName32", skin.treeType32, kMaxFileNameOrTip);
    ReadSkinInt(type, "ItemWidth32", skin.treeTypeItemWidth32);
    const TiXmlElement* splitter = pub->FirstChildElement("SplitterBar");
    ReadSkinColor(splitter, "Color", skin.splitterColor);
    ReadSkinInt(splitter, "Width", skin.splitterWidth);
    const TiXmlElement* command = pub->FirstChildElement("CommandCtrl");
    ReadSkinColor(command, "ColorTop", skin.commandTop);
    ReadSkinColor(command, "ColorBottom", skin.commandBottom);
    // The file's "Width" attribute is what fills commandHeight.
    ReadSkinInt(command, "Width", skin.commandHeight);
    const TiXmlElement* scroll = pub->FirstChildElement("ScrollBar");
    ReadSkinInt(scroll, "SBSize", skin.scrollBarSize);
    ReadSkinText(scroll, "Normal", skin.scrollNormal, kMaxFileNameOrTip);
    ReadSkinText(scroll, "Hover", skin.scrollHover, kMaxFileNameOrTip);
    ReadSkinText(scroll, "Click", skin.scrollClick, kMaxFileNameOrTip);
}

void ReadTabCtrl(const TiXmlElement* e, BrowserSkin& skin) {
    auto& t = skin.tab;
    ReadSkinColor(e, "crChNormal", t.captionNormal);
    ReadSkinColor(e, "crChSelected", t.captionSelected);
    ReadSkinColor(e, "crItemBorder", t.itemBorder);
    ReadSkinColor(e, "crFillSelected", t.fillSelected);
    ReadSkinColor(e, "crFillNormal", t.fillNormal);
    ReadSkinColor(e, "crClose", t.close);
    ReadSkinColor(e, "crFillCloseHover", t.fillCloseHover);
    ReadSkinText(e, "Font", t.font, kMaxFontName);
    ReadSkinInt(e, "FontNumber", t.fontPoints);
    ReadSkinInt(e, "CharSet", t.charSet);
    ReadSkinInt(e, "CharWeight", t.charWeight);
}

void ReadTypeCaptions(const TiXmlElement* e) {
    if (e == nullptr) return;
    // The keys stand in category index order; moving one would give its caption to another
    // category.
    static const char* const kKeys[kCategoryCount] = {"All", "Gra", "Aud", "Doc", "Vid", "Ema", "Oth"};
    for (int i = 0; i < kCategoryCount; ++i) {
        // Declared inside the loop so that a missing or too long caption leaves it empty instead
        // of holding the previous category's text.
        std::string caption;
        ReadSkinText(e, kKeys[i], caption, kMaxCategoryCaption);
        if (!caption.empty()) SetCategoryCaption(i, caption);
    }
}

// The preview pane's texts are read with the pane; the lost-partition caption
// of the path tree is needed before any pane exists.
void ReadLostPartitionText(const TiXmlElement* preview) {
    // Each step passes null on, so a missing level ends in no text and the current caption stays.
    const TiXmlElement* texts = preview ? preview->FirstChildElement("TextResource") : nullptr;
    const TiXmlElement* lost = texts ? texts->FirstChildElement("LostPartition") : nullptr;
    const char* text = lost ? lost->GetText() : nullptr;
    // Strictly less: a text of exactly kLostPartitionField bytes is refused, while ReadSkinText
    // accepts one equal to its limit.
    if (text != nullptr && std::string(text).size() < kLostPartitionField) SetLostPartitionText(text);
}

}  // namespace

// The type captions and the lost-partition text go to shared setters, not into the skin argument,
// whichever skin is passed.
void ReadBrowserSkin(const TiXmlElement* root, BrowserSkin& skin) {
    if (root == nullptr) return;
    ReadPublicResource(root->FirstChildElement("PublicResource"), skin);
    if (const TiXmlElement* names = root->FirstChildElement("TreeName")) {
        for (int i = 0; i < 4; ++i) {
            // Builds "TreeName0" to "TreeName3"; a missing one leaves that entry alone.
            const std::string key = "TreeName" + std::to_string(i);
            ReadSkinText(names, key.c_str(), skin.treeNames[static_cast<std::size_t>(i)], kMaxTreeName);
        }
    }
    ReadTypeCaptions(root->FirstChildElement("TypeTree"));
    ReadTabCtrl(root->FirstChildElement("TabCtrl"), skin);
    ReadSkinInt(root->FirstChildElement("RightCommand"), "ButtonPos", skin.rightButtonPos);
    ReadLostPartitionText(root->FirstChildElement("PreviewWnd"));
}

bool LoadBrowserSkin(const std::filesystem::path& skinFile) {
    TiXmlDocument document;
    // A failed load returns before the shared skin is touched.
    if (!document.LoadFile(skinFile.string().c_str())) return false;
    ReadBrowserSkin(document.RootElement(), Skin());
    return document.RootElement() != nullptr;
}

}  // namespace FileSelCtrl
