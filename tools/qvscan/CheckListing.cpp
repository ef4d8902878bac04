#include "tools/qvscan/CheckListing.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/content/BackgroundContentCheck.h"
#include "engine/content/CheckPool.h"
#include "engine/scan/StopToken.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <optional>
#include <utility>

namespace qvscan {

namespace {

// The checks handed to each thread of the pool at a time: enough that a
// thread finds the next one waiting while this thread sets an answer.
constexpr std::size_t kChecksPerThread = 4;

}  // namespace

ChecksEnd CheckListing(const Listing& listing, IStorageDevice& device, const ContentCheckFn& check,
                       const StopToken& stop, CheckPool* pool) {
    CheckPool& threads = pool ? *pool : CheckPool::Shared();
    ChecksEnd end;
    DamageMap* map = device.GetDamageMap();
    // A stop is not held up by reads of a dying disk, nor by its pauses.
    const DamageStopScope damageStop(&device, [&stop] { return stop.IsStopped(); });
    // A few checks a thread are handed in at a time (a deep listing may hold
    // a million files): the oldest answer is set before the next file is.
    const std::size_t mostInFlight = kChecksPerThread * std::max(1u, threads.Threads());
    std::deque<std::pair<CFileNode*, std::future<std::optional<ContentCheckResult>>>> checks;
    // The answers are set in the listing's order, on this thread.
    const auto settleOldest = [&checks, &stop] {
        std::optional<ContentCheckResult> result;
        try {
            result = checks.front().second.get();
        } catch (const std::exception& e) {
            // A check that could not finish said nothing of the file.
            std::fprintf(stderr, "qvscan: a content check ended early (%s); the file stays not checked\n", e.what());
        }
        if (result && !stop.IsStopped()) SettleByContent(*checks.front().first->GetProperties(), *result);
        checks.pop_front();
    };
    for (const auto& [node, path] : listing) {
        // Neither a stop nor a silent disk leaves reads to do.
        if (stop.IsStopped() || (map && map->StoppedAnswering())) break;
        if (!NeedsContentCheck(*node)) continue;
        if (checks.size() >= mostInFlight) settleOldest();
        CFileNode* file = node;
        checks.emplace_back(file, threads.Run([&device, &check, &stop, map, file] {
            if (stop.IsStopped() || (map && map->StoppedAnswering())) return std::optional<ContentCheckResult>();
            return CheckFileContent(device, *file, check, &stop);
        }));
    }
    while (!checks.empty()) settleOldest();
    end.stopped = stop.IsStopped();
    end.diskSilent = map && map->StoppedAnswering();
    return end;
}

int SayChecksEnd(const char* command, const ChecksEnd& end, int status) {
    if (end.diskSilent) {
        std::fprintf(stderr, "qvscan %s: the disk stopped answering during the checks; the files not checked by "
                             "then stay not checked\n",
                     command);
        std::printf("# the disk stopped answering during the checks: the files whose bytes were not read stay not "
                    "checked\n");
    }
    if (end.stopped) {
        std::fprintf(stderr, "qvscan %s: stopped during the checks; the files not checked by then stay not checked\n",
                     command);
        std::printf("# Stopped: the checks did not finish; the files they had not reached are not checked\n");
        return kExitStopped;
    }
    if (end.diskSilent && status == 0) return 1;
    return status;
}

void PrintCheckedStates(const Listing& listing, bool fileLines) {
    int whole = 0, damaged = 0, notChecked = 0;
    for (const auto& [node, path] : listing) {
        const IFileProperties& p = *node->GetProperties();
        const ClusterDoubt& doubt = p.GetClusterDoubt();
        if (p.IsFolder() || !doubt.guessed) continue;
        // Counted as its row says it is.
        const ListedVerdict verdict = ListedVerdictOf(p);
        if (verdict == ListedVerdict::kDamaged) {
            ++damaged;
            if (fileLines) std::printf("# damaged\t%s\t%s\n", path.c_str(), ListedDamageText(p).c_str());
        } else if (verdict == ListedVerdict::kWhole) {
            ++whole;
        } else {
            ++notChecked;
            if (fileLines)
                std::printf("# not checked\t%s\t%s\n", path.c_str(),
                            ContentNotCheckedText(doubt.content, doubt.recordsOnly).c_str());
        }
    }
    std::printf("# checked the files whose bytes decide whether they are whole: %d whole, %d damaged, %d not checked\n",
                whole, damaged, notChecked);
}

}  // namespace qvscan
