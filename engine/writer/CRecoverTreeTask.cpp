/*
 * Writes the checked part of a found tree to disk, with one writer for the whole tree. Run makes
 * the target and the root's own folder, sets up the writer and hands over to Walk, which makes
 * folders and files as it meets them. Walk has a second mode that writes nothing and only names
 * files to the callback; it switches to it when a cancel or a silent disk ends the writing, and
 * NameNotWritten starts in it. The writer may hold back reports of finished files, so it is
 * flushed before a file is named as not written and at the end of Run.
 */
#include "engine/writer/CRecoverTreeTask.h"

#include "engine/CFileNode.h"
#include "engine/FileSystemTypes.h"
#include "engine/IFileProperties.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/DiskNames.h"
#include "engine/writer/IFileRecoverCallback.h"
#include "engine/writer/NamesWrittenOnce.h"
#include "engine/writer/TargetFiles.h"
#include "platform/os/Log.h"
#include "storage/DamageMap.h"
#include "storage/IStorageDevice.h"

#include <filesystem>
#include <system_error>
#include <vector>

IStorageDevice* DeviceForTree(IStorageDevice* device, const CFileNode* node) {
    if (!device || !node) return device;
    const FileSystemTypeCode type = node->GetFileSystemType();
    return type == FsType::kExt2 || type == FsType::kExt3 ? device->Get512ByteSectorView() : device;
}

int CRecoverTreeTask::Execute(IFileRecoverCallback* callback, IStorageDevice* device, CFileNode* root,
                              const std::string& targetFolder, std::string* rootFolderOut) {
    Init(callback, device, root, targetFolder, rootFolderOut);
    return Run();
}

void CRecoverTreeTask::Init(IFileRecoverCallback* callback, IStorageDevice* device, CFileNode* root,
                            const std::string& targetFolder, std::string* rootFolderOut) {
    callback_ = callback;
    device_ = device;
    root_ = root;
    targetFolder_ = targetFolder;
    rootFolderOut_ = rootFolderOut;
}

int CRecoverTreeTask::Run() {
    std::string target = targetFolder_;
    if (target.empty()) return result_ = kRecoverFailed;
    if (target.back() != '/') target.push_back('/');
    std::error_code ec;
    // The error code keeps a failure from throwing; a target that is not there shows when the root
    // folder is made below it.
    std::filesystem::create_directories(target, ec);

    if (!root_ || !root_->GetProperties() || root_->GetCheckState() == kUnchecked) return result_;

    const char* name = root_->GetProperties()->GetName();
    std::string rootFolder;
    if (!writer::CreateUniqueDirectory(target, writer::RootFolderComponent(name ? name : ""), rootFolder)) {
        WriteLog("Recover: cannot make the root folder in %s\r\n", target.c_str());
        return result_ = kRecoverFailed;
    }
    // A recovery the user started: what stops left unread before is read.
    if (device_) device_->GetDamageMap()->StartWork();
    CRecoveredFileWriter writer(callback_, DeviceForTree(device_, root_), locator_);
    writer::NamesWrittenOnce own;
    // The caller's set lets links reach across several roots; the local one covers this tree only.
    writer.SetNamesWrittenOnce(names_ ? names_ : &own);
    // The next file is written while the last is checked; the reports keep
    // the order of the files.
    writer.SetReportsAhead(true);
    writer.SetCheckPool(pool_);
    result_ = RecoverChildren(writer, rootFolder, root_, rootFolder);
    // Waits for the checks still running and sends their reports. The writer's destructor would
    // only abandon them, and the last files would go unreported.
    writer.Finish();
    if (rootFolderOut_) *rootFolderOut_ = rootFolder;
    return result_;
}

int CRecoverTreeTask::RecoverChildren(CRecoveredFileWriter& writer, const std::string& targetFolder,
                                      CFileNode* folder, const std::string& currentFolder) {
    return Walk(writer, targetFolder, folder, currentFolder, kRecoverDone);
}

std::vector<CFileNode*> CRecoverTreeTask::CheckedFiles(CFileNode* root) {
    std::vector<CFileNode*> files;
    if (!root || !root->GetProperties() || root->GetCheckState() == kUnchecked) return files;
    // One entry per open level: the next sibling to look at there, null when the level is used up.
    // Children a, F (holding b) and c come out as a, b, c.
    std::vector<CFileNode*> stack{root->GetFirstChild()};
    while (!stack.empty()) {
        CFileNode* child = stack.back();
        if (!child) {
            stack.pop_back();
            continue;
        }
        // Moved on before a folder's children are pushed, so the level resumes behind that folder.
        stack.back() = child->GetNextSibling();
        const IFileProperties* properties = child->GetProperties();
        // An unchecked folder is not entered, so checked files below it are left out too.
        if (!properties || child->GetCheckState() == kUnchecked) continue;
        if (properties->IsFolder())
            stack.push_back(child->GetFirstChild());
        else
            files.push_back(child);
    }
    return files;
}

