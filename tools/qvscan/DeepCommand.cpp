// qvscan deep DISK [--partition N] [--recover DIR]: the deep scan of a disk
// or partition through the engine's deep controller and whatever deep
// searches the linked libraries register. Prints a line per rebuilt
// partition, then every node of the finished trees (carved files under their
// type folders), then the counts and the speed of the pass. On a terminal,
// standard error shows the progress meanwhile; Ctrl-C ends the sector scan
// early, lists what was found until then, says where the scan stopped and
// ends with kExitStopped.
#include "carving/RegisterCarving.h"
#include "carving/RegisterFileSystems.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/ScanSettings.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/controller/UnreadableAreasNote.h"
#include "engine/scan/IDirectoryTree.h"
#include "engine/scan/IProgress.h"
#include "engine/scan/IRecoveryFilter.h"
#include "engine/scan/StopToken.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "storage/DamageMap.h"
#include "storage/volumes/FileSystemTable.h"
#include "tools/qvscan/CheckListing.h"
#include "tools/qvscan/Commands.h"
#include "tools/qvscan/DeepProgress.h"
#include "tools/qvscan/DeepScanSinks.h"
#include "tools/qvscan/InterruptStop.h"
#include "tools/qvscan/Listing.h"
#include "tools/qvscan/Numbers.h"
#include "tools/qvscan/QuickCommand.h"
#include "tools/qvscan/ScanTarget.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace qvscan {

namespace {

// Every node below the root, depth first, with its path from the root.
void AppendTree(CFileNode* root, Listing& out) {
    std::vector<std::pair<CFileNode*, std::string>> stack;
    for (CFileNode* c = root->GetFirstChild(); c; c = c->GetNextSibling()) stack.emplace_back(c, ListedName(c));
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        auto [node, path] = stack.back();
        stack.pop_back();
        out.emplace_back(node, path);
        std::vector<std::pair<CFileNode*, std::string>> children;
        for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            children.emplace_back(c, path + "/" + ListedName(c));
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

constexpr int kScanChoiceNotMounted = 1;

// The descriptor's name of a type code, "UNKNOWN" for a code none answers.
const char* FileSystemName(FileSystemTypeCode type) {
    const char* name = FileSystemTable::NameOf(type);
    return name ? name : "UNKNOWN";
}

// Takes "--max-carved N" out of the arguments into the scan settings: the
// carved files the scan keeps at most. Nothing when N is not a number.
std::optional<std::vector<std::string>> TakeCarvedFileLimit(Args args) {
    std::vector<std::string> rest(args.begin(), args.end());
    for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
        if (rest[i] != "--max-carved") continue;
        const auto limit = ParseCount(rest[i + 1]);
        if (!limit) {
            std::fprintf(stderr, "qvscan deep: --max-carved takes a number\n");
            return std::nullopt;
        }
        ScanSettings::Instance().maxCarvedFiles = *limit;
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i), rest.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        break;
    }
    return rest;
}

}  // namespace

