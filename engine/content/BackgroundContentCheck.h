// The checks of a scan's files only their bytes can say are whole (deleted,
// or their place only guessed: ClusterDoubt::guessed), run after
// the scan has listed them, on the check pool's threads: each reads one such
// file's bytes from its volume as the recovery would (strictly: a sector that
// does not read ends the file's check with nothing said) and asks the content
// check. Each answer is handed to `deliver` on the thread that checked it, in
// the order the checks end (the application posts it to the user-interface
// thread, which sets it with SettleByContent). The listing never waits for a
// check: Start returns at once. No more checks are in flight than the pool
// has threads, each handing the next file to the pool behind whatever else
// waits there, so a recovery's checks are not held up behind all of these. A
// stop of the scan or Stop ends the checks at their next read; the
// destructor stops them and waits for them. A pool of no threads runs the
// checks within Start, one after another.
#pragma once

#include "engine/content/ContentCheck.h"
#include "engine/scan/StopToken.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CFileNode;
class IFileProperties;
class IStorageDevice;

// Whether only a file's bytes can say it is whole (ClusterDoubt::guessed)
// and they were not checked yet.
bool NeedsContentCheck(const CFileNode& node);

// The check of one file's bytes, read strictly through its runs from
// `device`; nothing when they could not all be read (or no geometry, no runs,
// a stop): they then tell nothing and the recovery checks what it writes.
// The check is given `stop`; its reads fail once either flag is set.
std::optional<ContentCheckResult> CheckFileContent(IStorageDevice& device, CFileNode& node, const ContentCheckFn& check,
                                                   const StopToken* stop, const StopToken* alsoStop = nullptr);

class CheckPool;

class BackgroundContentCheck {
public:
    struct Item {
        CFileNode* node = nullptr;
        // The device of the node's target, kept while the checks run.
        std::shared_ptr<IStorageDevice> device;
    };
    using Deliver = std::function<void(CFileNode* node, const ContentCheckResult& result)>;

    // `scanStop`: the scan's stop flag; a stop of the scan ends the checks.
    // `pool`: where they run (CheckPool::Shared() when null); it outlives this.
    BackgroundContentCheck(ContentCheckFn check, std::shared_ptr<const StopToken> scanStop, Deliver deliver,
                           CheckPool* pool = nullptr);
    ~BackgroundContentCheck();
    BackgroundContentCheck(const BackgroundContentCheck&) = delete;
    BackgroundContentCheck& operator=(const BackgroundContentCheck&) = delete;

    // Starts the checks of the items that need one; the nodes must outlive
    // Stop (or the destructor). Once only.
    void Start(std::vector<Item> items);
    // Ends the checks at their next read and waits for them; no answer is
    // delivered after it returns.
    void Stop();
    // Whether every item was checked (or the checks were stopped).
    bool Finished() const;

private:
    struct Run;
    // One file's check, then the next file handed to the pool behind the
    // jobs waiting there; the chain ends when no file is left or a stop came.
    // A pool of no threads would run the next file's job at once, one call
    // deeper for each file: there the files are checked in a loop instead.
    static void CheckNext(CheckPool& pool, const std::shared_ptr<Run>& run);
    // The check of the next file; false when the chain ends instead.
    static bool CheckOne(Run& run);

    CheckPool& pool_;
    std::shared_ptr<Run> run_;
};
