// What the reads of a disk met, as every reader asks it: the disk owns one
// map, and every device over it (a partition, a 512-byte view, the deep
// scan's cache) answers IStorageDevice::GetDamageMap with that same map; a
// volume over several disks answers with a map over theirs.
//
// A disk's map holds the sectors whose own read failed (bad: never tried
// again) and those a read stepped over without trying them (not known to be
// bad), whether the disk stopped answering, the outages it came back from,
// and the stops its reads give up for. The disk's piece reader fills it; the
// readers (scan notes, the writer, the lists' marks, the read-ahead) ask it.
//
// Thread-safety: the two sets keep their own locks, the flags are atomic and
// the stops have a lock of their own, so any thread may ask at any time;
// ConfirmAnswering reads the disk under the disk's read lock.
#pragma once

#include "storage/BadSectorRangeSet.h"
#include "storage/IStorageDevice.h"
#include "storage/StopOwner.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

class DamageMap {
public:
    // The disk's own question whether it still answers (see ConfirmAnswering).
    using Confirm = std::function<bool()>;
    // The maps of the disks a volume lies on, as its members are now.
    using Disks = std::function<std::vector<DamageMap*>()>;

    // A disk's map; `confirm` asks the disk (none: a disk that always answers).
    static DamageMap OfDisk(Confirm confirm);
    // The maps of several disks seen as one (a volume over them): their
    // records added up, each disk once however many of its extents the
    // volume holds; a stop reaches every disk.
    static DamageMap OverDisks(Disks disks);
    // The map of a device over no disk that keeps one: nothing met, no stop
    // kept, always answering.
    static DamageMap* None();

    DamageMap(const DamageMap&) = delete;
    DamageMap& operator=(const DamageMap&) = delete;

    // What the disks met so far (see ReadDamage).
    ReadDamage GetReadDamage();
    // A count that grows whenever what the disks know unread may have
    // changed, for those who keep a device's GetKnownUnreadSectors answer.
    std::uint64_t GetKnownUnreadVersion();
    // Whether a disk stopped answering, cheap enough to ask between reads.
    bool StoppedAnswering();
    // Whether a disk is being asked again after a silence (its pauses, or the
    // question to whoever is in charge): what happens to it is decided there,
    // so a notice that devices changed waits for no answer of it. Asked by
    // any thread, without touching the disk.
    bool AskingAgain();
    // Asks each disk, when no read of it has read since its latest failing
    // one or it stopped answering, whether sectors that read before still
    // read (a read or two; one that went away is opened again); false when
    // one does not answer. Asked at the start of a scan or recovery, so that
    // a disk that is back is read again, and by the writer for a file of
    // which nothing read.
    bool ConfirmAnswering();
    // While a stop added here answers true, a read that meets damage gives
    // up on it at once: what it has not read yet stays unread, without
    // another read of the medium or anything learned for the map, so a stop
    // is not held up by a dying disk. A stop is its reader's
    // (stop_owner::Current on the thread that adds it): it reaches the reads
    // and waits of that reader only, and is asked only on its threads, so
    // another reader of the disk is never cut, failed or given up for it,
    // and a stop decides nothing about the disk. Several stops may be added
    // at once (a scan's, a recovery's, a preview's). The key that removes
    // it; 0 when no disk keeps stops. See DamageStopScope.
    int AddStop(std::function<bool()> stopped);
    void RemoveStop(int key);
    // The user starts new work on the disks (a scan, a recovery): what the
    // stops before it left unread is read again (a read a stop left that
    // failed, a request a stop cut). Nothing that starts by itself (a
    // background check, a thumbnail) calls it.
    void StartWork();
    // How often new work started on the disk (a disk's map only).
    std::uint64_t Work() const { return work_.load(); }
    // Appends the disks' own maps, each once: a note over several devices
    // sums each disk's record once.
    void AddDiskMaps(std::vector<DamageMap*>* out);

    // For the disk that owns the map (a disk's map only).
    BadSectorRangeSet& Bad() { return bad_; }
    BadSectorRangeSet& Stepped() { return stepped_; }  // never overlaps Bad
    // Sectors bad or stepped over, in the disk's numbers; ascending, joined.
    SectorSpans GetKnownUnreadSectors();
    void SetStoppedAnswering(bool stopped) {
        if (!stopped) heldReadGivenUp_.store(false);
        stoppedAnswering_.store(stopped);
    }
    // It stopped answering as the user gave up a read it held.
    void SetHeldReadGivenUp() { heldReadGivenUp_.store(true); }
    // A read of it answered.
    void NoteAnswered() { answered_.store(true, std::memory_order_relaxed); }
    void SetAskingAgain(bool asking) { askingAgain_.store(asking); }
    // The device found at the disk's path when it was opened again is
    // another disk, or (`untold`) one that cannot be told from another: it
    // is not read.
    void SetOtherDiskAtPath(bool other, bool untold = false) {
        otherDiskAtPath_.store(other);
        untoldDiskAtPath_.store(other && untold);
    }
    void CountOutageOutlasted() { ++outagesOutlasted_; }
    // Whether a stop the calling thread's reader added here answers true.
    bool Stopped();

private:
    DamageMap(Confirm confirm, Disks disks) : confirm_(std::move(confirm)), disks_(std::move(disks)) {}
    // The disk's own record.
    ReadDamage OwnDamage();

    Confirm confirm_;
    Disks disks_;  // set for a map over disks: the rest below is then unused
    BadSectorRangeSet bad_;
    BadSectorRangeSet stepped_;
    std::atomic<bool> stoppedAnswering_{false};
    std::atomic<bool> askingAgain_{false};
    std::atomic<bool> otherDiskAtPath_{false};
    std::atomic<bool> untoldDiskAtPath_{false};
    std::atomic<std::int64_t> outagesOutlasted_{0};
    std::atomic<bool> heldReadGivenUp_{false};
    std::atomic<bool> answered_{false};
    std::atomic<std::uint64_t> work_{0};
    std::mutex stopLock_;
    struct Stop {
        stop_owner::Id reader = 0;
        std::function<bool()> stopped;
    };
    int AddStopOf(stop_owner::Id reader, std::function<bool()> stopped);
    int nextStopKey_ = 1;                                   // guarded by stopLock_
    std::map<int, Stop> stops_;                             // guarded by stopLock_: a disk's
    std::map<int, std::vector<std::pair<DamageMap*, int>>> diskStops_;  // guarded by stopLock_: each disk's key
};

// The disk's map says it is asked about (again) while one lives.
class AskingAgainScope {
public:
    explicit AskingAgainScope(DamageMap& map) : map_(map) { map_.SetAskingAgain(true); }
    ~AskingAgainScope() { map_.SetAskingAgain(false); }
    AskingAgainScope(const AskingAgainScope&) = delete;
    AskingAgainScope& operator=(const AskingAgainScope&) = delete;

private:
    DamageMap& map_;
};