int RunDeep(Args given) {
    const auto args = TakeCarvedFileLimit(given);
    if (!args) return 2;
    const auto scanArgs = ParseScanArgs("deep", *args);
    if (!scanArgs) return 2;
    // Ctrl-C from here on ends the command with words, also while the
    // target is still being opened; during the scan it stops the scan.
    const auto stop = std::make_shared<StopToken>();
    const InterruptStop opening(*stop);
    RegisterFileSystems();
    bool usageError = false;
    const auto target = OpenScanTarget("deep", *scanArgs, &usageError, [stop] { return stop->IsStopped(); });
    if (usageError) return 2;
    if (stop->IsStopped()) return StoppedWhileOpening("deep");
    if (!target || !target->device) return 1;

    platform::ReleasedPtr<CCompleteRecoveryController> controller(new CCompleteRecoveryController());
    controller->SetPartitionObserver([](const CSearchedPartitionInfo& p) {
        std::printf("# partition %" PRId64 " %" PRId64 " %s score %g\n", p.GetStartSector(), p.GetTotalSectors(),
                    FileSystemName(p.GetType()), p.score);
    });
    // The scan's context from the settings, as the program fills it.
    ScanSettings& settings = ScanSettings::Instance();
    settings.readAheadStartSector = ScanSettings::ReadReadAheadStart(ScanSettings::SystemConfigFile());
    ScanContext context = settings.MakeScanContext();
    context.stop = stop;
    context.carving = MakeCarvingServices();
    controller->SetScanContext(context);
    EveryFile filter;
    controller->SetRecoveryFilter(&filter);
    IStorageDevice& device = *target->device;
    DeepProgress progress(device.GetSectorCount(), device.GetSectorSize(), isatty(STDERR_FILENO) ? stderr : nullptr,
                          [&controller] { return controller->CarvedSoFar(); });
    progress.SetDamage([&device] { return device.GetDamageMap()->GetReadDamage(); });
    FinishedTrees trees([&progress] { progress.CountFile(); });
    const auto started = std::chrono::steady_clock::now();
    int result = 0;
    bool stopped = false;
    Listing listing;
    {
        InterruptStop interrupt(*context.stop);
        // An image or a disk the tool reads is not mounted: the program scans such
        // a target with the choice that lets several partitions be rebuilt.
        result = controller->DoScan(&device, &progress, &trees, "deep", kScanChoiceNotMounted);
        stopped = InterruptStop::Interrupted() || context.stop->IsStopped();
        for (CFileNode* root : trees.roots) AppendTree(root, listing);
        // The line's last count is the files listed, before any words follow it.
        progress.Finish(std::count_if(listing.begin(), listing.end(),
                                      [](const auto& entry) { return !entry.first->GetProperties()->IsFolder(); }));
        if (stopped)
            std::fprintf(stderr, "qvscan deep: stopped after %" PRId64 " of %" PRId64 " sectors; the files found so far follow\n",
                         progress.SectorsRead(), device.GetSectorCount());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The disk's record: all it met since the tool opened it, the records read
    // to recognise the volume included; the controller's note says the same.
    const ReadDamage met = device.GetDamageMap()->GetReadDamage();
    const std::string runNote = UnreadableAreasNote(met);
    if (met.stoppedAnswering && met.nothingRead)
        std::fprintf(stderr, "qvscan deep: the disk did not answer from its first read on: nothing was read from it\n");
    else if (met.stoppedAnswering && met.otherDiskAtPath)
        std::fprintf(stderr, "qvscan deep: the disk stopped answering, and %s\n", DiskAtPathText(met).c_str());
    else if (met.stoppedAnswering)
        std::fprintf(stderr, "qvscan deep: the disk stopped answering; if it may not come back, copy it with a rescue "
                             "copier to an image on another drive and scan the image\n");
    if (result != 0) {
        std::fprintf(stderr, "qvscan deep: scan ended with code 0x%X%s\n", static_cast<unsigned>(result),
                     result == kErrorNoDeepSearch ? " (no deep search is registered)" : "");
    }

    for (const std::string& note : controller->GetNotes())
        if (note != runNote) std::printf("# %s\n", note.c_str());
    if (!runNote.empty()) std::printf("# %s\n", runNote.c_str());
    ChecksEnd checks;
    if (scanArgs->check && !stopped) checks = CheckListing(listing, device, context.carving.contentCheck, *context.stop);
    // The recovery runs before the listing is printed, so that each file's
    // line says what the recovery found; its own lines follow the listing.
    // A stop asks for the disk to be left alone: nothing is written that the
    // user did not ask for after it.
    std::string recovery;
    int recovered = 0;
    if (!scanArgs->recoverDir.empty() && stopped)
        recovery = kScanStoppedNothingWritten;
    else if (!scanArgs->recoverDir.empty() && checks.stopped)
        recovery = kChecksStoppedNothingWritten;
    else if (!scanArgs->recoverDir.empty())
        recovered = RecoverListing("deep", listing, &device, scanArgs->recoverDir, platform::QueryFolderSpace, &recovery);
    const std::int64_t files = PrintListing(listing);
    if (scanArgs->check) PrintCheckedStates(listing, scanArgs->recoverDir.empty());
    if (stopped)
        std::printf("# Stopped at sector %" PRId64 " of %" PRId64 ": the sectors after it were not scanned\n",
                    progress.SectorsRead(), device.GetSectorCount());
    // The speed counts only the sectors that read.
    const std::int64_t unread =
        std::max<std::int64_t>(met.unreadableSectors, 0) + std::max<std::int64_t>(met.skippedSectors, 0);
    const std::int64_t readable = std::max<std::int64_t>(progress.SectorsRead() - unread, 0);
    const double bytes = static_cast<double>(readable) * device.GetSectorSize();
    std::printf("# %" PRId64 " files, %zu nodes in %.3f s (%.1f MB/s)\n", files, listing.size(), seconds,
                seconds > 0 ? bytes / seconds / 1e6 : 0.0);
    // A disk that stopped answering is in the run's note; deleted files no
    // allocation map checked may hold other files' data.
    int status = result == 0 && runNote.empty() && controller->GetUncheckedFileCount() == 0 ? 0 : 1;
    if (stopped) status = kExitStopped;
    std::fputs(recovery.c_str(), stdout);
    status = SayChecksEnd("deep", checks, status);
    if (recovered == kExitStopped || (recovered != 0 && status == 0)) status = recovered;
    return status;
}

}  // namespace qvscan
