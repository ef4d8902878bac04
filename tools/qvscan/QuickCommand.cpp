// qvscan quick DISK [--partition N] [--recover DIR]: see QuickCommand.h.
#include "tools/qvscan/QuickCommand.h"

#include "carving/RegisterCarving.h"
#include "carving/RegisterFileSystems.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/ScanSettings.h"
#include "engine/controller/UnreadableAreasNote.h"
#include "engine/scan/IProgress.h"
#include "engine/search/FileSystemSearches.h"
#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/QuickRefusal.h"
#include "engine/scan/StopToken.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "tools/qvscan/CheckListing.h"
#include "tools/qvscan/Commands.h"
#include "tools/qvscan/InterruptStop.h"
#include "tools/qvscan/Listing.h"
#include "tools/qvscan/ScanTarget.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace qvscan {

ListingTreeBuilder::~ListingTreeBuilder() = default;

AddNodeResult ListingTreeBuilder::AddRootNode(FileNodePtr root) {
    if (!root || m_linked) return AddNodeResult::Refused(std::move(root));
    m_roots.push_back(root.get());
    m_owned.push_back(std::move(root));
    return AddNodeResult::Taken();
}

AddNodeResult ListingTreeBuilder::AddNode(FileNodePtr node, TreeKind /*kind*/, int* error) {
    if (error) *error = 0;
    if (!node || m_linked) return AddNodeResult::Refused(std::move(node));
    m_nodes.push_back(node.get());
    m_owned.push_back(std::move(node));
    return AddNodeResult::Taken();
}

namespace {

bool IsAncestorOrSelf(const CFileNode* candidate, const CFileNode* node) {
    for (const CFileNode* n = node; n; n = n->GetParent())
        if (n == candidate) return true;
    return false;
}

}  // namespace

void ListingTreeBuilder::BuildTree() {
    CFileNode* root = GetRoot();
    if (!root || m_linked) return;
    std::unordered_map<std::int64_t, CFileNode*> folders;
    for (CFileNode* n : m_nodes)
        if (n->GetID() >= 0 && n->GetProperties() && n->GetProperties()->IsFolder()) folders.emplace(n->GetID(), n);
    std::unordered_set<const CFileNode*> orphans;
    for (CFileNode* node : m_nodes) {
        CFileNode* parent = root;
        if (node->GetParentID() != root->GetID()) {
            auto it = folders.find(node->GetParentID());
            // A parent chain that loops back (damaged records) ends at the root.
            if (it != folders.end() && !IsAncestorOrSelf(node, it->second)) parent = it->second;
            else orphans.insert(node);
        }
        parent->AddChild(node);
    }
    m_linked = true;
    for (CFileNode* node : m_nodes) {
        std::string path = ListedName(node);
        bool lost = orphans.count(node) != 0;
        for (const CFileNode* n = node->GetParent(); n && n != root; n = n->GetParent()) {
            path = ListedName(n) + "/" + path;
            lost = lost || orphans.count(n) != 0;
        }
        m_listing.emplace_back(node, lost ? "?/" + path : path);
    }
}

