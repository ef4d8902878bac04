/*
 * Finds overlapping files with one sweep over sorted sector ranges instead of comparing every
 * pair. The runs of each file in doubt for sharing become spans of device sectors, ordered by
 * device and start. The sweep then holds each span against the two furthest-reaching ones before
 * it.
 */
#include "engine/writer/SharedClaims.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/writer/FileClusterLocator.h"

namespace writer {

std::vector<std::ptrdiff_t> SharingPartners(const std::vector<FileToWrite>& files, IFileClusterLocator& locator) {
    struct Span {
        const IStorageDevice* device;
        std::int64_t first, end;  // device sectors
        std::ptrdiff_t file;
    };
    std::vector<Span> spans;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const IFileProperties* p = files[i].node ? files[i].node->GetProperties() : nullptr;
        if (!p || p->GetClusterDoubt().shared <= 0) continue;
        const std::unique_ptr<IDataRunList> runs = p->CreateDataRunList();
        ClusterGeometry g;
        if (!runs || runs->IsResident() || !locator.Locate(files[i].node, g) || g.sectorsPerCluster <= 0) continue;
        for (const DataRun* run = runs->GetFirstRun(); run; run = runs->GetNextRun()) {
            std::int64_t first = 0, count = 0;
            // Runs that have no place on the device or whose sectors overflow are left out. With 8
            // sectors per cluster and base 2048, a run of 4 clusters at 10 covers sectors 2128 up
            // to, not including, 2160.
            if (run->IsSparse() || run->start < 0 || run->length <= 0 ||
                __builtin_mul_overflow(run->start, static_cast<std::int64_t>(g.sectorsPerCluster), &first) ||
                __builtin_add_overflow(first, g.clusterBase, &first) ||
                __builtin_mul_overflow(run->length, static_cast<std::int64_t>(g.sectorsPerCluster), &count) ||
                first > INT64_MAX - count)
                continue;
            spans.push_back({files[i].device, first, first + count, static_cast<std::ptrdiff_t>(i)});
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        // std::less orders unrelated pointers reliably, which a plain < does not promise.
        return a.device != b.device ? std::less<const IStorageDevice*>()(a.device, b.device) : a.first < b.first;
    });
    std::vector<std::ptrdiff_t> partner(files.size(), -1);
    // The two spans reaching furthest so far, of two different files: a span
    // that starts before either's end overlaps it.
    const Span* reach[2] = {nullptr, nullptr};
    for (const Span& s : spans) {
        // Sector numbers of different devices cannot be compared, so the sweep starts afresh.
        if (reach[0] && reach[0]->device != s.device) reach[0] = reach[1] = nullptr;
        for (const Span* r : reach) {
            // The sort guarantees that r starts no later than s, so its end alone decides; spans
            // that merely touch do not overlap.
            if (!r || r->file == s.file || r->end <= s.first) continue;
            if (partner[s.file] < 0) partner[s.file] = r->file;
            if (partner[r->file] < 0) partner[r->file] = s.file;
            // If the other span reaches past this start too, it overlaps r as well and already has
            // a partner.
            break;
        }
        if (!reach[0] || s.end > reach[0]->end) {
            // The old furthest span moves down only when it is another file's; two spans of one
            // file would hide the overlap with a second file.
            if (reach[0] && reach[0]->file != s.file) reach[1] = reach[0];
            reach[0] = &s;
        } else if (s.file != reach[0]->file && (!reach[1] || s.end > reach[1]->end)) {
            reach[1] = &s;
        }
    }
    return partner;
}

}  // namespace writer
