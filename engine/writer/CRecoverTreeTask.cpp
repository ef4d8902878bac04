#include "engine/writer/CRecoverTreeTask.h"

#include "engine/CFileNode.h"
#include "engine/FileSystemTypes.h"
#include "engine/IFileProperties.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "engine/writer/DiskNames.h"
#include "engine/writer/IFileRecoverCallback.h"
#include "engine/writer/TargetFiles.h"
#include "platform/os/Log.h"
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
    std::filesystem::create_directories(target, ec);

    if (!root_ || !root_->GetProperties() || root_->GetCheckState() == kUnchecked) return result_;

    const char* name = root_->GetProperties()->GetName();
    std::string rootFolder;
    if (!writer::CreateUniqueDirectory(target, writer::RootFolderComponent(name ? name : ""), rootFolder)) {
        WriteLog("Recover: cannot make the root folder in %s\r\n", target.c_str());
        return result_ = kRecoverFailed;
    }
    CRecoveredFileWriter writer(callback_, DeviceForTree(device_, root_), locator_);
    result_ = RecoverChildren(writer, rootFolder, root_, rootFolder);
    if (rootFolderOut_) *rootFolderOut_ = rootFolder;
    return result_;
}

int CRecoverTreeTask::RecoverChildren(CRecoveredFileWriter& writer, const std::string& targetFolder,
                                      CFileNode* folder, const std::string& currentFolder) {
    // An explicit stack: found trees can be deeper than the thread's stack allows.
    struct Frame {
        CFileNode* next;
        std::string folder;  // empty: no folder of its own, files go to the target
    };
    std::vector<Frame> stack;
    stack.push_back({folder ? folder->GetFirstChild() : nullptr, currentFolder});
    while (!stack.empty()) {
        CFileNode* child = stack.back().next;
        if (!child) {
            stack.pop_back();
            continue;
        }
        stack.back().next = child->GetNextSibling();
        IFileProperties* properties = child->GetProperties();
        if (!properties || child->GetCheckState() == kUnchecked) continue;
        const char* name = properties->GetName();
        const std::string component = writer::SafeComponent(name ? name : "");
        const std::string here = stack.back().folder;

        if (properties->IsFolder()) {
            std::string made;
            if (here.empty() || !writer::CreateUniqueDirectory(here, component, made)) made.clear();
            stack.push_back({child->GetFirstChild(), made});
            continue;
        }

        // A cancel before the file is made leaves nothing under its name.
        if (callback_ && callback_->SetCurrentFile(component.c_str()) == kCallbackCancelled)
            return kRecoverCancelled;
        std::string path;
        writer::OutputFile file;
        if (!writer::CreateTargetFile(targetFolder, here.empty() ? targetFolder : here, component, path, file)) {
            WriteLog("Recover: cannot create %s in %s\r\n", component.c_str(), here.c_str());
            continue;
        }
        if (const int result = writer.RecoverFileInto(child, file, path);
            result == kRecoverCancelled || result == kRecoverDiskSilent)
            return result;
    }
    return kRecoverDone;
}