namespace {

// Never pauses; stopped once the scan's stop flag is set (Ctrl-C).
class ToolProgress : public IProgress {
public:
    explicit ToolProgress(const StopToken& stop) : stop_(stop) {}
    int OnProgress(const ProgressRecord* record) override { return record ? 1 : -1; }
    void WaitWhilePaused() override {}
    bool IsStopped() override { return stop_.IsStopped(); }
    int GetState() override { return kProgressActive; }

private:
    const StopToken& stop_;
};

// The deep-scan command that reads the same target, for the refusals' advice.
std::string DeepCommandFor(const ScanArgs& args, std::optional<std::size_t> partition) {
    std::string command = "qvscan deep " + args.disk;
    if (partition) command += " --partition " + std::to_string(*partition);
    return command;
}

// The quick scan of one target: its listing, and its files written under
// `recoverDir` when one is given. 0 when its file system was read (and every
// file written whole); else 1, after saying in words what is wrong; or
// kExitStopped when `stop` (Ctrl-C) ended the scan or the recovery early:
// what was found until then is listed (and written) all the same.
int QuickScan(const Target& target, const std::string& recoverDir, bool check, const std::string& deepCommand,
              const std::shared_ptr<StopToken>& stop) {
    std::unique_ptr<IQuickFileSystemSearchController> search(CreateQuickSearch(target.fileSystemType));
    if (!search) {
        std::fprintf(stderr,
                     "qvscan quick: no file system a quick scan reads was found here (file-system type %d); try the "
                     "deep scan (%s): it reads every sector and can still find the files and lost partitions\n",
                     ToStoredCode(target.fileSystemType), deepCommand.c_str());
        return 1;
    }

    const auto started = std::chrono::steady_clock::now();
    ListingTreeBuilder builder;
    ToolProgress progress(*stop);
    ScanContext context = ScanSettings::Instance().MakeScanContext();
    context.carving = MakeCarvingServices();
    context.stop = stop;
    search->SetScanContext(context);
    search->SetTreeBuilder(&builder);
    int result = 0;
    {
        // A stop is not held up by reads of a dying disk.
        const DamageStopScope damageStop(target.device.get(), [stop] { return stop->IsStopped(); });
        result = search->Search(target.device.get(), &progress);
    }
    const bool stopped = stop->IsStopped();
    // Everything the disk met since the tool opened it: the records read to
    // recognise the volume are the scan's records too.
    const std::string unreadable = UnreadableAreasNote(target.device->GetDamageMap()->GetReadDamage());
    builder.BuildTree();
    ChecksEnd checks;
    if (check && !stopped) checks = CheckListing(builder.Listing(), *target.device, context.carving.contentCheck, *stop);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The recovery runs before the listing is printed, so that each file's
    // line says what the recovery found; its own lines follow the listing.
    // Ctrl-C during the scan or the checks ends the command: nothing more is
    // read or written.
    std::string recovery;
    int recovered = 0;
    if (!recoverDir.empty() && stopped)
        recovery = kScanStoppedNothingWritten;
    else if (!recoverDir.empty() && checks.stopped)
        recovery = kChecksStoppedNothingWritten;
    else if (!recoverDir.empty())
        recovered = RecoverListing("quick", builder.Listing(), target.device.get(), recoverDir,
                                   platform::QueryFolderSpace, &recovery);
    if (stopped) {
        // Records whose reading the stop cut short may look unusable: that
        // is no fault of the file system, so no refusal is said.
        std::fprintf(stderr, "qvscan quick: stopped; the files found so far follow\n");
    } else if (result != 0 && target.device->GetDamageMap()->StoppedAnswering()) {
        // Records that did not read because the disk went quiet say nothing
        // of the file system: no refusal blames it.
        std::fprintf(stderr,
                     "qvscan quick: the disk stopped answering while its file system was read; when it answers "
                     "again, scan it again, or copy it with a rescue copier to an image and scan the image\n");
    } else if (result != 0) {
        const QuickRefusal why = search->Refusal() != QuickRefusal::kNone ? search->Refusal() : QuickRefusal::kUnreadable;
        std::fprintf(stderr,
                     "qvscan quick: cannot read the file system: %s (code 0x%X); try the deep scan (%s): it reads "
                     "every sector and can still find the files and lost partitions\n",
                     QuickRefusalFault(why), static_cast<unsigned>(result), deepCommand.c_str());
    }

    // Records that did not read may have held files: the listing may lack them.
    if (!unreadable.empty()) std::printf("# %s\n", unreadable.c_str());
    const std::string records = UnreadRecordsNote(search->GetUnreadRecordCount());
    if (!records.empty()) std::printf("# %s\n", records.c_str());
    const std::string unchecked = UncheckedFilesNote(search->GetUncheckedFileCount());
    if (!unchecked.empty()) std::printf("# %s\n", unchecked.c_str());
    const auto unreadFolders = search->GetUnreadFolders();
    const std::string folders = UnreadFoldersNote(unreadFolders.count, unreadFolders.root);
    if (!folders.empty()) std::printf("# %s\n", folders.c_str());
    const std::int64_t files = PrintListing(builder.Listing());
    if (stopped)
        std::printf("# Stopped: the quick scan did not finish; the files it had not reached are not listed, and the "
                    "clusters of those listed were weighed only against the files it found\n");
    if (check) PrintCheckedStates(builder.Listing(), recoverDir.empty());
    std::printf("# %" PRId64 " files, %zu nodes in %.3f s\n", files, builder.Listing().size(), seconds);
    std::fputs(recovery.c_str(), stdout);
    int status = result == 0 && unreadable.empty() && records.empty() && unchecked.empty() && folders.empty() ? 0 : 1;
    if (stopped) status = kExitStopped;
    status = SayChecksEnd("quick", checks, status);
    if (recovered == kExitStopped || (recovered != 0 && status == 0)) status = recovered;
    return status;
}

}  // namespace

