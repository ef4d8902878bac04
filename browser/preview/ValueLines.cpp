/*
 * Measures the text first and takes the single-line way out when it can; only a longer text goes
 * through a QTextLayout, whose line starts and lengths cut the original string.
 */
#include "browser/preview/ValueLines.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

namespace FileSelCtrl {

std::vector<QString> WrapValue(const QFont& font, const QString& text, int width, int maxLines) {
    std::vector<QString> lines;
    if (text.isEmpty()) return lines;
    const QFontMetrics metrics(font);
    if (width <= 0 || maxLines < 2 || metrics.horizontalAdvance(text) <= width) {
        lines.push_back(width <= 0 ? text : metrics.elidedText(text, Qt::ElideRight, width));
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's length is read, as it decides where the line
        // breaks.
        line.setLineWidth(width);
        // With maxLines 3, two lines are wrapped and the third takes everything from its start on.
        if (static_cast<int>(lines.size()) == maxLines - 1) {
            // The last line takes the rest, shortened where it must be.
            lines.push_back(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

}  // namespace FileSelCtrl
