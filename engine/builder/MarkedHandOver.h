// The builder a quick search hands its nodes to while it walks: it keeps
// them until the search has weighed every file's clusters against the
// others (HeldClusterCheck, which needs them all) and marked the doubtful
// ones, then hands them on to the scan's builder in the order they came.
// So a node never reaches the window, or the list painting it, before its
// marks are set, and the marks are never changed under it.
// Everything but the nodes goes straight through.
#pragma once

#include "engine/builder/IDirectoryTreeBuilder.h"

#include <utility>
#include <vector>

class MarkedHandOver final : public IDirectoryTreeBuilder {
public:
    // `target`: the scan's builder (borrowed); null hands on nothing.
    explicit MarkedHandOver(IDirectoryTreeBuilder* target) : target_(target) {}
    MarkedHandOver(const MarkedHandOver&) = delete;
    MarkedHandOver& operator=(const MarkedHandOver&) = delete;
    // Nodes not handed on go with it.
    ~MarkedHandOver() override = default;

    // The nodes kept so far, in order, to the target; what it refuses goes.
    void HandOn();

    AddNodeResult AddNode(FileNodePtr node, TreeKind kind, int* error) override;

    bool Init(const char* rootName, IDirectoryTree* sink, IRecoveryFilter* filter, int completeMode,
              IStorageDevice* device, int option) override {
        return target_ && target_->Init(rootName, sink, filter, completeMode, device, option);
    }
    SetRootResult SetPartitionRoot(FileNodeTreePtr root, CSearchedPartitionInfo* partition) override {
        return target_ ? target_->SetPartitionRoot(std::move(root), partition) : SetRootResult::Refused(std::move(root));
    }
    AddNodeResult AddRootNode(FileNodePtr root) override {
        return target_ ? target_->AddRootNode(std::move(root)) : AddNodeResult::Refused(std::move(root));
    }
    AddNodeResult AddPartitionNode(FileNodePtr node, CSearchedPartitionInfo* partition) override {
        return target_ ? target_->AddPartitionNode(std::move(node), partition) : AddNodeResult::Refused(std::move(node));
    }
    AddNodeResult AddFoundNode(FileNodePtr node, CSearchedPartitionInfo* partition) override {
        return target_ ? target_->AddFoundNode(std::move(node), partition) : AddNodeResult::Refused(std::move(node));
    }
    bool AddCandidatePartition(CSearchedPartitionInfo* partition) override {
        return target_ && target_->AddCandidatePartition(partition);
    }
    int GetBestPartitions(std::vector<CSearchedPartitionInfo*>& partitions) override {
        return target_ ? target_->GetBestPartitions(partitions) : 0;
    }
    void BuildTree() override {
        if (target_) target_->BuildTree();
    }
    void PlaceLostNodes(CSearchedPartitionInfo* partition) override {
        if (target_) target_->PlaceLostNodes(partition);
    }
    void Finish() override {
        if (target_) target_->Finish();
    }
    std::int64_t GetFileCount() override { return target_ ? target_->GetFileCount() : 0; }
    CFileNode* FindPartitionRoot(CSearchedPartitionInfo* partition) override {
        return target_ ? target_->FindPartitionRoot(partition) : nullptr;
    }
    bool IsStopped() override { return target_ && target_->IsStopped(); }
    void SetStopped(bool stopped) override {
        if (target_) target_->SetStopped(stopped);
    }
    // Owned by the search that made it: nothing to delete.
    void Release() override {}
    void SetProgress(IProgress* progress) override {
        if (target_) target_->SetProgress(progress);
    }
    IRecoveryFilter* GetRecoveryFilter() override { return target_ ? target_->GetRecoveryFilter() : nullptr; }

private:
    IDirectoryTreeBuilder* target_;
    std::vector<std::pair<FileNodePtr, TreeKind>> kept_;
};
