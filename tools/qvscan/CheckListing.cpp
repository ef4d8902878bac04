#include "tools/qvscan/CheckListing.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/content/BackgroundContentCheck.h"
#include "engine/scan/StopToken.h"

#include <cstdio>

namespace qvscan {

void CheckListing(const Listing& listing, IStorageDevice& device, const ContentCheckFn& check, const StopToken& stop) {
    for (const auto& [node, path] : listing) {
        if (stop.IsStopped()) return;
        if (!NeedsContentCheck(*node)) continue;
        if (const auto result = CheckFileContent(device, *node, check, &stop))
            SettleByContent(*node->GetProperties(), *result);
    }
}

void PrintCheckedStates(const Listing& listing) {
    int whole = 0, damaged = 0, notChecked = 0;
    for (const auto& [node, path] : listing) {
        const IFileProperties& p = *node->GetProperties();
        const ClusterDoubt& doubt = p.GetClusterDoubt();
        if (p.IsFolder() || !doubt.guessed) continue;
        if (doubt.ContentBroken()) {
            ++damaged;
            std::printf("# damaged\t%s\t%s\n", path.c_str(), ContentBrokenText(doubt.content).c_str());
        } else if (doubt.contentRan && doubt.content.verdict == ContentVerdict::kWhole) {
            ++whole;
        } else {
            ++notChecked;
            std::printf("# not checked\t%s\t%s\n", path.c_str(), ContentNotCheckedText(doubt.content).c_str());
        }
    }
    std::printf("# checked the files whose place is guessed: %d whole, %d damaged, %d not checked\n", whole, damaged,
                notChecked);
}

}  // namespace qvscan
