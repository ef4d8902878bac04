// Real container files made by ffmpeg for the carving tests: test-pattern
// video and a sine tone, one second each, in the container the file name's
// extension picks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

// ffmpeg's input and codec options for a file with video and audio, audio
// only or video only.
std::vector<std::string> VideoAndAudio(const std::vector<std::string>& codecs);
std::vector<std::string> AudioOnly(const std::vector<std::string>& codecs);
std::vector<std::string> VideoOnly(const std::vector<std::string>& codecs);

// Runs ffmpeg to write `dir / file`; its bytes, or nothing (with `error`
// saying why) when ffmpeg failed.
std::optional<std::vector<std::uint8_t>> MakeWithFfmpeg(const std::filesystem::path& dir, const std::string& file,
                                                        const std::vector<std::string>& options, std::string* error);

}  // namespace qvtest
