// Helpers of the application-core tests: found-file nodes with plain
// properties.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"

namespace appcore {

// Name, size and attributes come from the constructor; only the name can change later, as SetState
// and SetMark drop their argument. A test that needs more derives from it, as FoundFile does to
// keep a state and build a run list.
class PlainProperties : public IFileProperties {
public:
    PlainProperties(std::optional<std::string> name, std::int64_t size, std::uint16_t attributes)
        : name_(std::move(name)), size_(size), attributes_(attributes) {}

    // No name and an empty name both give 0; only GetName tells them apart, with null for the
    // first and "" for the second.
    int GetNameLength() const override { return name_ ? static_cast<int>(name_->size()) : 0; }
    // Copies the text, or clears the name on null. Pointers that GetName gave out before must not
    // be used after this.
    void SetName(const char* n) override { name_ = n ? std::optional<std::string>(n) : std::nullopt; }
    const char* GetName() const override { return name_ ? name_->c_str() : nullptr; }
    std::int64_t GetFileSize() const override { return size_; }
    std::uint16_t GetAttributes() const override { return attributes_; }
    std::string GetExtraName() const override { return {}; }
    std::uint64_t GetTime1() const override { return 0; }
    std::uint64_t GetTime2() const override { return 0; }
    std::uint64_t GetTime3() const override { return 0; }
    std::uint16_t GetState() const override { return 0; }
    void SetState(std::uint16_t) override {}
    std::unique_ptr<IDataRunList> CreateDataRunList() const override { return nullptr; }
    int GetValidFieldMask() const override { return 0; }
    std::uint8_t GetMark() const override { return 0; }
    int SetMark(std::uint8_t) override { return 0; }
    int Save(IRSData&) const override { return 0; }
    int GetFileSystemKind() const override { return 99; }
    int Load(IRSData&) override { return 0; }

private:
    std::optional<std::string> name_;
    std::int64_t size_;
    std::uint16_t attributes_;
};

// The node leaves its smart pointer here, so the caller owns the raw pointer and must hold it in a
// NodePtr or hand it to a tree.
inline CFileNode* MakeNode(std::optional<std::string> name, std::int64_t size = 0, std::uint16_t attributes = 0) {
    CFileNode* node = CreateFileNode().release();
    node->SetProperties(platform::MakeRef<PlainProperties>(std::move(name), size, attributes));
    return node;
}

inline CFileNode* MakeFolder(const std::string& name) { return MakeNode(name, 0, kAttrFolder); }

}  // namespace appcore

namespace appcore {
// Deletes a node (and, for trees, every node below it).
using NodePtr = FileNodeTreePtr;
}  // namespace appcore
