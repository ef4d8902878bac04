// The colours and texts the file views and their header draw with: the
// right view fills them from the skin ("FileListCtrl", "HeaderCtrl") and the
// preview pane's texts; until then they hold the built-in defaults.
// User-interface thread only.
#pragma once

#include <string>

#include "platform/ui/ColorRef.h"

namespace FileSelCtrl {

struct ListLook {
    platform::ui::ColorRef background1 = platform::ui::Rgb(252, 252, 252);  // even rows
    platform::ui::ColorRef background2 = platform::ui::Rgb(243, 244, 245);  // odd rows
    platform::ui::ColorRef selected = platform::ui::Rgb(225, 247, 254);
    platform::ui::ColorRef charColor = platform::ui::Rgb(0, 0, 0);
    platform::ui::ColorRef viewBackground = platform::ui::Rgb(255, 255, 255);
    struct {
        std::string font = "Arial";
        int fontPoints = 10, charSet = 1, charWeight = 400;
        platform::ui::ColorRef charColor = platform::ui::Rgb(139, 138, 138);
        platform::ui::ColorRef normal = platform::ui::Rgb(252, 252, 252);
        platform::ui::ColorRef hover = platform::ui::Rgb(240, 245, 250);
        platform::ui::ColorRef itemBorder = platform::ui::Rgb(227, 232, 238);
        platform::ui::ColorRef clickBorder = platform::ui::Rgb(192, 203, 217);
    } header;
    // Texts of the preview pane's skin.
    std::string unknownDate = "Unknown";
    std::string emptyFolder = "This folder is empty!";
    std::string waitLoading = "Loading,Please wait...";
    std::string rowLoading = "Loading...";
    std::string recoveryItem = "Recovery";
    std::string previewItem = "Preview";
};

ListLook& Look();

// Stripe colour of a row number: even rows background1, odd rows background2.
platform::ui::ColorRef StripeColor(int row);

}  // namespace FileSelCtrl
