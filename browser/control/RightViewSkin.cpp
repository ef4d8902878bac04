/*
 * Moves the list part of the skin between the FileListCtrl element of an XML tree and values
 * shared by the whole process. Some of these live in the static RightViewSkin here, others in
 * Look(), SelectAllSkin() and the level tag texts, so one read changes what several widgets draw
 * with. The helpers at the end derive the column count, captions and list font from the current
 * values. They keep no copy, so whoever holds an earlier result must ask again after a read.
 */
#include "browser/control/RightViewSkin.h"

#include <tinyxml.h>

#include <cstdio>

#include "browser/bars/CFileIconCommand.h"
#include "browser/lists/CFileListModel.h"
#include "browser/lists/ListLook.h"
#include "browser/preview/PreviewTexts.h"
#include "browser/views/BrowserSkin.h"
#include "platform/ui/Font.h"

namespace FileSelCtrl {
namespace {

// The index is the level passed to LevelTagText, 0 for Bad up to 3 for High. Reading and writing
// share this table, so reordering it would attach saved texts to other levels.
constexpr const char* kTagKeys[4] = {"Bad", "Low", "Half", "High"};

// Without a HeaderCtrl element neither the header nor the select-all bar changes.
void ReadHeader(const TiXmlElement* e) {
    if (e == nullptr) return;
    auto& h = Look().header;
    ReadSkinText(e, "Font", h.font, kMaxFontName);
    ReadSkinInt(e, "FontNumber", h.fontPoints);
    ReadSkinInt(e, "CharSet", h.charSet);
    ReadSkinInt(e, "CharWeight", h.charWeight);
    ReadSkinColor(e, "CharColor", h.charColor);
    ReadSkinColor(e, "crNormal", h.normal);
    ReadSkinColor(e, "crHover", h.hover);
    ReadSkinColor(e, "crItemBorder", h.itemBorder);
    ReadSkinColor(e, "crClickBorder", h.clickBorder);
    // The select-all bar writes with the header's font.
    SelectAllBarSkin& bar = SelectAllSkin();
    // These are copies, so a later change to the header's values reaches the bar only when this
    // runs again.
    bar.font = h.font;
    bar.fontPoints = h.fontPoints;
    bar.charSet = h.charSet;
    bar.charWeight = h.charWeight;
    bar.charColor = h.charColor;
}

void ReadTags(const TiXmlElement* e) {
    if (e == nullptr) return;
    for (int level = 0; level < 4; ++level) {
        // Starts from the text in use, so a key that leaves it untouched stores the same caption
        // again.
        std::string text = LevelTagText(level).toStdString();
        ReadSkinText(e, kTagKeys[level], text, RightViewSkin::kMaxCaption);
        SetLevelTagText(level, QString::fromStdString(text));
    }
}

// Element names count from 1 while the table counts from 0: skin.columns[0] comes from Column1. A
// missing element is skipped and leaves its entry as it was, and reading goes on with the next.
// The list pointer must not be null.
void ReadColumns(const TiXmlElement* list, RightViewSkin& skin) {
    for (std::size_t i = 0; i < skin.columns.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Column%zu", i + 1);
        const TiXmlElement* e = list->FirstChildElement(name);
        if (e == nullptr) continue;
        ReadSkinText(e, "Name", skin.columns[i].caption, RightViewSkin::kMaxCaption);
        ReadSkinInt(e, "Width", skin.columns[i].width);
        // A column of width 0 ends the table: the ones after it are not read.
        if (skin.columns[i].width == 0) break;
    }
}

void SetColor(TiXmlElement& e, const char* key, platform::ui::ColorRef c) {
    // The cast picks TinyXML's integer overload, so a colour is stored as a decimal number.
    e.SetAttribute(key, static_cast<int>(c));
}

}  // namespace

// Built on first use and kept until the program ends. Callers get the one shared object, so a
// change through this reference is seen by all of them.
RightViewSkin& GetRightViewSkin() {
    static RightViewSkin skin;
    return skin;
}

// A null root or one without FileListCtrl changes nothing, so the values already in use stay
// valid. The header is read before the icon view, and both steps work on the select-all bar's
// values, so their order decides which one has the last word.
void ReadRightViewSkin(const TiXmlElement* root) {
    const TiXmlElement* list = root ? root->FirstChildElement("FileListCtrl") : nullptr;
    if (list == nullptr) return;
    RightViewSkin& skin = GetRightViewSkin();
    ReadSkinText(list, "Font", skin.font, kMaxFontName);
    ReadSkinInt(list, "FontNumber", skin.fontPoints);
    ReadSkinInt(list, "CharSet", skin.charSet);
    ReadSkinInt(list, "CharWeight", skin.charWeight);
    ListLook& look = Look();
    ReadSkinColor(list, "CharColor", look.charColor);
    ReadSkinColor(list, "crBackground1", look.background1);
    ReadSkinColor(list, "crBackground2", look.background2);
    ReadSkinColor(list, "crSelected", look.selected);
    ReadColumns(list, skin);
    ReadHeader(list->FirstChildElement("HeaderCtrl"));
    ReadIconViewSkin(list->FirstChildElement("IconView"), SelectAllSkin());
    ReadTags(list->FirstChildElement("Tag"));
}

// Appends a new FileListCtrl element and does not look for an existing one. The root should come
// without one, because reading takes the first it finds.
void WriteRightViewSkin(TiXmlElement* root) {
    if (root == nullptr) return;
    const RightViewSkin& skin = GetRightViewSkin();
    const ListLook& look = Look();
    TiXmlElement list("FileListCtrl");
    list.SetAttribute("Font", skin.font);
    list.SetAttribute("FontNumber", skin.fontPoints);
    list.SetAttribute("CharSet", skin.charSet);
    list.SetAttribute("CharWeight", skin.charWeight);
    SetColor(list, "CharColor", look.charColor);
    SetColor(list, "crBackground1", look.background1);
    SetColor(list, "crBackground2", look.background2);
    SetColor(list, "crSelected", look.selected);
    // Writes the entire table, including entries of width 0. Such an entry ends the table again
    // when the file is read back.
    for (std::size_t i = 0; i < skin.columns.size(); ++i) {
        TiXmlElement column("Column" + std::to_string(i + 1));
        column.SetAttribute("Name", skin.columns[i].caption);
        column.SetAttribute("Width", skin.columns[i].width);
        list.InsertEndChild(column);
    }
    TiXmlElement header("HeaderCtrl");
    header.SetAttribute("Font", look.header.font);
    header.SetAttribute("FontNumber", look.header.fontPoints);
    header.SetAttribute("CharSet", look.header.charSet);
    header.SetAttribute("CharWeight", look.header.charWeight);
    SetColor(header, "CharColor", look.header.charColor);
    SetColor(header, "crNormal", look.header.normal);
    SetColor(header, "crHover", look.header.hover);
    SetColor(header, "crItemBorder", look.header.itemBorder);
    SetColor(header, "crClickBorder", look.header.clickBorder);
    list.InsertEndChild(header);
    const SelectAllBarSkin& bar = SelectAllSkin();
    TiXmlElement iconView("IconView");
    iconView.SetAttribute("SelectAll", bar.selectAll);
    iconView.SetAttribute("Height", bar.height);
    SetColor(iconView, "crBG1", bar.background1);
    SetColor(iconView, "crBG2", bar.background2);
    SetColor(iconView, "crBorder", bar.border);
    list.InsertEndChild(iconView);
    TiXmlElement tags("Tag");
    for (int level = 0; level < 4; ++level) tags.SetAttribute(kTagKeys[level], LevelTagText(level).toStdString());
    list.InsertEndChild(tags);
    // TinyXML's InsertEndChild stores a copy. The local elements may therefore go out of scope,
    // but each must be complete before it is inserted, and the list goes into the root last.
    root->InsertEndChild(list);
}

// Counts the columns before the first one of width 0: widths 200, 80, 0, 120 give 2, and the
// fourth is ignored. With no zero width the whole table counts.
int ListColumnCount() {
    int n = 0;
    for (const ColumnTableRow& c : GetRightViewSkin().columns) {
        if (c.width == 0) break;
        ++n;
    }
    return n;
}

// Uses the same limit as ListColumnCount, so the captions match in number and order the columns
// that CWndRightView::Create inserts.
QStringList ListColumnCaptions() {
    QStringList captions;
    for (int i = 0; i < ListColumnCount(); ++i)
        captions << QString::fromStdString(GetRightViewSkin().columns[static_cast<std::size_t>(i)].caption);
    return captions;
}

// Builds a new font from the values as they are at the call, converting the size from points to a
// height. A font made earlier does not follow a later skin read.
QFont MakeListFont() {
    const RightViewSkin& skin = GetRightViewSkin();
    return platform::ui::MakeFont(skin.font, FontHeightForPoints(skin.fontPoints), skin.charWeight, false);
}

}  // namespace FileSelCtrl
