// Helpers of the scan-result tests: a disk in memory, a result browser that
// keeps its trees, and found-file trees of the real NTFS and FAT kinds.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/scan/IResultBrowser.h"
#include "engine/CFileNode.h"
#include "engine/rsf/FileNodeTreeSection.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "platform/os/BlockDevice.h"
#include "storage/IDiskProvider.h"

namespace scanresulttest {

namespace fs = std::filesystem;

// One disk in memory whose bytes and description a test can change.
struct MemoryDisk {
    // 64 sectors of 512 bytes, 32768 zero bytes in all; 512 is also the sector size that
    // Geometry() reports.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(64 * 512);
    platform::BlockDeviceDescriptor descriptor{7, "Maker", "Stick", "1.0", "SER123"};
};

// Shares the MemoryDisk with the test and reads its size on each call, so changed or resized bytes
// show at once in a device that is already open.
class MemoryBlockDevice : public platform::IBlockDevice {
public:
    explicit MemoryBlockDevice(std::shared_ptr<MemoryDisk> d) : d_(std::move(d)) {}
    // An offset at or past the end gives the default result and leaves the buffer untouched; a
    // read that crosses the end is cut short. With 32768 bytes, asking for 4096 at offset 32256
    // gives 512.
    platform::BlockReadResult ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
        platform::BlockReadResult r;
        if (offset >= d_->bytes.size()) return r;
        // The check above keeps this subtraction from wrapping round.
        r.bytes = std::min<std::size_t>(n, d_->bytes.size() - offset);
        std::memcpy(buffer, d_->bytes.data() + offset, r.bytes);
        return r;
    }
    std::optional<platform::DiskGeometry> Geometry() override {
        return platform::MadeUpGeometry(d_->bytes.size(), 512);
    }
    std::optional<std::uint64_t> LengthBytes() override { return d_->bytes.size(); }
    std::optional<std::uint64_t> ReadCapacity10(int) override { return std::nullopt; }

private:
    std::shared_ptr<MemoryDisk> d_;
};

// Disk 0 is the one disk there is. Devices opened from here are separate objects over the same
// shared bytes.
class MemoryDiskProvider : public IDiskProvider {
public:
    explicit MemoryDiskProvider(std::shared_ptr<MemoryDisk> d) : d_(std::move(d)) {}
    // The null result alone tells of a failure: `error` keeps whatever the caller put there.
    std::unique_ptr<platform::IBlockDevice> OpenDisk(int index, int* error) override {
        if (index != 0) return nullptr;
        return std::make_unique<MemoryBlockDevice>(d_);
    }
    std::optional<platform::BlockDeviceDescriptor> DescribeDisk(int index) override {
        if (index != 0) return std::nullopt;
        return d_->descriptor;
    }
    std::optional<std::vector<platform::BlockPartitionSlice>> DiskLayout(int) override { return std::nullopt; }

private:
    std::shared_ptr<MemoryDisk> d_;
};

// A result browser that keeps the trees it is given, as the real one does.
class KeepingBrowser : public IResultBrowser {
public:
    std::vector<CFileNode*> shown;  // not owned
    std::vector<std::string> folderFilters;
    std::vector<CFileNode*> saveRoots;  // what a save writes

    void SetRootCaption(const char*) override {}
    void AddFileNodes(const std::vector<CFileNode*>&, int) override {}
    void AddFileTree(CFileNode* root, int) override { shown.push_back(root); }
    // Nothing leaves `shown`, so it is a record of the trees added, not of those still on display.
    void RemoveFileTree(CFileNode*) override {}
    void SetBusy(int) override {}
    void CountFile(CFileNode*) override {}
    void RefreshNode(CFileNode*) override {}
    // Reports 1 but records nothing and leaves the output vector as it was.
    int AddFileNodesFiltered(const std::vector<CFileNode*>&, std::vector<CFileNode*>&, int) override { return 1; }
    // The root is recorded before the walk, and the walk's outcome is dropped: a callback that
    // stops early still gives 1 and a root in `shown`.
    int AddFileTreeWithCallback(CFileNode* root, NodeCallback callback, void* user, int) override {
        shown.push_back(root);
        Walk(root, callback, user);
        return 1;
    }
    void AddFolderFilter(const char* folder) override { folderFilters.push_back(folder); }
    // Trees in `shown` are not saved by themselves; a test fills saveRoots before it saves.
    bool SaveScanResult(IRSData* file, IDIRBuildCallback* progress) override {
        return SaveFileNodeTrees(saveRoots, *file, progress);
    }
    bool LoadScanResult(IRSData* file, IDIRBuildCallback* progress, std::vector<CFileNode*>& out) override {
        return LoadFileNodeTrees(*file, progress, out);
    }

private:
    // Depth first, parent before children; the starting node itself is not passed to the callback.
    // One false from the callback travels up through all levels and ends the walk. The next
    // sibling is read after the callback has run, so the callback must not delete its node.
    static bool Walk(CFileNode* node, NodeCallback callback, void* user) {
        for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            if (!callback(c, user) || !Walk(c, callback, user)) return false;
        return true;
    }
};

