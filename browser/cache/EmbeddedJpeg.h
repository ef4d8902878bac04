// Cuts the first JPEG stream embedded in a large file (the preview picture a
// camera stores inside its photo) out of the file and puts it in its place,
// so the preview pane and the thumbnails decode a small picture instead.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace FileSelCtrl {

// Files above this size named ".jpg" are shown from their embedded picture.
inline constexpr std::int64_t kEmbeddedJpegThreshold = 18874368;
// Only this many bytes at the start of a file are searched.
inline constexpr std::size_t kEmbeddedJpegSearch = 262144;

// [start, end) of the first embedded stream in the bytes: a start marker
// FF D8 FF from offset 4 on (the file's own marker at 0 is skipped) and the
// first FF D9 at least 2001 bytes after it, the end two bytes past that.
std::optional<std::pair<std::size_t, std::size_t>> FindEmbeddedJpeg(std::span<const std::uint8_t> head);

// Writes the embedded stream to `scratch`, checks that all of it is there,
// copies it over `path` and removes `scratch` again. True when `path` now
// holds the stream; on false `path` is as it was (or, when the final copy
// fails half-way, removed rather than left half-written).
bool ExtractEmbeddedJpeg(const std::string& path, const std::string& scratch);

// The cut-out for a recovered copy of a found file when its size and name
// call for it (size above the threshold, ".jpg" in the name, case-sensitive);
// the scratch file is the copy's name with "1" appended.
bool ReduceLargeJpeg(const std::string& tempPath, const char* name, std::int64_t size);

}  // namespace FileSelCtrl
