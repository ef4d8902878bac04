#include "tools/qvscan/CheckListing.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/content/BackgroundContentCheck.h"
#include "engine/content/CheckPool.h"
#include "engine/scan/StopToken.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "storage/IStorageDevice.h"

#include <cstdio>
#include <exception>
#include <future>
#include <optional>
#include <vector>

namespace qvscan {

ChecksEnd CheckListing(const Listing& listing, IStorageDevice& device, const ContentCheckFn& check,
                       const StopToken& stop) {
    ChecksEnd end;
    DamageMap* map = device.GetDamageMap();
    // A stop is not held up by reads of a dying disk, nor by its pauses.
    const DamageStopScope damageStop(&device, [&stop] { return stop.IsStopped(); });
    std::vector<std::pair<CFileNode*, std::future<std::optional<ContentCheckResult>>>> checks;
    for (const auto& [node, path] : listing) {
        if (!NeedsContentCheck(*node)) continue;
        CFileNode* file = node;
        checks.emplace_back(file, CheckPool::Shared().Run([&device, &check, &stop, map, file] {
            // Neither a stop nor a silent disk leaves reads to do.
            if (stop.IsStopped() || (map && map->StoppedAnswering())) return std::optional<ContentCheckResult>();
            return CheckFileContent(device, *file, check, &stop);
        }));
    }
    // The answers are set in the listing's order, on this thread.
    for (auto& [node, answer] : checks) {
        std::optional<ContentCheckResult> result;
        try {
            result = answer.get();
        } catch (const std::exception& e) {
            // A check that could not finish said nothing of the file.
            std::fprintf(stderr, "qvscan: a content check ended early (%s); the file stays not checked\n", e.what());
        }
        if (result && !stop.IsStopped()) SettleByContent(*node->GetProperties(), *result);
    }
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
        if (doubt.ContentBroken()) {
            ++damaged;
            if (fileLines) std::printf("# damaged\t%s\t%s\n", path.c_str(), ContentBrokenText(doubt.content).c_str());
        } else if (doubt.contentRan && doubt.content.verdict == ContentVerdict::kWhole) {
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
