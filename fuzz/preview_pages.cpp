// Runs arbitrary file contents through the preview's text and hex page
// makers and the embedded-picture search. Checks what must hold whatever the
// bytes: line starts rise and end at the file length, no shown line is
// longer than its buffer, pages hold at most a page of lines, and a found
// picture lies inside the searched bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/cache/EmbeddedJpeg.h"
#include "browser/preview/HexPageSource.h"
#include "browser/preview/TextPageSource.h"

namespace {

// The file the page makers read, in a folder of its own that goes at exit.
const std::string& Scratch() {
    static std::string folder;
    static const std::string path = [] {
        char name[] = "/tmp/fuzz-preview-XXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        folder = name;
        std::atexit([] {
            std::filesystem::remove_all(folder);
        });
        return folder + "/input.bin";
    }();
    return path;
}

std::size_t CountLines(const std::string& page) {
    std::size_t lines = 0;
    for (std::size_t at = page.find("\r\n"); at != std::string::npos; at = page.find("\r\n", at + 2)) ++lines;
    return lines;
}

void CheckText(const std::string& path, std::size_t size, int perPage) {
    FileSelCtrl::TextPageSource text;
    if (!text.OpenFile(path)) {
        if (size != 0) std::abort();  // a readable file of a few bytes is always shown
        return;
    }
    const auto& starts = text.LineStarts();
    if (starts.empty() || starts.front() != 0 || starts.back() != size) std::abort();
    for (std::size_t i = 1; i < starts.size(); ++i)
        if (starts[i] <= starts[i - 1]) std::abort();
    text.SetLinesPerPage(perPage);
    for (std::int64_t first : {std::int64_t{0}, std::int64_t{text.GetLineCount()} / 2, std::int64_t{text.GetLineCount()}}) {
        const std::string page = text.ShowPage(first);
        if (CountLines(page) > static_cast<std::size_t>(perPage)) std::abort();
        std::size_t lineStart = 0;
        for (std::size_t at = page.find("\t\r\n"); at != std::string::npos; at = page.find("\t\r\n", lineStart)) {
            if (at - lineStart > FileSelCtrl::TextPageSource::kMaxLineBytes) std::abort();
            lineStart = at + 3;
        }
    }
    for (std::uint32_t line = 0; line < text.GetLineCount(); line += 7)
        if (text.OffsetToLine(text.LineToOffset(line)) != line) std::abort();
}

void CheckHex(const std::string& path, std::size_t size, int perPage) {
    FileSelCtrl::HexPageSource hex;
    if (!hex.OpenFile(path)) return;
    if (hex.GetLineCount() != (size + 15) / 16) std::abort();
    hex.SetLinesPerPage(perPage);
    const std::string page = hex.ShowPage(hex.GetLineCount());
    if (CountLines(page) > static_cast<std::size_t>(perPage) + 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto found = FileSelCtrl::FindEmbeddedJpeg({data, size});
    if (found && (found->first < 4 || found->second <= found->first || found->second > size)) std::abort();
    if (size > 65536) return 0;
    const std::string& path = Scratch();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const int perPage = size > 0 ? 1 + data[0] % 40 : 1;
    CheckText(path, size, perPage);
    CheckHex(path, size, perPage);
    return 0;
}