int RunQuick(Args args) {
    const auto scanArgs = ParseScanArgs("quick", args);
    if (!scanArgs) return 2;
    // Ctrl-C stops the whole command, from here on: the opening of the
    // target, the scan or recovery running, and the partitions after it.
    const auto stop = std::make_shared<StopToken>();
    const InterruptStop interrupt(*stop);
    RegisterFileSystems();
    bool usageError = false;
    const auto target = OpenScanTarget("quick", *scanArgs, &usageError, [stop] { return stop->IsStopped(); });
    if (usageError) return 2;
    if (stop->IsStopped()) return StoppedWhileOpening("quick");
    if (!target || !target->device) return 1;
    // A whole disk whose start holds no file system but whose partition
    // table names partitions: each volume is scanned once, as the program
    // does for a disk, its files written to a folder of its own.
    if (!scanArgs->partition && target->fileSystemType == FsType::kUnknown) {
        const std::vector<Target> partitions = OpenDiskPartitions(*scanArgs, [stop] { return stop->IsStopped(); });
        if (partitions.empty() && !stop->IsStopped() && FirstSectorUnread(*target->device)) {
            // Neither a volume nor a table was seen: its start never read.
            std::fprintf(stderr,
                         "qvscan quick: %s could not be read at its open: its first sector did not read, so neither "
                         "a file system nor a partition table was seen on it; the deep scan (%s) reads every sector "
                         "it can and finds files and lost partitions by their own records\n",
                         scanArgs->disk.c_str(), DeepCommandFor(*scanArgs, std::nullopt).c_str());
            return 1;
        }
        if (!partitions.empty()) {
            std::printf("# %zu partitions\n", partitions.size());
            std::vector<SectorExtent> extents;
            for (const Target& p : partitions) extents.push_back(p.extent);
            const std::vector<VolumeChoice> choices = ChooseDistinctVolumes(extents);
            int status = 0;
            for (std::size_t i = 0; i < partitions.size(); ++i) {
                if (stop->IsStopped()) {
                    std::printf("# partition %zu: not scanned: the quick scan was stopped\n", i);
                    status = kExitStopped;
                    continue;
                }
                if (choices[i].kind == VolumeChoice::Kind::kSameVolume) {
                    std::printf("# partition %zu: the volume of partition %zu, scanned once\n", i, choices[i].other);
                    continue;
                }
                if (choices[i].kind == VolumeChoice::Kind::kOverlaps) {
                    // Overlapping partitions cannot both be whole: which one
                    // the sectors belong to is left to the deep scan.
                    std::printf("# partition %zu: shares sectors with partition %zu, not scanned; the deep scan (%s) "
                                "reads every sector\n",
                                i, choices[i].other, DeepCommandFor(*scanArgs, std::nullopt).c_str());
                    status = 1;
                    continue;
                }
                std::printf("# partition %zu: file-system type %d\n", i, ToStoredCode(partitions[i].fileSystemType));
                const std::string dir =
                    scanArgs->recoverDir.empty()
                        ? std::string()
                        : (std::filesystem::path(scanArgs->recoverDir) / ("partition" + std::to_string(i))).string();
                const int scanned = QuickScan(partitions[i], dir, scanArgs->check, DeepCommandFor(*scanArgs, i), stop);
                // Ctrl-C stops the whole command, not one partition: the
                // partitions after it are named as not scanned.
                if (scanned == kExitStopped) {
                    stop->RequestStop();
                    status = kExitStopped;
                } else if (scanned != 0 && status == 0) {
                    status = 1;
                }
            }
            return status;
        }
    }
    return QuickScan(*target, scanArgs->recoverDir, scanArgs->check,
                     DeepCommandFor(*scanArgs, scanArgs->partition
                                                   ? std::optional<std::size_t>(static_cast<std::size_t>(*scanArgs->partition))
                                                   : std::nullopt),
                     stop);
}

}  // namespace qvscan
