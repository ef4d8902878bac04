/*
 * Paints a strip in three steps, each over the one before: gradient fill, border colour, then
 * edges.
 */
#include "browser/views/CommandBand.h"

#include <QLinearGradient>
#include <QPainter>

#include "browser/views/BrowserSkin.h"

namespace FileSelCtrl {

void PaintCommandBand(QPainter& p, int width, int height) {
    const BrowserSkin& skin = Skin();
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, platform::ui::ToQColor(skin.commandTop));
    fill.setColorAt(1, platform::ui::ToQColor(skin.commandBottom));
    p.fillRect(0, 0, width, height, fill);
    p.setPen(platform::ui::ToQColor(skin.tab.itemBorder));
    // The border sits on the last row and column inside the area, so a strip 100 wide draws its
    // right edge at x 99.
    p.drawLine(0, 0, width - 1, 0);
    p.drawLine(width - 1, 0, width - 1, height - 1);
    p.drawLine(0, height - 1, width - 1, height - 1);
}

}  // namespace FileSelCtrl
