// The content check per format: bytes checked per second on one core, over
// intact files made here (libjpeg and zlib for the compressed ones). Decoding
// a JPEG's scan data is the one heavy step; the rest are walks and CRCs.
#include <benchmark/benchmark.h>

#include <functional>

#include "carving/check/CheckContent.h"
#include "tests/support/ContentSamples.h"

namespace {

using qvtest::FileBytes;

void RunCheck(benchmark::State& state, const FileBytes& bytes) {
    MemoryContentSource source(bytes);
    for (auto _ : state) {
        const ContentCheckResult result = CheckContent(source, nullptr);
        if (result.verdict == ContentVerdict::kBroken)
            state.SkipWithError("an intact sample did not check");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void Register(const char* name, const std::function<FileBytes()>& make) {
    benchmark::RegisterBenchmark(name, [bytes = make()](benchmark::State& state) { RunCheck(state, bytes); })
        ->Unit(benchmark::kMillisecond);
}

const int kRegistered = [] {
    Register("JPEG_baseline_12MP", [] { return qvtest::MakeJpegSample(4000, 3000, false); });
    Register("JPEG_progressive_12MP", [] { return qvtest::MakeJpegSample(4000, 3000, true); });
    Register("PNG_2MP", [] { return qvtest::MakePngSample(1600, 1200, 65536); });
    Register("ZIP_deflated_text", [] {
        std::vector<qvtest::ZipSampleMember> members;
        for (int i = 0; i < 20; ++i)
            members.push_back({"part" + std::to_string(i) + ".xml", qvtest::SampleText(1 << 20, static_cast<std::uint32_t>(i))});
        return qvtest::MakeZipSample(members);
    });
    Register("PDF_400_pages", [] { return qvtest::MakePdfSample(400, 20); });
    Register("MP4_64MB", [] { return qvtest::MakeMp4Sample(64u << 20); });
    Register("WAV_64MB", [] { return qvtest::MakeWavSample(64u << 20); });
    return 0;
}();

}  // namespace
