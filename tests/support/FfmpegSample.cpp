/*
 * Builds an ffmpeg command line and runs it to get a small media file as bytes. The three option
 * builders put the synthetic inputs before the caller's codec options; MakeWithFfmpeg adds the
 * common flags and the output path, runs the tool and reads the file back.
 */
#include "tests/support/FfmpegSample.h"

#include "tests/support/Fixtures.h"
#include "tests/support/Tool.h"

namespace qvtest {

namespace {

const std::vector<std::string> kVideo = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1"};
const std::vector<std::string> kAudio = {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

std::vector<std::string> VideoAndAudio(const std::vector<std::string>& codecs) {
    return Join(Join(kVideo, kAudio), codecs);
}
std::vector<std::string> AudioOnly(const std::vector<std::string>& codecs) { return Join(kAudio, codecs); }
std::vector<std::string> VideoOnly(const std::vector<std::string>& codecs) { return Join(kVideo, codecs); }

std::optional<std::vector<std::uint8_t>> MakeWithFfmpeg(const std::filesystem::path& dir, const std::string& file,
                                                        const std::vector<std::string>& options, std::string* error) {
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    // ffmpeg applies options to the file named after them, so the output path has to come last,
    // behind the inputs and codecs.
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((dir / file).string());
    const ToolRun run = RunTool(args);
    if (!run.Ok()) {
        if (error) *error = file + ": " + run.Describe();
        return std::nullopt;
    }
    return FixtureBytes(dir / file);
}

}  // namespace qvtest