// Every node below a root as "path size state kind", in sibling order.
inline void List(const CFileNode* node, const std::string& prefix, std::vector<std::string>& out) {
    for (const CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        const IFileProperties* p = c->GetProperties();
        // A null name is listed as empty, because building a std::string from a null pointer is
        // undefined.
        const std::string path = prefix + "/" + (p->GetName() ? p->GetName() : "");
        std::ostringstream line;
        line << path << " " << p->GetFileSize() << " " << p->GetState() << " " << p->GetFileSystemKind();
        out.push_back(line.str());
        // Recursing before the next sibling puts children straight after their parent, as in
        // "/DCIM" and then "/DCIM/IMG_0001.JPG".
        List(c, path, out);
    }
}

// Paths start afresh under each root, so the "root" line is what parts one tree from the next. The
// trees of MakeResultTrees give 9 lines: 2 roots, 4 NTFS nodes and 3 FAT nodes. `spc` is fetched
// because the call fills both values, but it is not listed.
inline std::vector<std::string> Listing(const std::vector<CFileNode*>& roots) {
    std::vector<std::string> out;
    for (const CFileNode* root : roots) {
        std::int64_t start = 0;
        std::int32_t spc = 0;
        root->GetPartitionInfo(&start, &spc);
        out.push_back("root " + std::to_string(ToStoredCode(root->GetFileSystemType())) + " " + std::to_string(start));
        List(root, "", out);
    }
    return out;
}

// The smart pointer is released, so the caller holds the node from here on.
inline CFileNode* NtfsNode(const std::string& name, std::int64_t size, std::uint16_t attributes, std::uint8_t state) {
    CNTFSFileInfo info;
    info.name = name;
    info.fileSize = size;
    info.attributes = attributes;
    info.state = state;
    // Derived from the size, so files of different sizes get different sectors: 20480 gives 24576
    // and 8000 gives 12096.
    info.recordSector = 4096 + size;
    auto p = CreateNTFSFileProperties();
    // The info is moved away here, so its fields have to be filled in before this call.
    p->InitFromInfo(std::move(info));
    CFileNode* node = CFileNode::Create().release();
    node->SetProperties(std::move(p));
    return node;
}

inline CFileNode* FatNode(const std::string& name, std::int64_t size, std::uint16_t attributes, std::uint16_t state) {
    auto p = CreateFATFileProperties();
    p->SetName(name.c_str());
    p->SetFileSize(size);
    p->SetAttributes(attributes);
    p->SetState(state);
    // Falls in 100 to 1099 for sizes from zero up: 3145728 gives 828 and 10 gives 110. Sizes with
    // the same last three digits share a cluster.
    p->SetStartCluster(static_cast<std::uint32_t>(100 + size % 1000));
    CFileNode* node = CFileNode::Create().release();
    node->SetProperties(std::move(p));
    return node;
}

inline CFileSystemNode* MakeRoot(FileSystemTypeCode fsType, std::int64_t start, const char* label) {
    auto* root = CFileSystemNode::Create().release();
    root->SetFileSystemType(fsType);
    root->SetPartitionInfo(start, 8);
    root->SetVolumeLabel(label);
    // Comes last, so that CreateRootProperties runs on a root that already has its type, partition
    // and label.
    root->SetProperties(root->CreateRootProperties());
    return root;
}

// An NTFS and a FAT32 result tree, each with folders, deleted files and non-ASCII names.
inline std::vector<CFileNode*> MakeResultTrees() {
    CFileSystemNode* ntfs = MakeRoot(FsType::kNtfs, 2048, "System");
    CFileNode* docs = NtfsNode("Документы", 0, kAttrFolder, 0);
    docs->AddChild(NtfsNode("résumé.docx", 20480, kAttrArchive, 0));
    docs->AddChild(NtfsNode("gelöscht.tmp", 8000, kAttrArchive, kStateDeleted));
    ntfs->AddChild(docs);
    ntfs->AddChild(NtfsNode("README", 77, kAttrArchive, kStateDeleted));

    CFileSystemNode* fat = MakeRoot(FsType::kFat32, 409600, "STICK");
    CFileNode* dcim = FatNode("DCIM", 0, kAttrFolder, 0);
    dcim->AddChild(FatNode("IMG_0001.JPG", 3145728, kAttrArchive, kStateDeleted));
    dcim->AddChild(FatNode("日本.txt", 10, kAttrArchive, 0));
    fat->AddChild(dcim);
    // The recounts wait until both trees are complete, so that the statistics cover all nodes.
    ntfs->RecountStatistics();
    fat->RecountStatistics();
    return {ntfs, fat};
}

}  // namespace scanresulttest
