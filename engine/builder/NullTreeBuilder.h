// A tree builder that accepts the calls and does nothing: the base of the
// small builders that tools, tests and benchmarks put in place of
// CDirectoryTreeBuilder, so each overrides only what it records.
#pragma once

#include "engine/builder/IDirectoryTreeBuilder.h"

class NullTreeBuilder : public IDirectoryTreeBuilder {
public:
    bool Init(const char*, IDirectoryTree*, IRecoveryFilter*, int, IStorageDevice*, int) override { return true; }
    // Every node is refused and handed back.
    SetRootResult SetPartitionRoot(FileNodeTreePtr root, CSearchedPartitionInfo*) override {
        return SetRootResult::Refused(std::move(root));
    }
    AddNodeResult AddRootNode(FileNodePtr root) override { return AddNodeResult::Refused(std::move(root)); }
    AddNodeResult AddPartitionNode(FileNodePtr node, CSearchedPartitionInfo*) override {
        return AddNodeResult::Refused(std::move(node));
    }
    AddNodeResult AddNode(FileNodePtr node, TreeKind, int* error) override {
        if (error) *error = 0;
        return AddNodeResult::Refused(std::move(node));
    }
    AddNodeResult AddFoundNode(FileNodePtr node, CSearchedPartitionInfo*) override {
        return AddNodeResult::Refused(std::move(node));
    }
    bool AddCandidatePartition(CSearchedPartitionInfo*) override { return false; }
    int GetBestPartitions(std::vector<CSearchedPartitionInfo*>&) override { return 0; }
    void BuildTree() override {}
    void PlaceLostNodes(CSearchedPartitionInfo*) override {}
    void Finish() override {}
    std::int64_t GetFileCount() override { return 0; }
    CFileNode* FindPartitionRoot(CSearchedPartitionInfo*) override { return nullptr; }
    bool IsStopped() override { return false; }
    void SetStopped(bool) override {}
    void Release() override {}
    void SetProgress(IProgress*) override {}
    IRecoveryFilter* GetRecoveryFilter() override { return nullptr; }
};
