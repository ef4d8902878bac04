/*
 * Serves pages of lines from a file through one movable read window. OpenFile stores the path and
 * runs the derived class's LoadFile; ShowPage clamps the page asked for and hands it to
 * FormatPage. Derived classes reach the bytes through ReadFirstWindow and EnsureBuffered, which
 * share the window and its bounds.
 */
#include "browser/preview/FilePageSource.h"

#include <algorithm>
#include <fstream>

namespace FileSelCtrl {

// The path must be stored before LoadFile runs, because ReadFirstWindow opens path_.
bool FilePageSource::OpenFile(const std::string& path) {
    path_ = path;
    if (LoadFile()) return true;
    Reset();
    return false;
}

void FilePageSource::Reset() {
    window_.clear();
    window_.shrink_to_fit();
    capacity_ = 0;
    lineCount_ = 0;
    linesPerPage_ = 1;
    length_ = 0;
    windowStart_ = windowEnd_ = 0;
}

std::string FilePageSource::ShowPage(std::int64_t first) {
    if (lineCount_ == 0) return {};
    std::int64_t end = 0;
    ClampPage(lineCount_, linesPerPage_, first, end);
    return FormatPage(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end));
}

// With 100 lines and 30 per page, first 90 becomes 70 and end 100. With 10 lines, first 5 becomes
// 0 and end 10.
void FilePageSource::ClampPage(std::int64_t count, std::int64_t perPage, std::int64_t& first, std::int64_t& end) {
    if (first < 0) first = 0;
    if (count < first + perPage) first = std::max<std::int64_t>(count - perPage, 0);
    end = std::min(first + perPage, count);
}

bool FilePageSource::ReadFirstWindow() {
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileSize) return false;
    length_ = static_cast<std::uint32_t>(size);
    windowStart_ = windowEnd_ = 0;
    capacity_ = std::min(length_, kWindowSize);
    window_.assign(capacity_, 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(window_.data()), capacity_);
    windowEnd_ = static_cast<std::uint32_t>(std::max<std::streamsize>(in.gcount(), 0));
    return true;
}

// The end is summed in 64 bits, since offset plus length can pass the 32-bit range.
std::int64_t FilePageSource::EnsureBuffered(std::uint32_t offset, std::uint32_t length) {
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + length;
    if (offset >= windowStart_ && end <= windowEnd_) return offset - windowStart_;
    // Whatever happens below, the old window no longer stands for the file.
    windowStart_ = windowEnd_ = 0;
    if (length > capacity_) return -1;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return -1;
    in.seekg(offset);
    if (!in || static_cast<std::uint64_t>(in.tellg()) != offset) return -1;
    in.read(reinterpret_cast<char*>(window_.data()), capacity_);
    // Near the end of the file fewer bytes than the capacity arrive. The window then covers just
    // those, and the request fails only if they are fewer than length.
    const auto got = static_cast<std::uint32_t>(std::max<std::streamsize>(in.gcount(), 0));
    windowStart_ = offset;
    windowEnd_ = offset + got;
    return got < length ? -1 : 0;
}

}  // namespace FileSelCtrl
