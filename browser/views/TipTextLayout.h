// The words of a tooltip laid out in lines no wider than a given width: a
// line breaks at a word's end (a word wider than a whole line anywhere in
// it), and every "\n" of the text starts a new line. Measuring and drawing
// share one layout, so the tip is drawn exactly in the size it was given.
#pragma once

#include <QFont>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

namespace FileSelCtrl {

class TipTextLayout {
public:
    TipTextLayout(const QString& text, const QFont& font, int maxWidth);
    ~TipTextLayout();
    TipTextLayout(const TipTextLayout&) = delete;
    TipTextLayout& operator=(const TipTextLayout&) = delete;

    // The lines' bounding size, whole pixels.
    QSize Size() const { return size_; }
    // Each line's text as laid out, in order.
    QStringList Lines() const;
    void Draw(QPainter& painter, QPointF topLeft) const;

private:
    std::vector<std::unique_ptr<QTextLayout>> paragraphs_;
    QSize size_;
};

}  // namespace FileSelCtrl
