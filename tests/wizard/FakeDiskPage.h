// The results page over fake disks: each disk of the machine's double a
// target of the page's graph, scanned in turn with the engine's own
// controllers, the page in a window of the program's size. For the tests of
// what the window does when a disk falls silent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/storage/FakeDisk.h"
#include "tests/wizard/ResultsPageScan.h"

namespace wiztest {

class FakeDiskPage {
public:
    // Each disk is a whole-disk target of `type`, named "Disk 1", "Disk 2" …
    explicit FakeDiskPage(const std::vector<std::shared_ptr<storage_test::FakeDiskState>>& states,
                          FileSystemTypeCode type = FsType::kUnknown) {
        for (const auto& state : states) {
            providers_.push_back(std::make_unique<storage_test::FakeDiskProvider>(state));
            disks.push_back(std::make_shared<CDiskDevice>(0, providers_.back().get()));
            PartitionEntry entry;
            entry.device = disks.back();
            entry.extents = {PartitionExtent{0, static_cast<std::int64_t>(state->sizeBytes / 512), disks.back()}};
            entry.fileSystemType = type;
            entry.label = "Disk " + std::to_string(disks.size());
            graph.AddScanPartition(&entry, -1);
        }
        graph.SetFileCategories(kAllCategoriesMask);
        UiCtrl::SetResultsPageHooks({});
        parent.resize(900, 600);
        page = std::make_unique<UiCtrl::RecoveryGraphWnd>(&graph);
        page->Create(&parent, 2, 0, 898, 563, platform::ui::WS_VISIBLE);
        parent.show();
        Deliver();
    }
    ~FakeDiskPage() { page.reset(); }
    FakeDiskPage(const FakeDiskPage&) = delete;
    FakeDiskPage& operator=(const FakeDiskPage&) = delete;

    // Starts a scan of `mode` from the page and waits for its end (and for
    // any pass the page starts after it): false when it did not end.
    bool Scan(int mode) {
        EXPECT_EQ(page->StartScan(mode), 0);
        return WaitPageScanEnd(*page, graph, 60000);
    }

private:
    // Before the disks, the graph and the page, which read through them.
    std::vector<std::unique_ptr<storage_test::FakeDiskProvider>> providers_;

public:
    std::vector<std::shared_ptr<CDiskDevice>> disks;
    RecoveryGraph graph{EngineScanOptions()};
    CommandRecorder parent;
    std::unique_ptr<UiCtrl::RecoveryGraphWnd> page;
};

}  // namespace wiztest
