/*
 * Runs one file's recovery and reduces the writer's result to 1 or 0. Execute stores the
 * arguments, then calls Run directly or on a worker thread it waits for; Run takes a lock named
 * after the node and lets a fresh writer do the work. Arguments and results live in the members,
 * so one task object serves one recovery at a time.
 */
#include "engine/writer/CRecoverFileTask.h"

#include "engine/writer/CRecoverTreeTask.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "platform/os/KeyedLocks.h"
#include "platform/os/Log.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

void CRecoverFileTask::Init(IFileRecoverCallback* callback, IStorageDevice* device, CFileNode* node,
                            const std::string& path) {
    callback_ = callback;
    device_ = device;
    node_ = node;
    path_ = path;
    result_ = kRecoverFailed;
    done_ = false;
}

int CRecoverFileTask::Execute(IFileRecoverCallback* callback, IStorageDevice* device, CFileNode* node,
                              const std::string& path, bool onWorker) {
    Init(callback, device, node, path);
    if (!onWorker) return Run();
    std::thread worker;
    try {
        worker = std::thread([this] {
            answer_ = Run();
            done_ = true;
        });
    } catch (const std::system_error&) {
        // No thread started, so nothing ran: result_ keeps the kRecoverFailed that Init set.
        return 0;
    }
    while (!done_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (pump_) pump_();
    }
    // Needed even after done_ is set: destroying a thread that is still joinable ends the program.
    worker.join();
    return answer_;
}

int CRecoverFileTask::Run() {
    // A preview and a thumbnail of one node must not write at once.
    char key[32];
    std::snprintf(key, sizeof key, "File%jx", static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(node_)));
    platform::KeyedLock lock{std::string_view(key)};
    result_ = kRecoverFailed;
    content_ = {};
    bool keptEncrypted = false;
    try {
        CRecoveredFileWriter writer(callback_, DeviceForTree(device_, node_), locator_);
        result_ = writer.RecoverFile(node_, path_);
        keptEncrypted = writer.LastFileKeptEncrypted();
        if (result_ == kRecoverDone) content_ = writer.LastFileDamage().content;
    } catch (...) {
        WriteLog("Recover: exception while writing %s\r\n", path_.c_str());
        result_ = kRecoverFailed;
    }
    // A file kept in encrypted form gives 0 here though result_ is kRecoverDone.
    return result_ == kRecoverDone && !keptEncrypted ? 1 : 0;
}
