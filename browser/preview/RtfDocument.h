// What the rich-text reader makes of a file: paragraphs and tables of runs of
// text with their character formatting, free of any widget type, so the
// reader can be checked and fuzzed without a user interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace FileSelCtrl {

struct RtfFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<std::uint32_t> colour;  // 0xRRGGBB; none: the view's text colour
    int halfPoints = 24;                  // font size in half points
    bool operator==(const RtfFormat&) const = default;
};

struct RtfRun {
    std::string text;  // UTF-8
    RtfFormat format;
};

// \ql (the default after \pard), \qc, \qr, \qj.
enum class RtfAlignment { Left, Centre, Right, Justified };

struct RtfParagraph {
    std::vector<RtfRun> runs;
    RtfAlignment alignment = RtfAlignment::Left;
    std::string PlainText() const;
};

struct RtfCell {
    std::vector<RtfParagraph> paragraphs;
};

struct RtfRow {
    std::vector<RtfCell> cells;
};

struct RtfTable {
    std::vector<RtfRow> rows;
};

using RtfBlock = std::variant<RtfParagraph, RtfTable>;

struct RtfDocument {
    std::vector<RtfBlock> blocks;
};

}  // namespace FileSelCtrl
