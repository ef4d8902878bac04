// The result browser's process-wide skin values: pictures, sizes, colours and
// captions read from the language folder's FileSelCtrl.xml over defaults.
// A reading overwrites what the file names and keeps everything else, so
// after a language change keys the new file lacks keep the last values.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "platform/ui/ColorRef.h"

class TiXmlElement;

namespace FileSelCtrl {

using platform::ui::ColorRef;
using platform::ui::Rgb;

// Longest texts (in bytes) of the skin's text fields.
inline constexpr std::size_t kMaxFileNameOrTip = 29;
inline constexpr std::size_t kMaxTreeName = 19;
inline constexpr std::size_t kMaxCategoryCaption = 29;
inline constexpr std::size_t kMaxFontName = 19;
// The lost-partition text holds fewer bytes than this.
inline constexpr std::size_t kLostPartitionField = 50;

struct PictureStrip {
    std::string fileName;
    ColorRef mask = Rgb(255, 0, 255);
    int itemWidth = 16;
};

struct BrowserSkin {
    PictureStrip checkState{"CheckState.bmp", Rgb(255, 0, 255), 16};
    struct {
        std::string iconView = "view_row.bmp", iconViewTip = "Large icons";
        std::string reportView = "view_list.bmp", reportViewTip = "Details";
        std::string splitterView = "view_preview.bmp", splitterViewTip = "Preview pane";
        std::string previewView = "preview.bmp", previewViewTip = "Preview";
        int buttonWidth = 27, buttonHeight = 20;
    } viewButton;
    PictureStrip arrow{"Arrange.bmp", Rgb(255, 0, 255), 12};
    PictureStrip treeType{"icon_type.bmp", Rgb(255, 0, 255), 16};
    std::string treeType32 = "icon_type_32.bmp";
    int treeTypeItemWidth32 = 32;
    ColorRef splitterColor = Rgb(211, 211, 211);
    int splitterWidth = 1;
    ColorRef commandTop = Rgb(241, 247, 255);
    ColorRef commandBottom = Rgb(202, 217, 227);
    int commandHeight = 32;
    int scrollBarSize = 9;
    std::string scrollNormal = "slider_normal.bmp", scrollHover = "slider_hover.bmp",
                scrollClick = "slider_press.bmp";
    std::array<std::string, 4> treeNames = {"Path", "Type", "Search", "Search"};
    struct {
        ColorRef captionNormal = Rgb(155, 158, 163), captionSelected = Rgb(83, 99, 120);
        ColorRef itemBorder = Rgb(150, 150, 150);
        ColorRef fillSelected = Rgb(255, 255, 255), fillNormal = Rgb(127, 127, 127);
        ColorRef close = Rgb(5, 5, 5), fillCloseHover = Rgb(255, 255, 255);
        std::string font = "Arial";
        int fontPoints = 10, charSet = 1, charWeight = 400;
    } tab;
    int rightButtonPos = 140;
};

// The values every browser window reads (user-interface thread).
BrowserSkin& Skin();

// Reads the skin file into Skin() and the shared category captions. False,
// with nothing changed, when the file is missing or not well formed.
bool LoadBrowserSkin(const std::filesystem::path& skinFile);
// Reads the elements this module knows from a parsed root element; a null
// root changes nothing.
void ReadBrowserSkin(const TiXmlElement* root, BrowserSkin& skin);

// Key readers with the file's rules: an integer key of a present element that
// is missing reads 0; an absent element keeps the value; a text longer than
// its field keeps the value.
void ReadSkinInt(const TiXmlElement* element, const char* key, int& value);
void ReadSkinColor(const TiXmlElement* element, const char* key, ColorRef& value);
void ReadSkinText(const TiXmlElement* element, const char* key, std::string& value, std::size_t maxBytes);

}  // namespace FileSelCtrl
