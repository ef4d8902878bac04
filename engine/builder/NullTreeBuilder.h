// A tree builder that accepts the calls and does nothing: the base of the
// small builders that tools, tests and benchmarks put in place of
// CDirectoryTreeBuilder, so each overrides only what it records.
#pragma once

#include "engine/builder/IDirecotryTreeBuilder.h"

class NullTreeBuilder : public IDirecotryTreeBuilder {
public:
    int Init(const char*, IDirectoryTree*, IRecoveryFilter*, int, IStorageDevice*, int) override { return 1; }
    int SetPartitionRoot(CFileNode*, CSearchedPartitionInfo*) override { return 0; }
    int AddRootNode(CFileNode*) override { return 0; }
    int AddPartitionNode(CFileNode*, CSearchedPartitionInfo*) override { return 0; }
    int AddNode(CFileNode*, int, int* error) override {
        if (error) *error = 0;
        return 0;
    }
    int AddFoundNode(CFileNode*, CSearchedPartitionInfo*) override { return 0; }
    int AddCandidatePartition(CSearchedPartitionInfo*) override { return 0; }
    int GetBestPartitions(std::vector<CSearchedPartitionInfo*>&) override { return 0; }
    void BuildTree() override {}
    void PlaceLostNodes(CSearchedPartitionInfo*) override {}
    void Finish() override {}
    std::int64_t GetFileCount() override { return 0; }
    CFileNode* FindPartitionRoot(CSearchedPartitionInfo*) override { return nullptr; }
    int IsStopped() override { return 0; }
    void SetStopped(int) override {}
    void Release() override {}
    void SetProgress(IProgress*) override {}
    IRecoveryFilter* GetRecoveryFilter() override { return nullptr; }
};
