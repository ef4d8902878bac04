// qvscan quick DISK [--partition N] [--recover DIR]: see QuickCommand.h.
#include "tools/qvscan/QuickCommand.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/scan/IProgress.h"
#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/QuickSearchRegistry.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/RecoverResult.h"
#include "fs/fat/ExFatVolumeAnalyzer.h"
#include "fs/fat/FatQuickSearches.h"
#include "fs/fat/FatPropertyKinds.h"
#include "fs/fat/FatQuickSearches.h"
#include "fs/fat/FatVolumeAnalyzer.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsQuickSearch.h"
#include "fs/ntfs/NtfsVolumeAnalyzer.h"
#include "platform/os/FileTime.h"
#include "storage/CDiskDevice.h"
#include "storage/collection/PartitionCollection.h"
#include "storage/collection/PhysicalDiskCollection.h"
#include "storage/volumes/VolumeAnalyzerList.h"
#include "tools/qvscan/Commands.h"
#include "tools/qvscan/Numbers.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace qvscan {

void RegisterQuickSearches() {
    RegisterNtfsVolumeAnalyzer();
    RegisterFatVolumeAnalyzer();
    RegisterExFatVolumeAnalyzer();
    RegisterNtfsPropertyKind();
    RegisterNtfsQuickSearch();
    RegisterFatPropertyKinds();
    RegisterFatQuickSearches();
}

ListingTreeBuilder::~ListingTreeBuilder() {
    if (m_linked) {
        for (CFileNode* root : m_roots) DeleteFileNodeTree(root);
        return;
    }
    for (CFileNode* node : m_nodes) delete node;
    for (CFileNode* root : m_roots) delete root;
}

int ListingTreeBuilder::AddRootNode(CFileNode* root) {
    if (!root || m_linked) return 0;
    m_roots.push_back(root);
    return 1;
}

int ListingTreeBuilder::AddNode(CFileNode* node, int /*kind*/, int* error) {
    if (error) *error = 0;
    if (!node || m_linked) return 0;
    m_nodes.push_back(node);
    return 1;
}

namespace {

bool IsAncestorOrSelf(const CFileNode* candidate, const CFileNode* node) {
    for (const CFileNode* n = node; n; n = n->GetParent())
        if (n == candidate) return true;
    return false;
}

const char* NameOf(const CFileNode* node) {
    const IFileProperties* p = node->GetProperties();
    return p && p->GetName() ? p->GetName() : "";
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
        std::string path = NameOf(node);
        bool lost = orphans.count(node) != 0;
        for (const CFileNode* n = node->GetParent(); n && n != root; n = n->GetParent()) {
            path = std::string(NameOf(n)) + "/" + path;
            lost = lost || orphans.count(n) != 0;
        }
        m_listing.emplace_back(node, lost ? "?/" + path : path);
    }
}

namespace {

class ToolProgress : public IProgress {
public:
    int OnProgress(const ProgressRecord* record) override { return record ? 1 : -1; }
    int Continued() override { return 1; }
    int GetState() override { return kProgressActive; }
};

std::string TimeText(std::uint64_t ft) {
    if (ft == 0) return "-";
    const auto civil = platform::FileTimeToCivil(ft);
    if (!civil) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", civil->year, civil->month, civil->day,
                  civil->hour, civil->minute, civil->second);
    return text;
}

struct Target {
    DiskList disks;  // the disks a partition device reads through, kept open with it
    std::shared_ptr<IStorageDevice> device;
    int fileSystemType = kFsUnknown;
};

