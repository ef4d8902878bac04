/*
 * Splits the file into lines once, at load, and answers page and position requests from that
 * index. LoadFile has BuildLineIndex fill starts_ with the line starts and a closing end offset;
 * FormatPage, OffsetToLine and LineToOffset rely on that extra entry.
 */
#include "browser/preview/TextPageSource.h"

#include <algorithm>

namespace FileSelCtrl {

bool TextPageSource::LoadFile() {
    // BuildLineIndex only appends, so starts from an earlier load must go first.
    starts_.clear();
    if (!ReadFirstWindow()) return false;
    BuildLineIndex();
    lineCount_ = static_cast<std::uint32_t>(starts_.size() - 1);
    return true;
}

void TextPageSource::BuildLineIndex() {
    starts_.push_back(0);
    std::int64_t lastBreak = 0, nextStart = 0, highRun = 0;
    // The last byte is never a break: a final line feed makes no empty line.
    for (std::int64_t pos = 0; pos + 1 < static_cast<std::int64_t>(length_); ++pos) {
        const std::int64_t at = EnsureBuffered(static_cast<std::uint32_t>(pos), 1);
        if (at < 0) break;
        const std::uint8_t byte = Window()[at];
        highRun = byte >= 0x80 ? highRun + 1 : 0;
        // Without a line feed the first line is cut at pos 159: it holds bytes 0..159 and the next
        // starts at 160.
        if (pos - lastBreak + 1 == kMaxLineBytes) {
            // A forced break keeps a pair of high bytes together.
            if (highRun % 2 == 1) {
                // Steps back so that the loop reads this byte again as the first of the next line;
                // highRun is lowered so that it is not counted twice.
                --pos;
                --highRun;
            }
            lastBreak = pos;
            nextStart = pos + 1;
            starts_.push_back(static_cast<std::uint32_t>(nextStart));
        } else if (byte == 0x0A) {
            lastBreak = pos;
            nextStart = pos + 1;
            starts_.push_back(static_cast<std::uint32_t>(nextStart));
        }
    }
    if (nextStart < static_cast<std::int64_t>(length_)) starts_.push_back(length_);
}

std::string TextPageSource::FormatPage(std::uint32_t first, std::uint32_t end) {
    std::string page;
    for (std::uint32_t i = first; i < end && i + 1 < starts_.size(); ++i) {
        const std::uint32_t start = starts_[i];
        // A line longer than the buffer (the index stopped early) shows its start.
        const std::uint32_t len = std::min(starts_[i + 1] - start, kMaxLineBytes);
        const std::int64_t at = EnsureBuffered(start, len);
        if (at < 0) continue;
        for (std::uint32_t k = 0; k < len; ++k) page += ShownByte(Window()[at + k], ' ');
        page += "\t\r\n";
    }
    return page;
}

// Binary search that keeps starts_[lo] <= offset < starts_[hi]. With starts 0, 10, 25 and offset
// 12, mid is 1 and lo becomes 1, the answer. An offset at or past the end gives 0.
std::uint32_t TextPageSource::OffsetToLine(std::uint32_t offset) const {
    if (offset >= length_ || lineCount_ == 0) return 0;
    std::uint32_t lo = 0, hi = lineCount_;
    while (hi - lo > 1) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (offset < starts_[mid]) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return lo;
}

std::uint32_t TextPageSource::LineToOffset(std::uint32_t line) const {
    if (line >= lineCount_ || starts_.empty()) return 0;
    return starts_[line];
}

}  // namespace FileSelCtrl
