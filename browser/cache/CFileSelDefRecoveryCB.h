// The browser's own recovery callback for the temporary copies behind
// thumbnails and previews: no progress to show, only a cancel flag to honour
// and, on the user-interface thread, the window messages to keep handling.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/writer/IFileRecoverCallback.h"

namespace FileSelCtrl {

class CFileSelDefRecoveryCB : public IFileRecoverCallback {
public:
    // cancel may be null (never cancelled); it must outlive the callback.
    CFileSelDefRecoveryCB(bool pumpMessages, const std::atomic<bool>* cancel)
        : pumpMessages_(pumpMessages), cancel_(cancel) {}

    int OnBegin(std::int32_t, std::int64_t) override { return CheckCancel(); }
    int OnFilesDone(int) override { return CheckCancel(); }
    int OnBytesDone(std::int64_t) override { return CheckCancel(); }
    int OnFileClosed(int) override { return CheckCancel(); }
    int SetCurrentFile(const char*) override { return CheckCancel(); }
    // Handles pending messages when asked to, then -1 once the flag is set.
    int CheckCancel() override;
    bool CancelRequested() const override { return cancel_ != nullptr && cancel_->load(std::memory_order_acquire); }

private:
    bool pumpMessages_;
    const std::atomic<bool>* cancel_;
};

// Handles every message waiting for the calling thread's event loop.
void PumpMessages();

}  // namespace FileSelCtrl
