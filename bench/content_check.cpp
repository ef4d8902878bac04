// The content check per format: bytes checked per second on one core, and on
// every core at once (as the check pool runs them), over intact files made
// here (libjpeg and zlib for the compressed ones). Decoding a JPEG's scan
// data is the one heavy step; the rest are walks and CRCs.
// The hostile rows are files made to cost a check memory or time (a huge
// progressive JPEG, one of hundreds of scans, an inflate bomb, TIFFs whose
// directories fan out): each must end within the check's bounds, and its
// label gives the verdict. Each sample is made when its row first runs, so a
// run of one row (--benchmark_filter) holds only its own bytes: its peak
// memory is the check's.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <mutex>

#include "carving/check/CheckContent.h"
#include "engine/content/CheckPool.h"
#include "tests/support/ContentSamples.h"
#include "tests/support/HostileContent.h"

namespace {

using qvtest::FileBytes;

void RunCheck(benchmark::State& state, const FileBytes& bytes) {
    MemoryContentSource source(bytes);
    for (auto _ : state) {
        const ContentCheckResult result = CheckContent(source, nullptr);
        if (result.verdict == ContentVerdict::kBroken) state.SkipWithError("an intact sample did not check");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

const char* VerdictWord(ContentVerdict verdict) {
    switch (verdict) {
        case ContentVerdict::kWhole: return "whole";
        case ContentVerdict::kBroken: return "broken";
        case ContentVerdict::kStructureOnly: return "structure only";
        case ContentVerdict::kNotChecked: break;
    }
    return "not checked";
}

void RunHostile(benchmark::State& state, const FileBytes& bytes) {
    MemoryContentSource source(bytes);
    ContentCheckResult result;
    for (auto _ : state) {
        result = CheckContent(source, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.SetLabel(VerdictWord(result.verdict));
}

// An intact row runs on one core, and one check per core at once (the
// second row's bytes per second over all cores, real time); a hostile row on
// one core. The threads of a row make its sample once.
void Register(const char* name, std::function<FileBytes()> make, bool hostile = false) {
    struct Sample {
        std::once_flag made;
        FileBytes bytes;
    };
    auto sample = std::make_shared<Sample>();
    auto* row = benchmark::RegisterBenchmark(name, [sample, make = std::move(make), hostile](benchmark::State& state) {
                    std::call_once(sample->made, [&] { sample->bytes = make(); });
                    if (hostile) RunHostile(state, sample->bytes);
                    else RunCheck(state, sample->bytes);
                })
                    ->Unit(benchmark::kMillisecond);
    if (!hostile) row->UseRealTime()->Threads(1)->Threads(static_cast<int>(CheckPool::CoreCount()));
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
    Register("hostile/JPEG_progressive_19000x19000", [] { return qvtest::MakeZeroProgressiveJpeg(19000, 19000, 1, 0); },
             true);
    Register("hostile/JPEG_8192x8192_883_scans", [] { return qvtest::MakeZeroProgressiveJpeg(8192, 8192, 63, 13); }, true);
    // A few hundred bytes of arithmetic-coded scans over a million blocks
    // each, as an Exif thumbnail: one, and a hundred in one 52 KB photo.
    Register("hostile/JPEG_1_costly_arithmetic_thumbnail",
             [] { return qvtest::MakeJpegWithThumbnails(1, qvtest::MakeFlatArithmeticJpeg(8192, 8192, 20)); }, true);
    Register("hostile/JPEG_100_costly_arithmetic_thumbnails",
             [] { return qvtest::MakeJpegWithThumbnails(100, qvtest::MakeFlatArithmeticJpeg(8192, 8192, 20)); }, true);
    Register("hostile/JPEG_arithmetic_11200x11200_20_flat_scans",
             [] { return qvtest::MakeFlatArithmeticJpeg(11200, 11200, 20); }, true);
    Register("hostile/ZIP_8GiB_of_zeros", [] { return qvtest::MakeZipOfZeros(std::uint64_t{8} << 30); }, true);
    Register("hostile/TIFF_fan_out_512_dirs_1M_offsets", [] { return qvtest::MakeFanOutTiff(512, 1u << 20, false); },
             true);
    Register("hostile/TIFF_looping_512_dirs_1M_offsets", [] { return qvtest::MakeFanOutTiff(512, 1u << 20, true); },
             true);
    Register("hostile/TIFF_100_SubIFD_tags_1M_zeros", [] { return qvtest::MakeSubIfdZerosTiff(100, 1u << 20); }, true);
    return 0;
}();

}  // namespace
