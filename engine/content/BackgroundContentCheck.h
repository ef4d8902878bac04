// The checks of a quick scan's files whose place is only guessed, run after
// the scan has listed them: one worker thread reads each such file's bytes
// from its volume as the recovery would (strictly: a sector that does not
// read ends the file's check with nothing said) and asks the content check.
// Each answer is handed to `deliver` on the worker thread, which passes it to
// whoever owns the file (the application posts it to the user-interface
// thread, which sets it with SettleByContent). The listing never waits for
// a check: Start returns at once. A stop of the scan or Stop ends the thread
// at its next read; the destructor stops and joins it.
#pragma once

#include "engine/content/ContentCheck.h"
#include "engine/scan/StopToken.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class CFileNode;
class IFileProperties;
class IStorageDevice;

// Whether a file's place is guessed and its bytes were not checked yet.
bool NeedsContentCheck(const CFileNode& node);

// The check of one file's bytes, read strictly through its runs from
// `device`; nothing when they could not all be read (or no geometry, no runs,
// a stop): they then tell nothing and the recovery checks what it writes.
// The check is given `stop`; its reads fail once either flag is set.
std::optional<ContentCheckResult> CheckFileContent(IStorageDevice& device, CFileNode& node, const ContentCheckFn& check,
                                                   const StopToken* stop, const StopToken* alsoStop = nullptr);

class BackgroundContentCheck {
public:
    struct Item {
        CFileNode* node = nullptr;
        // The device of the node's target, kept while the thread runs.
        std::shared_ptr<IStorageDevice> device;
    };
    using Deliver = std::function<void(CFileNode* node, const ContentCheckResult& result)>;

    // `scanStop`: the scan's stop flag; a stop of the scan ends the checks.
    BackgroundContentCheck(ContentCheckFn check, std::shared_ptr<const StopToken> scanStop, Deliver deliver);
    ~BackgroundContentCheck();
    BackgroundContentCheck(const BackgroundContentCheck&) = delete;
    BackgroundContentCheck& operator=(const BackgroundContentCheck&) = delete;

    // Starts the thread over the items that need a check, in their order;
    // the nodes must outlive Stop (or the destructor). Once only.
    void Start(std::vector<Item> items);
    // Ends the thread at its next read and waits for it; no answer is
    // delivered after it returns.
    void Stop();
    // Whether the thread has gone through every item (or was stopped).
    bool Finished() const { return finished_.load(); }

private:
    void Run(std::vector<Item> items);

    ContentCheckFn check_;
    std::shared_ptr<const StopToken> scanStop_;
    Deliver deliver_;
    StopToken own_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};
