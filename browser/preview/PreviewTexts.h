// The texts and look of the "PreviewWnd" skin element: the preview pane's
// font and colours, and the process-wide preview texts that the lists, the
// preview dispatch and dialog and the lost-partition caption show too.
#pragma once

#include <QFont>
#include <string>

#include "platform/ui/ColorRef.h"

class TiXmlElement;

namespace FileSelCtrl {

enum class PreviewText : int {
    TipOfLoading, Filename, Size, Dimension, Creation, Type, Unknown, NotSupport, CanNotPreview, PreviewEncrypt,
    FileTooLarge, NotSupportOffice, EmptyDir, FilePreview, TextPreview, HexPreview, ImgPreview, ButRecovery,
    ButClose, LostPartition, State, Count
};

struct PreviewLook {
    std::string font = "Arial";
    int fontPoints = 10, charSet = 1, charWeight = 400;
    platform::ui::ColorRef charNormal = platform::ui::Rgb(105, 105, 105);
    platform::ui::ColorRef iconBorder = platform::ui::Rgb(214, 229, 245);
};

// The current text (any thread).
std::string GetPreviewText(PreviewText id);

// The pane's font values and colours (user-interface thread).
PreviewLook& GetPreviewLook();
// The text font from the look; the bold font is always Arial 10 points, weight 900.
QFont PreviewTextFont();
QFont PreviewBoldFont();
// Height in pixels (negative: em size) of a font of the points on this screen.
int FontHeightForPoints(int points);

// Reads the "PreviewWnd" element below the skin's root: a missing element or
// key keeps what is there; a text as long as its field or longer is ignored.
// Also hands the texts the lists and captions show to them.
void ReadPreviewSkin(const TiXmlElement* root);
// Puts every text back to its default (tests).
void ResetPreviewTexts();

}  // namespace FileSelCtrl