void CRecoverTreeTask::NameNotWritten(IFileRecoverCallback* callback, CFileNode* root) {
    if (!callback || !root || !root->GetProperties() || root->GetCheckState() == kUnchecked) return;
    CRecoverTreeTask task;
    task.callback_ = callback;
    CRecoveredFileWriter writer(callback, nullptr);
    // Starting as cancelled keeps Walk from making folders or files, so the empty paths and the
    // writer's null device are never used.
    task.Walk(writer, {}, root, {}, kRecoverCancelled);
}

// Depth first, in the same order as CheckedFiles. The state `ended` only moves away from
// kRecoverDone, never back; from then on the loop runs to the end of the tree just to name the
// files left.
int CRecoverTreeTask::Walk(CRecoveredFileWriter& writer, const std::string& targetFolder, CFileNode* folder,
                           const std::string& currentFolder, int ended) {
    // An explicit stack: found trees can be deeper than the thread's stack allows.
    struct Frame {
        CFileNode* next;
        std::string folder;  // empty: no folder of its own, files go to the target
        std::string shown;   // its place in the found tree, for the files not written
    };
    const auto nameOf = [](const IFileProperties* properties) {
        const char* name = properties ? properties->GetName() : nullptr;
        return std::string(name ? name : "");
    };
    std::vector<Frame> stack;
    // The shown path starts with the root's own name, so a file reads as "Root/Sub/a.txt" whatever
    // its folders are called on disk.
    stack.push_back({folder ? folder->GetFirstChild() : nullptr, currentFolder,
                     folder ? nameOf(folder->GetProperties()) : std::string()});
    const auto notWritten = [&](const std::string& shown) {
        if (callback_) callback_->OnFileNotWritten(shown.c_str());
    };
    while (!stack.empty()) {
        CFileNode* child = stack.back().next;
        if (!child) {
            stack.pop_back();
            continue;
        }
        stack.back().next = child->GetNextSibling();
        IFileProperties* properties = child->GetProperties();
        if (!properties || child->GetCheckState() == kUnchecked) continue;
        const std::string name = nameOf(properties);
        const std::string component = writer::SafeComponent(name);
        const std::string here = stack.back().folder;
        const std::string shown = stack.back().shown + "/" + name;

        if (properties->IsFolder()) {
            std::string made;
            // An empty `here` passes down: once a folder cannot be made, the files of its whole
            // subtree go to the target folder.
            if (ended != kRecoverDone || here.empty() || !writer::CreateUniqueDirectory(here, component, made))
                made.clear();
            // Pushed even when no folder was made or the writing has ended, since its files must
            // still be written or named.
            stack.push_back({child->GetFirstChild(), made, shown});
            continue;
        }
        if (ended != kRecoverDone) {
            notWritten(shown);
            continue;
        }

        // A cancel before the file is made leaves nothing under its name.
        if (callback_ && callback_->SetCurrentFile(component.c_str()) == kCallbackCancelled) {
            ended = kRecoverCancelled;
            // Sends the reports of earlier files first, so the callback hears of files in tree
            // order.
            writer.Finish();
            notWritten(shown);
            continue;
        }
        std::string path;
        writer::OutputFile file;
        // A file that cannot be created is logged and passed over; `ended` stays as it is and the
        // walk goes on.
        if (!writer::CreateTargetFile(targetFolder, here.empty() ? targetFolder : here, component, path, file)) {
            WriteLog("Recover: cannot create %s in %s\r\n", component.c_str(), here.c_str());
            continue;
        }
        // The writer uses up a limit with the next file it recovers, so it is set right before
        // that call and does not reach later files.
        if (limits_)
            if (const auto limit = limits_->find(child); limit != limits_->end()) writer.SetByteLimit(limit->second);
        // Only a cancel or a silent disk ends the writing; a plain failure falls through to the
        // next file.
        if (const int result = writer.RecoverFileInto(child, file, path);
            result == kRecoverCancelled || result == kRecoverDiskSilent) {
            ended = result;
            // The files written before it are reported before it is named.
            writer.Finish();
            notWritten(shown);
        }
    }
    return ended;
}
