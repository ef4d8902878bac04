// The found-file tree both browser benchmarks feed: one partition of
// 1,000,000 records in 100 folders of 10 subfolders, with mixed extensions
// and dates over twelve years.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "platform/os/FileTime.h"

namespace benchtree {

// Counts folders as well as files, but not the root: 100 top folders and 1,000 subfolders leave
// 998,900 files.
constexpr int kRecords = 1'000'000;
constexpr int kTopFolders = 100;
constexpr int kSubFolders = 10;  // per top folder

// Fixed in-memory properties for one record: only the name, attributes and time differ between
// records, and the setters other than SetName discard their argument.
class BenchProperties : public IFileProperties {
public:
    BenchProperties(std::string n, std::uint16_t attributes, std::uint64_t t)
        : name_(std::move(n)), attributes_(attributes), time_(t) {}
    int GetNameLength() const override { return static_cast<int>(name_.size()); }
    void SetName(const char* n) override { name_ = n; }
    // The pointer stays valid only until SetName or the end of this object, since it points into
    // name_.
    const char* GetName() const override { return name_.c_str(); }
    std::int64_t GetFileSize() const override { return 4096; }
    std::uint16_t GetAttributes() const override { return attributes_; }
    std::string GetExtraName() const override { return {}; }
    std::uint64_t GetTime1() const override { return time_; }
    std::uint64_t GetTime2() const override { return time_; }
    std::uint64_t GetTime3() const override { return time_; }
    std::uint16_t GetState() const override { return 1; }
    void SetState(std::uint16_t) override {}
    // A record reports 4096 bytes but has no run list, so a caller must be ready for null here.
    std::unique_ptr<IDataRunList> CreateDataRunList() const override { return nullptr; }
    int GetValidFieldMask() const override { return 0x7F; }
    std::uint8_t GetMark() const override { return 0; }
    int SetMark(std::uint8_t) override { return 0; }
    int Save(IRSData&) const override { return 0; }
    int GetFileSystemKind() const override { return 0; }
    int Load(IRSData&) override { return 0; }

private:
    std::string name_;
    std::uint16_t attributes_;
    std::uint64_t time_;
};

// One partition: 100 top folders of 10 subfolders each, the rest files spread
// over the subfolders with a mix of extensions and dates over twelve years.
inline FileNodeTreePtr MakeTree() {
    static const char* const kExt[] = {".jpg", ".png", ".mp3", ".pdf", ".docx", ".eml", ".avi", ".txt", ".dat", ""};
    auto* root = CFileSystemNode::Create().release();
    root->SetFileSystemType(FsType::kNtfs);
    root->SetProperties(platform::MakeRef<BenchProperties>("ROOT", kAttrFolder, 0));
    // The tree takes over the released root before any child is added.
    FileNodeTreePtr tree(root);
    std::vector<CFileNode*> leaves;
    int made = 0;
    // Every record except the root goes through here, so `made` is the exact count that ends the
    // file loop below.
    auto add = [&](CFileNode* parent, std::string name, std::uint16_t attributes, std::uint64_t t) {
        auto* n = CFileNode::Create().release();
        n->SetProperties(platform::MakeRef<BenchProperties>(std::move(name), attributes, t));
        parent->AddChild(n);
        ++made;
        return n;
    };
    for (int t = 0; t < kTopFolders; ++t) {
        CFileNode* top = add(root, "Folder" + std::to_string(t), kAttrFolder, 0);
        // Leaves are stored in folder order: the subfolder s of top folder t is at index t * 10 +
        // s.
        for (int s = 0; s < kSubFolders; ++s) leaves.push_back(add(top, "Sub" + std::to_string(s), kAttrFolder, 0));
    }
    const std::uint64_t now = platform::NowFileTime();
    const std::uint64_t day = 86'400ull * platform::kFileTimeTicksPerSecond;
    // File 1234 goes to leaf 234 (Folder23, Sub4), gets kExt[4], ".docx", and is dated 1,234 days
    // back. Because 1,000 leaves is a multiple of 10 extensions, all files of one subfolder share
    // an extension. Dates repeat after 4,380 files, twelve years of 365 days.
    for (int i = 0; made < kRecords; ++i)
        add(leaves[static_cast<std::size_t>(i) % leaves.size()], "file" + std::to_string(i) + kExt[i % 10], 0,
            now - (static_cast<std::uint64_t>(i) % 4380) * day);
    return tree;
}

}  // namespace benchtree