// One path component from a found name: separators and NUL replaced, "."
// and ".." refused, at most 255 bytes (cut at a character boundary).
std::string SafeComponent(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    if (out.size() > 255) {
        std::size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

// Recovers every found file into dir, in its folders ("?" for the nodes
// whose folder is unknown); 0 when all were written.
int RecoverAll(const ListingTreeBuilder& builder, IStorageDevice* device, const std::string& dir) {
    namespace fs = std::filesystem;
    CRecoveredFileWriter writer(nullptr, device);
    int failed = 0, written = 0;
    for (const auto& [node, path] : builder.Listing()) {
        if (node->GetProperties()->IsFolder()) continue;
        fs::path target = dir;
        std::size_t start = 0;
        for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
            target /= SafeComponent(path.substr(start, slash - start));
        std::error_code ec;
        fs::create_directories(target, ec);
        target /= SafeComponent(path.substr(start));
        // An existing file is never replaced: names found twice keep the first.
        if (ec || fs::exists(target, ec)) {
            std::fprintf(stderr, "qvscan quick: not written: %s\n", target.c_str());
            ++failed;
            continue;
        }
        if (writer.RecoverFile(node, target.string()) == kRecoverDone) {
            ++written;
        } else {
            std::fprintf(stderr, "qvscan quick: recovery failed: %s\n", target.c_str());
            ++failed;
        }
    }
    std::printf("# recovered %d files, %d failed\n", written, failed);
    return failed == 0 ? 0 : 1;
}

std::optional<Target> OpenWholeDisk(int index) {
    auto disk = std::make_shared<CDiskDevice>(index);
    if (!disk->IsOpen()) {
        std::fprintf(stderr, "qvscan quick: disk %d does not open: %s\n", index, std::strerror(disk->GetOpenError()));
        return std::nullopt;
    }
    const auto volume = RecognizeVolume(disk.get(), 0);
    return Target{{}, disk, volume ? volume->fileSystemType : kFsUnknown};
}

std::optional<Target> OpenPartition(int index, std::int64_t partition) {
    PhysicalDiskOptions options;
    options.reportInventory = [](const void*, int) {};  // a developer tool reports no usage
    DiskList disks = CCollectAllPhysicalDisk::CollectAllPhysicalDisk(options);
    std::vector<PartitionEntry> rows;
    CCollectAllBasicPartitionandDynamicVolume::CollectAllBasicPartitionandDynamicVolume(disks, rows);
    std::int64_t seen = 0;
    for (const auto& row : rows) {
        const PartitionExtent* extent = row.extents.empty() ? nullptr : &row.extents.front();
        if (!extent || !extent->disk || extent->disk->GetDiskNumber() != index) continue;
        if (seen++ == partition) return Target{std::move(disks), row.device, row.fileSystemType};
    }
    std::fprintf(stderr, "qvscan quick: disk %d has no partition %" PRId64 " (see qvscan partitions)\n", index,
                 partition);
    return std::nullopt;
}

}  // namespace

int RunQuick(Args args) {
    std::optional<std::int64_t> partition;
    std::string recoverDir, disk;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--partition" && i + 1 < args.size()) {
            partition = ParseCount(args[++i]);
            if (!partition) {
                std::fprintf(stderr, "qvscan quick: --partition takes a number\n");
                return 2;
            }
        } else if (args[i] == "--recover" && i + 1 < args.size()) {
            recoverDir = args[++i];
        } else if (disk.empty() && !args[i].starts_with("--")) {
            disk = args[i];
        } else {
            std::fprintf(stderr, "usage: qvscan quick DISK [--partition N] [--recover DIR]\n");
            return 2;
        }
    }
    if (disk.empty()) {
        std::fprintf(stderr, "usage: qvscan quick DISK [--partition N] [--recover DIR]\n");
        return 2;
    }
    auto index = ParseCount(disk);
    if (!index) {
        // A plain image file stands in for disk 0 through the catalogue's seam.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(disk, ec) || disk.find_first_of(":@") != std::string::npos) {
            std::fprintf(stderr, "qvscan quick: %s is neither a disk number nor a regular image file without ':' or '@'\n",
                         disk.c_str());
            return 2;
        }
        setenv("QUARVELTON_DISK_IMAGES", std::filesystem::absolute(disk).c_str(), 1);
        index = 0;
    }
    if (*index > CDiskDevice::kHighestDiskIndex) {
        std::fprintf(stderr, "qvscan quick: DISK must be 0..%d\n", CDiskDevice::kHighestDiskIndex);
        return 2;
    }
    RegisterQuickSearches();
    const auto target = partition ? OpenPartition(static_cast<int>(*index), *partition)
                                  : OpenWholeDisk(static_cast<int>(*index));
    if (!target || !target->device) return 1;
    std::unique_ptr<IQuickFileSystemSearchController> search(CreateQuickSearch(target->fileSystemType));
    if (!search) {
        std::fprintf(stderr, "qvscan quick: no quick search for file-system type %d\n", target->fileSystemType);
        return 1;
    }

    const auto started = std::chrono::steady_clock::now();
    ListingTreeBuilder builder;
    ToolProgress progress;
    search->SetTreeBuilder(&builder);
    const int result = search->Search(target->device.get(), &progress);
    builder.BuildTree();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (result != 0) std::fprintf(stderr, "qvscan quick: search ended with code 0x%X\n", static_cast<unsigned>(result));

    std::printf("# path\tsize\tstate\tcreated\tmodified\taccessed\n");
    std::int64_t files = 0;
    for (const auto& [node, path] : builder.Listing()) {
        const IFileProperties* p = node->GetProperties();
        const bool folder = p->IsFolder();
        files += !folder;
        std::printf("%s%s\t%" PRId64 "\t%s\t%s\t%s\t%s\n", path.c_str(), folder ? "/" : "", p->GetFileSize(),
                    (p->GetState() & kStateDeleted) ? "deleted" : "live", TimeText(p->GetTime1()).c_str(),
                    TimeText(p->GetTime2()).c_str(), TimeText(p->GetTime3()).c_str());
    }
    std::printf("# %" PRId64 " files, %zu nodes in %.3f s\n", files, builder.Listing().size(), seconds);
    if (!recoverDir.empty() && RecoverAll(builder, target->device.get(), recoverDir) != 0) return 1;
    return result == 0 ? 0 : 1;
}

}  // namespace qvscan
