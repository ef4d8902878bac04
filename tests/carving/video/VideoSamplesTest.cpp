// Real files of every video container the carving knows: made at test time by
// ffmpeg (skipped without it) and taken from the shared camera and program
// samples (skipped without them). Each goes through the raw search's dispatch
// and its analyser's size walk, with random bytes after it on the device.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "carving/registry/RawAnalyserRegistry.h"
#include "tests/carving/CarveSample.h"
#include "tests/support/FfmpegSample.h"
#include "tests/carving/video/VideoCarve.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

enum class SizeRule {
    kExact,     // the carved file is the file
    kTypeOnly,  // the container does not tell its end
};

struct Sample {
    const char* file;  // its extension picks ffmpeg's container
    std::vector<std::string> options;
    int typeId;
    SizeRule rule;
};

}  // namespace

TEST(VideoSamples, FfmpegFilesGetTypeAndSize) {
    QV_SKIP_WITHOUT_TOOLS("ffmpeg");
    const Sample samples[] = {
        {"a.mp4", qvtest::VideoAndAudio({"-c:v", "mpeg4", "-c:a", "aac", "-shortest"}), 44, SizeRule::kExact},
        {"a.m4a", qvtest::AudioOnly({"-c:a", "aac"}), 45, SizeRule::kExact},
        {"a.m4v", qvtest::VideoOnly({"-c:v", "mpeg4"}), 46, SizeRule::kExact},
        {"a.mov", qvtest::VideoAndAudio({"-c:v", "mpeg4", "-c:a", "aac"}), 42, SizeRule::kExact},
        {"a.3gp", qvtest::VideoAndAudio({"-c:v", "h263", "-s", "128x96", "-c:a", "aac", "-ar", "8000", "-ac", "1"}), 2, SizeRule::kExact},
        {"a.3g2", qvtest::VideoAndAudio({"-c:v", "h263", "-s", "128x96", "-c:a", "aac", "-ar", "8000", "-ac", "1"}), 2, SizeRule::kExact},
        {"a.avi", qvtest::VideoAndAudio({"-c:v", "mpeg4", "-c:a", "pcm_s16le"}), 10, SizeRule::kExact},
        {"a.wav", qvtest::AudioOnly({}), 67, SizeRule::kExact},
        {"a.wmv", qvtest::VideoAndAudio({"-c:v", "wmv2", "-c:a", "wmav2"}), 8, SizeRule::kExact},
        {"a.wma", qvtest::AudioOnly({"-c:a", "wmav2"}), 7, SizeRule::kExact},
        {"a.mkv", qvtest::VideoAndAudio({"-c:v", "mpeg4", "-c:a", "pcm_s16le"}), 96, SizeRule::kExact},
        {"a.webm", qvtest::VideoOnly({"-c:v", "libvpx"}), 96, SizeRule::kExact},
        {"a.flv", qvtest::VideoAndAudio({"-c:v", "flv1", "-c:a", "pcm_s16le", "-ar", "44100"}), 90, SizeRule::kExact},
        {"a.swf", qvtest::VideoOnly({"-c:v", "flv1"}), 62, SizeRule::kExact},
        // ffmpeg's DATA chunk declares 10 bytes more than it writes.
        {"a.rm", qvtest::AudioOnly({"-c:a", "ac3"}), 94, SizeRule::kTypeOnly},
        {"b.rm", qvtest::VideoAndAudio({"-c:v", "rv10", "-c:a", "ac3"}), 95, SizeRule::kTypeOnly},
        {"a.mpg", qvtest::VideoAndAudio({"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"}), 109, SizeRule::kExact},
        {"a.vob", qvtest::VideoAndAudio({"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"}), 109, SizeRule::kExact},
    };
    qvtest::TempDir dir("qvvideo");
    for (const Sample& s : samples) {
        // New analysers for each file, as each raw search makes them: the MPG
        // analyser rejects a stream inside the one it accepted last.
        RawAnalyserRegistry registry;
        std::string error;
        const auto bytes = qvtest::MakeWithFfmpeg(dir.path(), s.file, s.options, &error);
        if (!bytes) {
            ADD_FAILURE() << error;
            continue;
        }
        ASSERT_TRUE(bytes && !bytes->empty()) << s.file;
        IRawFileAnalyser* analyser = qvtest::DispatchSample(registry, *bytes);
        ASSERT_NE(analyser, nullptr) << s.file;
        const auto r = qvtest::CarveSample(*analyser, *bytes);
        EXPECT_EQ(r.typeId, s.typeId) << s.file;
        if (s.rule != SizeRule::kTypeOnly) {
            EXPECT_EQ(r.size, static_cast<std::int64_t>(bytes->size())) << s.file;
        }
    }
}

// Files written by other programs (cut short after their headers): the type
// only.
TEST(VideoSamples, SharedSamplesGetType) {
    const auto folder = qvtest::SharedFixtures() / "exiftool-samples";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << folder << " is not there";
    const struct {
        const char* file;
        int typeId;
    } samples[] = {
        {"ASF.wmv", 8},          {"Matroska.mkv", 96}, {"Flash.flv", 90}, {"Flash.swf", 62}, {"Real.rm", 94},
        {"QuickTime.m4a", 45},   {"RIFF.avi", 10},     {"RIFF.wav", 67},
    };
    RawAnalyserRegistry registry;
    for (const auto& s : samples) {
        const auto bytes = qvtest::FixtureBytes(folder / s.file);
        ASSERT_TRUE(bytes) << s.file;
        IRawFileAnalyser* analyser = qvtest::DispatchSample(registry, *bytes);
        ASSERT_NE(analyser, nullptr) << s.file;
        EXPECT_EQ(qvtest::CarveSample(*analyser, *bytes).typeId, s.typeId) << s.file;
    }
}
