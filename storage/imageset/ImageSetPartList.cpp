/*
 * Finds the part files of an image set from the text list beside its header. FindPart runs the
 * whole path: PartListPath names the list, ReadPartList loads just enough of it, SplitPartLines
 * cuts it into lines, and ResolvePartLine turns the wanted line into a path in the header's
 * folder. Each step that can fail answers nullopt, which FindPart passes on.
 */
#include "storage/imageset/ImageSetPartList.h"

#include "storage/CFileHandle.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace imageset {

namespace {
constexpr std::size_t kLineBytes = 269;  // longest line piece the reader takes at once
}

std::optional<fs::path> PartListPath(const fs::path& headerPath) {
    std::string name = headerPath.filename().string();
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    // The dot is kept and only the last extension goes: "set.v2.img" becomes "set.v2.qzl".
    return headerPath.parent_path() / (name.substr(0, dot + 1) + "qzl");
}

std::vector<std::string> SplitPartLines(const std::string& text, std::size_t count) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (lines.size() < count && pos < text.size()) {
        std::size_t end = pos;
        // A line of 300 bytes becomes pieces of 269 and 31 bytes, and the second counts as a line
        // of its own, which moves the index of every later part up by one.
        while (end < text.size() && end - pos < kLineBytes) {
            if (text[end++] == '\n') break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

std::optional<fs::path> ResolvePartLine(const std::string& line, const fs::path& folder) {
    std::string name = line;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    // Lists written elsewhere name parts by full paths with either separator;
    // only the file name counts.
    auto slash = name.find_last_of("/\\");
    // "D:\images\disk.002" is cut to "disk.002".
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // "." and ".." would name a folder, and a NUL would end the path early when it is passed on as
    // a C string.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return std::nullopt;
    return (folder.empty() ? fs::path(".") : folder) / name;
}

bool IsRegularFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::vector<std::string>> ReadPartList(const fs::path& headerPath, std::size_t count) {
    auto listPath = PartListPath(headerPath);
    // Tested before the open, because opening a FIFO for reading can block.
    if (!listPath || !IsRegularFile(*listPath)) return std::nullopt;
    CFileHandle list(listPath->string(), CFileHandle::kRead);
    std::int64_t size = 0;
    if (!list.IsOpen() || !list.GetSize(&size)) return std::nullopt;
    // No more than `count` pieces of the longest line can matter.
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(count * kLineBytes)));
    // For part 2 the count is 3, so at most 807 bytes are loaded however large the list is.
    std::string text(want, '\0');
    std::size_t got = 0;
    while (got < want) {
        std::uint32_t n = list.Read(text.data() + got, static_cast<std::uint32_t>(want - got));
        if (n == 0) break;
        got += n;
    }
    // Drops the zero bytes left over when the file gave less than its size promised, so they
    // cannot end up in a line.
    text.resize(got);
    return SplitPartLines(text, count);
}

std::optional<fs::path> FindPart(const fs::path& headerPath, std::int32_t index, std::int32_t partCount) {
    if (index < 0 || index >= partCount) return std::nullopt;
    // Lines have no fixed length, so line `index` is found only by splitting all the lines before
    // it.
    auto lines = ReadPartList(headerPath, static_cast<std::size_t>(index) + 1);
    if (!lines || lines->size() <= static_cast<std::size_t>(index)) return std::nullopt;
    auto part = ResolvePartLine((*lines)[static_cast<std::size_t>(index)], headerPath.parent_path());
    if (!part || !IsRegularFile(*part)) return std::nullopt;
    return part;
}

}  // namespace imageset
