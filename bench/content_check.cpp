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
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    // The process's peak: the sample's bytes and the check's memory, when
    // the row runs alone.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetLabel(VerdictWord(result.verdict));
}

// A document of `pages` pages of about 90 bytes each, the shape of a large
// report or scan: a balanced page tree of at most 100 kids a node, every page
// drawing the one deflated content stream. The check holds what it needs of
// each object; its peak memory is this row's.
FileBytes ManyPagePdf(int pages) {
    // Written straight into its bytes, room made once: making the sample
    // takes little more memory than the sample itself, below the check's.
    struct Text {
        FileBytes bytes;
        std::size_t size() const { return bytes.size(); }
        Text& operator+=(const std::string& text) {
            bytes.insert(bytes.end(), text.begin(), text.end());
            return *this;
        }
    } pdf;
    pdf.bytes.reserve(static_cast<std::size_t>(pages) * 112 + 4096);
    pdf += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets(3, 0);  // by object number - 1
    const auto object = [&](std::size_t number, const std::string& body) {
        if (offsets.size() < number) offsets.resize(number, 0);
        offsets[number - 1] = pdf.size();
        pdf += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::string text = "BT /F1 12 Tf 72 720 Td (A page) Tj ET\n";
    std::string packed(compressBound(static_cast<uLong>(text.size())), '\0');
    uLongf length = static_cast<uLongf>(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 9);
    packed.resize(length);
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(3, "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
                  "\nendstream");
    // The tree's levels from the pages up: each node takes up to 100 of the
    // level below; the root, object 2, the last few.
    std::size_t next = 4;
    std::vector<std::vector<std::size_t>> levels(1);
    for (int i = 0; i < pages; ++i) levels[0].push_back(next++);
    while (levels.back().size() > 100) {
        std::vector<std::size_t> up;
        for (std::size_t i = 0; i < levels.back().size(); i += 100) up.push_back(next++);
        levels.push_back(std::move(up));
    }
    levels.push_back({2});
    std::vector<std::size_t> parent(next, 0), leaves(next, 1);
    for (std::size_t l = 0; l + 1 < levels.size(); ++l)
        for (std::size_t i = 0; i < levels[l].size(); ++i) parent[levels[l][i]] = levels[l + 1][i / 100];
    for (const std::size_t page : levels[0])
        object(page, "<< /Type /Page /Parent " + std::to_string(parent[page]) + " 0 R /Contents 3 0 R >>");
    for (std::size_t l = 1; l < levels.size(); ++l) {
        for (std::size_t j = 0; j < levels[l].size(); ++j) {
            const std::size_t node = levels[l][j];
            std::string kids;
            leaves[node] = 0;
            for (std::size_t k = j * 100; k < std::min(levels[l - 1].size(), j * 100 + 100); ++k) {
                kids += std::to_string(levels[l - 1][k]) + " 0 R ";
                leaves[node] += leaves[levels[l - 1][k]];
            }
            const std::string up = node == 2 ? "" : " /Parent " + std::to_string(parent[node]) + " 0 R";
            object(node, "<< /Type /Pages" + up + " /Kids [" + kids + "] /Count " + std::to_string(leaves[node]) + " >>");
        }
    }
    const std::size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    for (const std::size_t at : offsets) {
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", at);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return std::move(pdf.bytes);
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
    // One check at a time: its verdict labelled, its peak memory the row's.
    Register("PDF_1M_pages", [] { return ManyPagePdf(1000000); }, true);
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
