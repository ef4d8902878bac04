// Recovers one checked root and its checked descendants below a target
// folder: a folder named after the root, the folder structure below it, and
// every checked file. Runs on the calling thread.
#pragma once

#include <string>
#include <vector>

#include "engine/writer/RecoverResult.h"
#include "engine/writer/SourceBound.h"

class CFileNode;
class CheckPool;
class CRecoveredFileWriter;
class IFileRecoverCallback;
class IStorageDevice;

namespace writer {
class IFileClusterLocator;
class NamesWrittenOnce;
}

class CRecoverTreeTask {
public:
    // Stores the arguments and runs the task; a RecoverResult. When
    // rootFolderOut is given it receives the path of the folder made for the
    // root (with any number added to make it unique).
    int Execute(IFileRecoverCallback* callback, IStorageDevice* device, CFileNode* root,
                const std::string& targetFolder, std::string* rootFolderOut = nullptr);

    void Init(IFileRecoverCallback* callback, IStorageDevice* device, CFileNode* root,
              const std::string& targetFolder, std::string* rootFolderOut);
    int Run();

    // Where clusters lie; the default asks the last scan's controller, then the node.
    void SetClusterLocator(writer::IFileClusterLocator* locator) { locator_ = locator; }

    // The pool the checks of the written files run on (the shared one unless set).
    void SetCheckPool(CheckPool* pool) { pool_ = pool; }

    // Names of one file written once across several tasks (the roots of one
    // recovery); without it the task keeps its own.
    void SetNamesWrittenOnce(writer::NamesWrittenOnce* names) { names_ = names; }

    // The files a bound by the disk's bytes cuts, each written up to its
    // limit (writer::CutFiles over the files of every root of the
    // recovery); without it each file is written to its size.
    void SetByteLimits(const writer::ByteLimits* limits) { limits_ = limits; }

    // The checked files below `root`, in the order a task writes them.
    static std::vector<CFileNode*> CheckedFiles(CFileNode* root);

    // Walks the checked children of `folder`: folders are made below
    // currentFolder (or, when it is empty or a folder cannot be made, their
    // files go to targetFolder), files are written. kRecoverDone or
    // kRecoverCancelled, or kRecoverDiskSilent when the disk stopped
    // answering; a failed file does not stop the walk. Once a cancel or the
    // disk's silence ends the writing, the file it cut short and every
    // checked file after it are named to the callback as not written.
    int RecoverChildren(CRecoveredFileWriter& writer, const std::string& targetFolder, CFileNode* folder,
                        const std::string& currentFolder);

    // Names every checked file below `root` to the callback as not written,
    // writing nothing: the roots after a recovery that ended early.
    static void NameNotWritten(IFileRecoverCallback* callback, CFileNode* root);

private:
    // RecoverChildren from the state `ended`: kRecoverDone writes, any other
    // only names the files.
    int Walk(CRecoveredFileWriter& writer, const std::string& targetFolder, CFileNode* folder,
             const std::string& currentFolder, int ended);

    int result_ = kRecoverDone;
    IFileRecoverCallback* callback_ = nullptr;
    IStorageDevice* device_ = nullptr;
    CFileNode* root_ = nullptr;
    std::string targetFolder_;
    std::string* rootFolderOut_ = nullptr;
    writer::IFileClusterLocator* locator_ = nullptr;
    writer::NamesWrittenOnce* names_ = nullptr;
    const writer::ByteLimits* limits_ = nullptr;
    CheckPool* pool_ = nullptr;
};

// The device to read a tree's files through: the 512-byte view for EXT2 and
// EXT3 trees, whose clusters are counted in 512-byte sectors.
IStorageDevice* DeviceForTree(IStorageDevice* device, const CFileNode* node);
