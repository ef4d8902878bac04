// Found-file trees for browser tests: records with plain properties, built
// top-down, owned by the tree and deleted with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"

namespace browsertest {

// Builds small found-file trees by hand. A PlainProperties record answers the property interface
// from four stored values and gives constants for the rest. RecordTree makes the root in its
// constructor; Folder, FileSystemFolder and File then create a node, give it such a record and
// link it under the parent the caller passes. The pointers handed back own nothing: the nodes hang
// from the root member, so they are valid only while the RecordTree lives.
class PlainProperties : public IFileProperties {
public:
    PlainProperties(std::string n, std::uint16_t attributes, std::uint64_t lastWrite, std::uint16_t state = 0)
        : name_(std::move(n)), attributes_(attributes), lastWrite_(lastWrite), state_(state) {}
    int GetNameLength() const override { return static_cast<int>(name_.size()); }
    void SetName(const char* n) override { name_ = n ? n : ""; }
    const char* GetName() const override { return name_.c_str(); }
    // The same size for all records, so a test can't tell rows built from them apart by size.
    std::int64_t GetFileSize() const override { return 1; }
    std::uint16_t GetAttributes() const override { return attributes_; }
    std::string GetExtraName() const override { return {}; }
    std::uint64_t GetTime1() const override { return 0; }
    // The last write time is the one time that varies; the other two stay 0.
    std::uint64_t GetTime2() const override { return lastWrite_; }
    std::uint64_t GetTime3() const override { return 0; }
    std::uint16_t GetState() const override { return state_; }
    void SetState(std::uint16_t state) override { state_ = state; }
    // No data runs, so code that reads a file's content gets null from these records.
    std::unique_ptr<IDataRunList> CreateDataRunList() const override { return nullptr; }
    int GetValidFieldMask() const override { return 0x7F; }
    std::uint8_t GetMark() const override { return 0; }
    // The value is dropped: GetMark still returns 0 afterwards.
    int SetMark(std::uint8_t) override { return 0; }
    int Save(IRSData&) const override { return 0; }
    int GetFileSystemKind() const override { return 0; }
    int Load(IRSData&) override { return 0; }

private:
    std::string name_;
    std::uint16_t attributes_;
    std::uint64_t lastWrite_;
    std::uint16_t state_;
};

// One partition's tree. Like the engine's, a new child is linked first.
class RecordTree {
public:
    explicit RecordTree(FileSystemTypeCode fileSystemType = FsType::kNtfs) {
        auto* root = CFileSystemNode::Create().release();
        root->SetFileSystemType(fileSystemType);
        root->SetProperties(platform::MakeRef<PlainProperties>("ROOT", kAttrFolder, 0));
        root_.reset(root);
    }
    // The downcast holds because the constructor puts a CFileSystemNode into root_ and no other
    // method replaces it.
    CFileSystemNode* Root() const { return static_cast<CFileSystemNode*>(root_.get()); }
    CFileNode* Folder(CFileNode* parent, const std::string& name, std::uint16_t state = 0) {
        auto* node = CFileNode::Create().release();
        node->SetProperties(platform::MakeRef<PlainProperties>(name, kAttrFolder, 0, state));
        // Linked after its record is set, so the parent never receives a node without a name.
        // release() above gave up ownership, which passes to the tree here.
        parent->AddChild(node);
        return node;
    }
    // A file system's root inside the tree (as the carved files' folder is).
    CFileSystemNode* FileSystemFolder(CFileNode* parent, const std::string& name, FileSystemTypeCode type) {
        auto* node = CFileSystemNode::Create().release();
        node->SetFileSystemType(type);
        node->SetProperties(platform::MakeRef<PlainProperties>(name, kAttrFolder, 0));
        parent->AddChild(node);
        return node;
    }
    CFileNode* File(CFileNode* parent, const std::string& name, std::uint64_t lastWrite = 0) {
        // Attributes 0, without kAttrFolder, are what make the record a file.
        return Add(parent, name, 0, lastWrite);
    }

private:
    CFileNode* Add(CFileNode* parent, const std::string& name, std::uint16_t attributes, std::uint64_t lastWrite) {
        auto* node = CFileNode::Create().release();
        node->SetProperties(platform::MakeRef<PlainProperties>(name, attributes, lastWrite));
        parent->AddChild(node);
        return node;
    }

    FileNodeTreePtr root_;
};

}  // namespace browsertest
