#include <gtest/gtest.h>

#include <algorithm>

#include "carving/RegisterCarving.h"
#include "engine/scan/StopToken.h"
#include "engine/search/ScanContext.h"
#include "tests/carving/ContentCheckCases.h"

namespace qvtest {
namespace {

// Bytes whose reads fail from one offset on (sectors that do not read).
class FailingSource final : public IContentSource {
public:
    FailingSource(const FileBytes& bytes, std::int64_t failsFrom) : bytes_(bytes), failsFrom_(failsFrom) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    bool Read(std::int64_t offset, std::span<std::uint8_t> out) override {
        if (offset + static_cast<std::int64_t>(out.size()) > failsFrom_) return false;
        std::copy_n(bytes_.begin() + offset, out.size(), out.begin());
        return true;
    }

private:
    const FileBytes& bytes_;
    std::int64_t failsFrom_;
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
        FailingSource failing(s.bytes, static_cast<std::int64_t>(s.bytes.size() / 2));
        const ContentCheckResult unreadable = services.CheckContent(failing);
        EXPECT_EQ(unreadable.verdict, ContentVerdict::kNotChecked);
        EXPECT_EQ(unreadable.format, s.format);

        StopToken stop;
        stop.RequestStop();
        MemoryContentSource source(s.bytes);
        const ContentCheckResult stopped = services.CheckContent(source, &stop);
        EXPECT_EQ(stopped.verdict, ContentVerdict::kNotChecked);
        EXPECT_EQ(services.CheckContent(source, nullptr).verdict, ContentVerdict::kWhole);
    }
}

TEST(ContentCheckSource, BytesOfNoCheckedFormatTellNothing) {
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
