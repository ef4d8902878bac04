// Recovers one found file to a path the caller chose: for a single-file
// export, and for the temporary copies behind previews and thumbnails. Two
// recoveries of the same node never write at once.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "engine/content/ContentCheck.h"

class CFileNode;
class IFileRecoverCallback;
class IStorageDevice;

namespace writer {
class IFileClusterLocator;
}

class CRecoverFileTask {
public:
    // Stores the arguments and runs the task: on a worker thread when
    // onWorker is set (the calling thread waits in 10 ms turns, calling the
    // message pump once per turn), else on the calling thread. 1 when the
    // file was written in plain form, else 0.
    int Execute(IFileRecoverCallback* callback, IStorageDevice* device, CFileNode* node, const std::string& path,
                bool onWorker);

    void Init(IFileRecoverCallback* callback, IStorageDevice* device, CFileNode* node, const std::string& path);
    // Holds the node's lock while it writes; 1 when written in plain form.
    int Run();
    // The writer's result of the last run (a RecoverResult).
    int GetResult() const { return result_; }
    // What the check of the bytes written said, for a file whose place is
    // guessed (kNotChecked when none ran or none could tell).
    const ContentCheckResult& WrittenContent() const { return content_; }

    // Handles one waiting message of the calling thread (user-interface callers).
    void SetMessagePump(std::function<void()> pumpOnce) { pump_ = std::move(pumpOnce); }
    void SetClusterLocator(writer::IFileClusterLocator* locator) { locator_ = locator; }

private:
    int result_ = 0;
    int answer_ = 0;
    ContentCheckResult content_;
    std::atomic<bool> done_{false};
    IFileRecoverCallback* callback_ = nullptr;
    IStorageDevice* device_ = nullptr;
    CFileNode* node_ = nullptr;
    std::string path_;
    std::function<void()> pump_;
    writer::IFileClusterLocator* locator_ = nullptr;
};
