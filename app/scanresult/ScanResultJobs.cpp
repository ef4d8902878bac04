/*
 * Saves a finished scan to a file and loads one back. Both jobs open the file, run their steps
 * inside a try block so that failures become a false result, and then mark the progress as done.
 * The steps go through the same sequence on both sides: header, folder list, partition, file
 * trees. Import also needs the machine's partitions as candidates, and passes the trees to the
 * driver only after all of them have loaded.
 */
#include "app/scanresult/ScanResultJobs.h"

#include "app/enum/EnumCollectPartition.h"
#include "app/scan/RecoveryGraph.h"
#include "app/scanresult/DeviceSerializer.h"
#include "app/scanresult/FolderListSection.h"
#include "engine/CFileNode.h"
#include "engine/CRSException.h"
#include "engine/rsf/CRSDataEx.h"
#include "engine/rsf/IDIRBuildCallback.h"
#include "platform/os/Log.h"

#include <exception>

namespace {

constexpr const char* kExportMethod = "SaveRestoreScanResult::ExportThread";
constexpr const char* kImportMethod = "SaveRestoreScanResult::ImportThread";
constexpr int kEnumerationStepMs = 1000;

bool ExportSteps(CRSDataEx& file, IResultBrowser* browser, RecoveryGraph& driver, IDIRBuildCallback& progress) {
    RsfFileHeader header;
    header.version = kRsfWrittenVersion;
    if (!file.WriteHeader(header)) {
        LOG_RUN_TO(kExportMethod, __LINE__);
        return false;
    }
    std::vector<std::string> folders;
    driver.GetScanFolders(folders);
    WriteFolderListSection(file, folders);

    const std::optional<PartitionEntry> target = driver.GetScanTarget();
    // Without a scanned partition a later load would have nothing to match, so the save fails
    // here.
    if (!target) {
        LOG_RUN_TO(kExportMethod, __LINE__);
        return false;
    }
    DeviceSerializer(file).WritePartition(*target);

    if (!browser) browser = driver.GetResultTree();
    if (!browser || !browser->SaveScanResult(&file, &progress)) {
        LOG_RUN_TO(kExportMethod, __LINE__);
        return false;
    }
    return true;
}

// Hands loaded roots to the driver (which owns them from then on) and shows
// them, counting files as they are inserted.
void ShowLoadedRoots(std::vector<CFileNode*>& roots, RecoveryGraph& driver, IResultBrowser& browser) {
    // Each slot is nulled as its node is taken, so the vector keeps no pointer to a node that was
    // handed over or deleted.
    for (CFileNode*& root : roots) {
        CFileNode* node = root;
        root = nullptr;
        // The type test comes first because the cast is valid only for file system nodes. A node
        // that fails it, or that the driver refuses, still belongs to this function and is deleted
        // with its tree.
        if (!node->IsFileSystemNode() || driver.AddRootNode(static_cast<CFileSystemNode*>(node)) != 0) {
            DeleteFileNodeTree(node);
            continue;
        }
        browser.AddFileTreeWithCallback(node, &RecoveryGraph::CountFileCallback, driver.GetDetour(), 1);
    }
}

bool ImportSteps(CRSDataEx& file, RecoveryGraph& driver, IDIRBuildCallback& progress,
                 const ImportPartitionSource& partitions) {
    IResultBrowser* browser = driver.GetResultTree();
    RsfFileHeader header;
    if (!file.ReadHeader(header) || file.GetVersion() == 0) {
        LOG_RUN_TO(kImportMethod, __LINE__);
        return false;
    }
    for (const std::string& folder : ReadFolderListSection(file)) {
        driver.AddScanFolder(folder);
        // A missing browser is tolerated here and fails the load further down, before the trees
        // are read.
        if (browser) browser->AddFolderFilter(folder.c_str());
    }

    const std::vector<PartitionEntry> candidates = partitions(progress);
    // The source returns an empty list on a cancel. Testing for it here keeps a cancelled load
    // from going on to match disks or reopen an image set.
    if (progress.IsCancelled()) {
        LOG_RUN_TO(kImportMethod, __LINE__);
        return false;
    }
    const std::optional<PartitionEntry> target = DeviceSerializer(file).ReadPartition(candidates);
    if (!target) {
        LOG_RUN_TO(kImportMethod, __LINE__);
        return false;
    }
    driver.AddScanPartition(&*target, 0);

    std::vector<CFileNode*> roots;
    if (!browser || !browser->LoadScanResult(&file, &progress, roots)) {
        // The driver has not seen these roots yet, so those built before the failure are freed
        // here.
        for (CFileNode* root : roots) DeleteFileNodeTree(root);
        LOG_RUN_TO(kImportMethod, __LINE__);
        return false;
    }
    driver.DoScan(kModeLoadedResults);
    ShowLoadedRoots(roots, driver, *browser);
    // A cancel during the insertion still makes the job fail, though roots already handed over
    // stay with the driver.
    if (progress.IsCancelled()) {
        LOG_RUN_TO(kImportMethod, __LINE__);
        return false;
    }
    driver.DoRecalculateCheckedFileInfo();
    return true;
}

}  // namespace

