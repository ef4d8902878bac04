// The quick search of a volume holding a FAT12, FAT16 or FAT32 file system:
// finds the boot sector (or its FAT32 backup), loads the first FAT copy,
// walks every directory from the root and hands each deleted file and every
// folder to the tree builder as it is found.
#pragma once

#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/ScanContext.h"
#include "fs/fat/CFATSearchedPartitionInfo.h"
#include "platform/os/ByteReader.h"

#include <cstdint>
#include <memory>

class FatDirectoryWalker;

class CFATQuickSearch final : public IQuickFileSystemSearchController {
public:
    static constexpr int kErrorMissingArgument = 0xCD0005;
    static constexpr int kErrorNoBootSector = 0xF20015;
    static constexpr int kErrorStopped = 0x148000D;
    // The FAT32 backup boot sector.
    static constexpr std::int64_t kBackupBootSector = 6;

    CFATQuickSearch();
    ~CFATQuickSearch() override;

    void SetTreeBuilder(IDirectoryTreeBuilder* builder) override { m_builder = builder; }
    // Appends the partition this search describes (it stays owned here).
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) override;
    // 0, kErrorMissingArgument, kErrorNoBootSector or kErrorStopped.
    int Search(IStorageDevice* device, IProgress* progress) override;
    QuickRefusal Refusal() const override { return m_refusal; }
    std::int64_t GetUncheckedFileCount() const override { return m_uncheckedFiles; }
    UnreadFolders GetUnreadFolders() const override { return m_unreadFolders; }
    void SetScanContext(const ScanContext& context) override { m_context.Use(context); }

    // Whether `sector` is a FAT boot sector of a partition starting at
    // `start` whose first or second FAT copy starts like a FAT of its kind;
    // `fatKind` gets kFat32 for a FAT32 copy, kFat16 for a FAT16 one, kFat12
    // for a copy only a FAT12 boot sector's media start fits (kNotFat when
    // none is found).
    static bool CheckBootSector(platform::Bytes sector, std::uint64_t start, IStorageDevice* device,
                                std::int32_t* fatKind);

    const CFATSearchedPartitionInfo& PartitionInfo() const { return *m_partition; }

private:
    void Walk(FatDirectoryWalker& walker);

    ScanContextHold m_context;
    IDirectoryTreeBuilder* m_builder = nullptr;
    IStorageDevice* m_device = nullptr;
    IProgress* m_progress = nullptr;
    std::unique_ptr<CFATSearchedPartitionInfo> m_partition;
    QuickRefusal m_refusal = QuickRefusal::kNone;
    std::int64_t m_uncheckedFiles = 0;
    UnreadFolders m_unreadFolders;
};

std::unique_ptr<IQuickFileSystemSearchController> CreateFATQuickSearch();
