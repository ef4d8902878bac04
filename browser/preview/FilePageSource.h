// The file side of the text and hex views of the preview dialog: one read
// window of at most 1 MiB over a temporary copy, a count of lines, and the
// text of one page at a time. The file is opened for the first window and
// again for every window move, never kept open. No widgets: the views and
// the tests use it alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace FileSelCtrl {

class FilePageSource {
public:
    // Files above this size (and of 4 GiB or more) are not shown.
    static constexpr std::uint64_t kMaxFileSize = 104857600;
    static constexpr std::uint32_t kWindowSize = 1048576;

    virtual ~FilePageSource() = default;

    // Stores the path and loads the file; on failure every count is 0.
    bool OpenFile(const std::string& path);
    // The text of the page that starts at `first` (clamped so that a page
    // is full when the file has that many lines); empty without lines.
    std::string ShowPage(std::int64_t first);

    virtual std::uint32_t OffsetToLine(std::uint32_t offset) const = 0;
    virtual std::uint32_t LineToOffset(std::uint32_t line) const = 0;

    std::uint32_t GetLineCount() const { return lineCount_; }
    int GetLinesPerPage() const { return linesPerPage_; }
    void SetLinesPerPage(int lines) { linesPerPage_ = lines > 0 ? lines : 1; }

    // The page [first, end) for `first` as asked: first is lowered so that
    // the page reaches the last line, never below 0; end is at most the
    // line count. Signed, so a page longer than the file starts at 0.
    static void ClampPage(std::int64_t count, std::int64_t perPage, std::int64_t& first, std::int64_t& end);

protected:
    virtual bool LoadFile() = 0;
    virtual std::string FormatPage(std::uint32_t first, std::uint32_t end) = 0;

    bool ReadFirstWindow();
    // Where [offset, offset + length) starts in the window, reading the window
    // anew from offset when it is not all there; -1 when the file cannot be
    // read there or ends before. A failed read leaves no window behind, so
    // no later request is answered from bytes that were not read now.
    std::int64_t EnsureBuffered(std::uint32_t offset, std::uint32_t length);
    const std::uint8_t* Window() const { return window_.data(); }
    void Reset();

    std::uint32_t lineCount_ = 0;
    std::uint32_t length_ = 0;

private:
    std::string path_;
    std::vector<std::uint8_t> window_;
    std::uint32_t capacity_ = 0;
    std::uint32_t windowStart_ = 0, windowEnd_ = 0;
    int linesPerPage_ = 1;
};

// A byte of the file as the views show it: below 0x1E it becomes `replacement`.
inline char ShownByte(std::uint8_t byte, char replacement) {
    return byte < 0x1E ? replacement : static_cast<char>(byte);
}

// The hex view's character column shows printable ASCII only: any other byte
// would be drawn as a replacement glyph or start a multi-byte character.
inline char HexShownByte(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.'; }

}  // namespace FileSelCtrl