bool ExportScanResult(const std::string& path, IResultBrowser* browser, RecoveryGraph& driver,
                      IDIRBuildCallback& progress) {
    progress.SetTotal(100);
    // The file is written beside the target and put in its place only when
    // complete, so an existing file survives a failed or cancelled save.
    CRSDataEx file(CRSData::kWrite);
    bool succeeded = false;
    if (!file.Open(path.c_str(), 1)) {
        LOG_RUN_TO(kExportMethod, __LINE__);
    } else {
        try {
            succeeded = ExportSteps(file, browser, driver, progress);
        } catch (const IRSException& e) {
            WriteLog("%s: scan-result error %d\r\n", kExportMethod, e.GetCode());
        } catch (const std::exception& e) {
            // Nothing may leave the worker thread; the job just fails.
            WriteLog("%s: %s\r\n", kExportMethod, e.what());
        }
        // Closing is part of the save: if it fails, the job fails too and the file is abandoned
        // like one whose steps failed.
        if (succeeded && !file.Close()) {
            LOG_RUN_TO(kExportMethod, __LINE__);
            succeeded = false;
        }
        if (!succeeded) file.Abandon();
    }
    // Reached after success and failure alike, so a full bar does not mean that the job succeeded.
    progress.SetDone();
    return succeeded;
}

std::vector<PartitionEntry> WaitForEnumeratedPartitions(IDIRBuildCallback& progress) {
    EnumCollectPartition* enumeration = EnumCollectPartition::GetInstance();
    // A cancel is noticed only between waits, so it can take up to a second.
    while (!enumeration->WaitEnumerationDone(kEnumerationStepMs))
        if (progress.IsCancelled()) return {};
    std::vector<PartitionEntry> all = enumeration->GetPartitionList();
    std::vector<PartitionEntry> lost = enumeration->GetLostPartitionList();
    // Order matters because the first matching candidate wins: a partition found in both lists is
    // taken from the regular one.
    all.insert(all.end(), lost.begin(), lost.end());
    return all;
}

bool ImportScanResult(const std::string& path, RecoveryGraph& driver, IDIRBuildCallback& progress,
                      const ImportPartitionSource& partitions) {
    progress.SetTotal(100);
    // A previous scan's targets and folders must not stand beside the loaded ones.
    driver.AddScanPartition(nullptr, -1);
    CRSDataEx file(CRSData::kRead);
    bool succeeded = false;
    if (!file.Open(path.c_str(), 0)) {
        LOG_RUN_TO(kImportMethod, __LINE__);
    } else {
        try {
            succeeded = ImportSteps(file, driver, progress, partitions);
        } catch (const IRSException& e) {
            WriteLog("%s: scan-result error %d\r\n", kImportMethod, e.GetCode());
        } catch (const std::exception& e) {
            WriteLog("%s: %s\r\n", kImportMethod, e.what());
        }
        file.Close();
    }
    progress.SetDone();
    WriteLog("%s %s: %d\r\n", kImportMethod, path.c_str(), succeeded ? 1 : 0);
    return succeeded;
}
