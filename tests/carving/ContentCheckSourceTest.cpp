/*
 * Pins down when the content check must answer kNotChecked instead of judging a file: reads that
 * fail, a stop already requested, and bytes that match no checked format. Sample bytes are built
 * in memory, wrapped in a source and handed to CheckContent. The first two tests also check the
 * same bytes through a source that reads in full and expect kWhole, so kNotChecked there comes
 * from the failed read or the stop and not from a bad sample.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "carving/RegisterCarving.h"
#include "engine/scan/StopToken.h"
#include "engine/search/ScanContext.h"
#include "tests/carving/ContentCheckCases.h"
#include "tests/carving/Mp3Samples.h"

namespace qvtest {
namespace {

// Bytes whose reads fail from one offset on, or up to a second one
// (sectors that do not read).
class FailingSource final : public IContentSource {
public:
    // Holds a reference to the bytes, so they must outlive the source. Without failsTo the failing
    // stretch has no end.
    FailingSource(const FileBytes& bytes, std::int64_t failsFrom,
                  std::int64_t failsTo = std::numeric_limits<std::int64_t>::max())
        : bytes_(bytes), failsFrom_(failsFrom), failsTo_(failsTo) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    bool Read(std::int64_t offset, std::span<std::uint8_t> out) override {
        // A read fails as a whole once it overlaps the stretch from failsFrom up to, but not
        // including, failsTo. With 100 and 110, four bytes at 96 end at 100 and succeed, at 97
        // they fail, and at 110 they succeed again. Callers must keep reads within Size().
        if (offset + static_cast<std::int64_t>(out.size()) > failsFrom_ && offset < failsTo_) return false;
        std::copy_n(bytes_.begin() + offset, out.size(), out.begin());
        return true;
    }

private:
    const FileBytes& bytes_;
    std::int64_t failsFrom_;
    std::int64_t failsTo_;
};

struct Sample {
    std::string format;
    FileBytes bytes;
};

std::vector<Sample> Samples() {
    return {{"ZIP", MakeZipSample({{"a.txt", SampleText(200000, 1), true, false}})},
            {"PNG", MakePngSample(200, 200)},
            {"JPEG", MakeJpegSample(400, 300, false)}};
}

TEST(ContentCheckSource, UnreadableBytesAndAStopTellNothing) {
    const CarvingServices services = MakeCarvingServices();
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.format);
        // The first half still reads, which is enough to name the format, so the result carries it
        // even though the verdict stays open.
        FailingSource failing(s.bytes, static_cast<std::int64_t>(s.bytes.size() / 2));
        const ContentCheckResult unreadable = services.CheckContent(failing);
        EXPECT_EQ(unreadable.verdict, ContentVerdict::kNotChecked);
        EXPECT_EQ(unreadable.format, s.format);

        StopToken stop;
        // Stopping before the check starts keeps the outcome independent of timing.
        stop.RequestStop();
        MemoryContentSource source(s.bytes);
        const ContentCheckResult stopped = services.CheckContent(source, &stop);
        EXPECT_EQ(stopped.verdict, ContentVerdict::kNotChecked);
        EXPECT_EQ(services.CheckContent(source, nullptr).verdict, ContentVerdict::kWhole);
    }
}

FileBytes Appended(FileBytes bytes, const std::string& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// An MP3's trailers are read from its end back: a trailer whose marker
// reads but whose fields do not (an unreadable sector between them) tells
// nothing of the file.
TEST(ContentCheckSource, Mp3TrailerFieldsThatDoNotReadTellNothing) {
    const FileBytes frames = WithInfoTag(MakeMp3Sample(60, false), 0, 60 * 417);
    // An APEv2 footer of no items (its size counts the footer alone).
    const FileBytes ape = Appended(frames, std::string("APETAGEX\xD0\x07\0\0\x20\0\0\0", 16) + std::string(16, '\0'));
    // A Lyrics3 v2 block of one field: its size in six digits before "LYRICS200".
    const FileBytes lyrics = Appended(frames, "LYRICSBEGININD0000210000021LYRICS200");
    // The APEv2 footer is 32 bytes with its 8-byte marker first, so failing the last 24 leaves
    // only the marker readable. "LYRICS200" takes the last 9 bytes and the six size digits lie
    // before it, from 15 to 9 bytes before the end.
    const auto apeEnd = static_cast<std::int64_t>(ape.size());
    const auto lyricsEnd = static_cast<std::int64_t>(lyrics.size());
    const struct Case {
        const char* name;
        const FileBytes& bytes;
        std::int64_t failsFrom;
        std::int64_t failsTo;
    } cases[] = {
        {"an APEv2 footer read past its marker", ape, apeEnd - 24, apeEnd},
        {"a Lyrics3 size before its marker", lyrics, lyricsEnd - 15, lyricsEnd - 9},
    };
    const CarvingServices services = MakeCarvingServices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryContentSource intact(c.bytes);
        // Without this, a sample that was never whole could pass the checks below for the wrong
        // reason.
        ASSERT_EQ(services.CheckContent(intact, nullptr).verdict, ContentVerdict::kWhole);
        FailingSource failing(c.bytes, c.failsFrom, c.failsTo);
        const ContentCheckResult result = services.CheckContent(failing, nullptr);
        EXPECT_EQ(result.verdict, ContentVerdict::kNotChecked);
        EXPECT_EQ(result.format, "MP3");
    }
}

TEST(ContentCheckSource, BytesOfNoCheckedFormatTellNothing) {
    // The last case shows that a signature counts only at offset 0: the PNG itself is intact, but
    // 512 zeros stand before it.
    const std::vector<ContentCase> cases = {
        {"noise", Noise(5000, 3), ContentVerdict::kNotChecked},
        {"text", FileBytes{'h', 'e', 'l', 'l', 'o'}, ContentVerdict::kNotChecked},
        {"empty", FileBytes{}, ContentVerdict::kNotChecked},
        {"a PNG's bytes after a sector of zeros", Followed(Zeros(512), MakePngSample(16, 16)), ContentVerdict::kNotChecked},
    };
    ExpectCases(cases, "");
}

}  // namespace
}  // namespace qvtest
