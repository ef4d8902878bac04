// The text view's pages: lines end after a line feed or are cut after at most
// 160 bytes (one byte earlier when the cut would split a pair of bytes of
// 0x80 and above), and a page is those lines with control bytes as spaces.
#pragma once

#include "browser/preview/FilePageSource.h"

namespace FileSelCtrl {

class TextPageSource : public FilePageSource {
public:
    // The longest line a page shows (the line buffer less its terminator).
    static constexpr std::uint32_t kMaxLineBytes = 160;

    std::uint32_t OffsetToLine(std::uint32_t offset) const override;
    std::uint32_t LineToOffset(std::uint32_t line) const override;
    // Where each line starts; the last entry is the end of the last line.
    const std::vector<std::uint32_t>& LineStarts() const { return starts_; }

protected:
    bool LoadFile() override;
    std::string FormatPage(std::uint32_t first, std::uint32_t end) override;

private:
    void BuildLineIndex();
    std::vector<std::uint32_t> starts_;
};

}  // namespace FileSelCtrl
