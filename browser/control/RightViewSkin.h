// The list part of the browser's skin file ("FileListCtrl"): the report
// list's column table, the list font and colours of both file views, the
// header's look, the select-all bar and the four recoverability tag texts.
#pragma once

#include <QFont>
#include <QStringList>
#include <array>
#include <string>

class TiXmlElement;

namespace FileSelCtrl {

struct ColumnTableRow {
    std::string caption;  // at most 19 bytes
    int format = 0;
    int width = 0;  // 0 ends the table
};

struct RightViewSkin {
    static constexpr std::size_t kMaxCaption = 19;
    std::array<ColumnTableRow, 4> columns = {{
        {"Name", 0x8002, 240},
        {"Date", 0x8000, 160},
        {"Type", 0x8000, 140},
        {"Size", 0x8000, 100},
    }};
    std::string font = "Arial";
    int fontPoints = 10, charSet = 1, charWeight = 400;
};

// Process-wide, user-interface thread.
RightViewSkin& GetRightViewSkin();
// Reads "FileListCtrl" below the root into the table, the list looks, the
// select-all bar's values and the tag texts. A missing element keeps them.
void ReadRightViewSkin(const TiXmlElement* root);
// Appends a "FileListCtrl" element with the same keys and children.
void WriteRightViewSkin(TiXmlElement* root);
// The columns before the first of width 0.
int ListColumnCount();
QStringList ListColumnCaptions();
// The list font of both views, their tips and the command strip.
QFont MakeListFont();

}  // namespace FileSelCtrl
