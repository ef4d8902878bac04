/*
 * Builds a QTextDocument from the reader's blocks, in order, through one cursor that stays at the
 * end of the document between blocks. Paragraphs go through InsertRuns directly, tables through
 * InsertTable, which calls InsertRuns with a cursor of its own for each cell.
 */
#include "browser/preview/RtfTextDocument.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>

namespace FileSelCtrl {
namespace {

QTextCharFormat CharFormat(const RtfFormat& f) {
    QTextCharFormat out;
    out.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    out.setFontItalic(f.italic);
    out.setFontUnderline(f.underline);
    // Dividing by 2.0 keeps odd sizes: 21 half points are 10.5 points.
    out.setFontPointSize(f.halfPoints / 2.0);
    // Left unset without a colour, so the text follows the view's palette.
    if (f.colour) out.setForeground(QColor::fromRgb(static_cast<QRgb>(*f.colour)));
    return out;
}

Qt::Alignment AlignmentOf(RtfAlignment a) {
    switch (a) {
        case RtfAlignment::Centre: return Qt::AlignHCenter;
        case RtfAlignment::Right: return Qt::AlignRight;
        case RtfAlignment::Justified: return Qt::AlignJustify;
        case RtfAlignment::Left: break;
    }
    return Qt::AlignLeft;
}

// The runs go into the cursor's current block, which takes the paragraph's alignment.
void InsertRuns(QTextCursor& cursor, const RtfParagraph& paragraph) {
    QTextBlockFormat block;
    block.setAlignment(AlignmentOf(paragraph.alignment));
    // Set for Left as well, because a new block takes over the format of the block before it.
    cursor.mergeBlockFormat(block);
    for (const RtfRun& run : paragraph.runs) cursor.insertText(QString::fromStdString(run.text), CharFormat(run.format));
}

void InsertTable(QTextCursor& cursor, const RtfTable& table) {
    // The widest row sets the column count and shorter rows leave their last cells empty. Starting
    // at 1 keeps the count above zero.
    std::size_t columns = 1;
    for (const RtfRow& row : table.rows) columns = std::max(columns, row.cells.size());
    QTextTableFormat look;
    look.setBorder(1);
    look.setCellPadding(3);
    look.setCellSpacing(0);
    look.setBorderCollapse(true);
    QTextTable* t = cursor.insertTable(static_cast<int>(table.rows.size()), static_cast<int>(columns), look);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        for (std::size_t c = 0; c < table.rows[r].cells.size(); ++c) {
            QTextCursor cell = t->cellAt(static_cast<int>(r), static_cast<int>(c)).firstCursorPosition();
            const auto& paragraphs = table.rows[r].cells[c].paragraphs;
            for (std::size_t p = 0; p < paragraphs.size(); ++p) {
                // A new cell already has one empty block, which takes the first paragraph.
                if (p > 0) cell.insertBlock();
                InsertRuns(cell, paragraphs[p]);
            }
        }
    }
    // insertTable leaves the cursor in the first cell; without this move the next block would land
    // inside the table.
    cursor.movePosition(QTextCursor::End);
}

}  // namespace

std::unique_ptr<QTextDocument> MakeTextDocument(const RtfDocument& rtf) {
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor cursor(doc.get());
    bool first = true;
    for (const RtfBlock& block : rtf.blocks) {
        if (const auto* paragraph = std::get_if<RtfParagraph>(&block)) {
            // A new document already holds one empty block, so a leading paragraph uses it instead
            // of leaving a blank line above.
            if (!first) cursor.insertBlock();
            InsertRuns(cursor, *paragraph);
        } else {
            InsertTable(cursor, std::get<RtfTable>(block));
        }
        first = false;
    }
    return doc;
}

}  // namespace FileSelCtrl
