/*
 * Breaks a text into wrapped lines once, in the constructor, and keeps one layout per paragraph
 * for Lines and Draw. Line positions run on through all paragraphs, so Draw can use the same
 * corner for each.
 */
#include "browser/views/TipTextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace FileSelCtrl {

TipTextLayout::TipTextLayout(const QString& text, const QFont& font, int maxWidth) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const qreal leading = QFontMetricsF(font).leading();
    qreal width = 0, y = 0;
    // The split keeps empty parts, so a blank line in the text still takes up its height.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // The width must be set before the height and natural width are read, as it decides
            // what fits on the line.
            line.setLineWidth(std::max(maxWidth, 1));
            line.setPosition(QPointF(0, y));
            y += line.height() + leading;
            width = std::max(width, line.naturalTextWidth());
        }
        layout->endLayout();
        paragraphs_.push_back(std::move(layout));
    }
    // The last line needs no leading below it: two lines of 14 with leading 1 give 30 - 1 = 29.
    size_ = QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(std::max<qreal>(y - leading, 0))));
}

TipTextLayout::~TipTextLayout() = default;

QStringList TipTextLayout::Lines() const {
    QStringList lines;
    for (const auto& layout : paragraphs_)
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << layout->text().mid(line.textStart(), line.textLength());
        }
    return lines;
}

void TipTextLayout::Draw(QPainter& painter, QPointF topLeft) const {
    for (const auto& layout : paragraphs_) layout->draw(&painter, topLeft);
}

}  // namespace FileSelCtrl
