/*
 * Cuts the JPEG embedded near the start of a large recovered picture out of the temporary copy and
 * puts it in the copy's place. The size and name decide whether to try, the head of the file is
 * searched for the markers, and the bytes found go through a scratch file. A false result can mean
 * that the copy was left as it was or that it was removed.
 */
#include "browser/cache/EmbeddedJpeg.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "browser/cache/CTempPathNameSingle.h"

namespace FileSelCtrl {
namespace {

// A fresh file (a leftover of that name is removed first, and nothing that
// is planted there is followed), all bytes written and the size checked.
bool WriteAll(const std::string& path, std::span<const std::uint8_t> bytes) {
    ::unlink(path.c_str());
    const int fd = CTempPathNameSingle::CreateTempFile(path);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is repeated, and a short one continues from the bytes already done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    std::error_code ec;
    return closed && done == bytes.size() && std::filesystem::file_size(path, ec) == bytes.size() && !ec;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> FindEmbeddedJpeg(std::span<const std::uint8_t> head) {
    const std::size_t L = std::min(head.size(), kEmbeddedJpegSearch);
    // Keeps the unsigned L - 4 below from wrapping round on a tiny input.
    if (L < 8) return std::nullopt;
    std::optional<std::size_t> start;
    // Starting at 4 passes over the picture's own start marker at offset 0; stopping 4 early keeps
    // head[i + 2] in range.
    for (std::size_t i = 4; i < L - 4; ++i) {
        if (head[i] != 0xFF) continue;
        if (!start) {
            if (head[i + 1] == 0xD8 && head[i + 2] == 0xFF) {
                start = i;
                // End markers within this stretch are not seen: with a start at 100, the loop's
                // own step makes 2101 the next offset examined.
                i += 2000;
            }
        } else if (head[i + 1] == 0xD9) {
            return std::make_pair(*start, i + 4);
        }
    }
    return std::nullopt;
}

bool ExtractEmbeddedJpeg(const std::string& path, const std::string& scratch) {
    std::vector<std::uint8_t> head(kEmbeddedJpegSearch);
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        // Cut to what was read, so the buffer's zero filling is not searched when the file is
        // short.
        head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    const auto found = FindEmbeddedJpeg(head);
    if (!found) return false;
    // The end may lie two bytes past what was read: only what is there counts.
    const std::size_t end = std::min(found->second, head.size());
    const std::span<const std::uint8_t> stream(head.data() + found->first, end - found->first);
    std::error_code ec;
    bool done = false;
    // The copy is overwritten only after the scratch file is complete; if that write fails, the
    // copy keeps its old content.
    if (WriteAll(scratch, stream)) {
        std::filesystem::copy_file(scratch, path, std::filesystem::copy_options::overwrite_existing, ec);
        done = !ec && std::filesystem::file_size(path, ec) == stream.size() && !ec;
        // A half-copied picture is worse than none: the caller then shows nothing.
        if (!done) std::filesystem::remove(path, ec);
    }
    std::filesystem::remove(scratch, ec);
    return done;
}

bool ReduceLargeJpeg(const std::string& tempPath, const char* name, std::int64_t size) {
    if (name == nullptr || size <= kEmbeddedJpegThreshold || std::strstr(name, ".jpg") == nullptr) return false;
    // The scratch file lies beside the copy, "x.tmp1" for "x.tmp", and is removed by the callee
    // whether or not the copying works.
    return ExtractEmbeddedJpeg(tempPath, tempPath + "1");
}

}  // namespace FileSelCtrl
