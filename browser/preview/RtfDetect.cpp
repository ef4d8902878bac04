/*
 * Judges a file by its two ends alone, so a large file costs two small reads. IsRtfFile fetches
 * the ends and LooksLikeRtf decides on the bytes without touching a file.
 */
#include <array>
#include <cctype>

#include "browser/preview/RtfReader.h"
#include "platform/os/ReadOnlyFile.h"

namespace FileSelCtrl {
namespace {

constexpr std::size_t kProbe = 512;

}  // namespace

bool LooksLikeRtf(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail, std::uint64_t length) {
    if (length <= 4 || head.size() < 4) return false;
    static constexpr char kStart[] = "{\\rt";
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(head[i]) != kStart[i]) return false;
    // The first byte from the end that is not padding decides; a tail of nothing but padding
    // answers false.
    for (std::size_t i = tail.size(); i-- > 0;) {
        const std::uint8_t c = tail[i];
        if (c == '\r' || c == '\n' || c == 0) continue;
        return c == '}';
    }
    return false;
}

bool IsRtfFile(const std::string& path) {
    const platform::ReadOnlyFile file(path);
    const std::int64_t size = file.RegularFileSize();
    if (size < 0) return false;
    std::array<std::uint8_t, kProbe> head{};
    const std::int64_t got = file.ReadAt(0, head);
    if (got < 0) return false;
    const auto headBytes = std::span<const std::uint8_t>(head).first(static_cast<std::size_t>(got));
    // A short read counts as the whole file, so head serves as the tail too and no offset below
    // zero is computed.
    if (static_cast<std::size_t>(got) < kProbe) return LooksLikeRtf(headBytes, headBytes, headBytes.size());
    std::array<std::uint8_t, kProbe> tail{};
    if (file.ReadAt(static_cast<std::uint64_t>(size) - kProbe, tail) != static_cast<std::int64_t>(kProbe)) return false;
    return LooksLikeRtf(headBytes, tail, static_cast<std::uint64_t>(size));
}

}  // namespace FileSelCtrl
