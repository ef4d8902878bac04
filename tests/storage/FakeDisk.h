// A stamped disk (every 512-byte unit carries its number, made on the fly, so
// large disks cost no memory) behind the raw block-device interface, with faults a test
// can switch on: sectors whose reads fail, "not ready" answers, and a log of
// every read made, so tests can tell which reads reached the medium.
#pragma once

#include "storage/CDiskDevice.h"
#include "storage/IDiskProvider.h"
#include "tests/storage/StampedImage.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <atomic>
#include <vector>

namespace storage_test {

// Reads held as a drive holds them when it neither answers nor reports an
// error: from Hold() on, each read waits in the device until Release() (or,
// should the test never release it, a long while), then goes on as reads
// do. The test waits on its counts, never on time.
struct ReadHold {
    static constexpr std::chrono::seconds kLongest{60};
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    int entered = 0;  // reads that were held
    int left = 0;     // held reads that have ended
    int closed = 0;   // device handles closed
    void Hold() { Set([&] { holding = true; }); }
    void Release() { Set([&] { holding = false; }); }
    // Whether `done` holds within kLongest (it always should).
    bool WaitUntil(const std::function<bool()>& done) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, kLongest, done);
    }
    // Called by the device: a read, or a handle closed.
    bool Enter() {
        std::unique_lock guard(lock);
        if (!holding) return false;
        ++entered;
        changed.notify_all();
        changed.wait_for(guard, kLongest, [&] { return !holding; });
        return true;
    }
    void Left() { Set([&] { ++left; }); }
    // Whether a read has been held since the hold began.
    bool AnyHeld() {
        std::lock_guard guard(lock);
        return entered > 0;
    }
    void Closed() { Set([&] { ++closed; }); }

private:
    template <typename F>
    void Set(F change) {
        {
            std::lock_guard guard(lock);
            change();
        }
        changed.notify_all();
    }
};

// Sectors a drive is slow to fail: each read touching one is held, as a drive
// holds it for a minute or two, until the test lets it fail (FailHeld for the
// reads held now, Release for every one from then on); the test waits on the
// counts, never on time. The test's own wait on it is bounded by
// ReadHold::kLongest.
struct SlowFailures {
    std::set<std::int64_t> sectors;
    std::mutex lock;
    std::condition_variable changed;
    int held = 0;         // slow reads held now
    int mayFail = 0;      // of them, the ones let fail
    int slowReads = 0;    // reads that touched a slow sector, in all
    int arrivedWhileHeld = 0;   // other requests that came while one was held
    int answeredWhileHeld = 0;  // of them, the ones answered meanwhile
    int readsAfterRelease = 0;
    bool released = false;
    std::map<std::int64_t, int> readsOf;  // the reads that touched each slow sector
    // Called on the reading thread as the n-th slow read (from 1) is held.
    std::function<void(int)> onHeld;
    void Release() {
        {
            std::lock_guard guard(lock);
            released = true;
        }
        changed.notify_all();
    }
    // Lets the slow reads held now fail.
    void FailHeld() {
        {
            std::lock_guard guard(lock);
            mayFail = held;
        }
        changed.notify_all();
    }
    // Whether `held` slow reads are held within kLongest.
    bool WaitHeld(int n) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, ReadHold::kLongest, [&] { return held >= n; });
    }
    // Waits within kLongest for `done`, under the lock.
    bool WaitUntil(const std::function<bool()>& done) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, ReadHold::kLongest, done);
    }
    // Called by the device as a request comes.
    void Arrived() {
        {
            std::lock_guard guard(lock);
            if (held > 0) ++arrivedWhileHeld;
        }
        changed.notify_all();
    }
    // Called by the device before a read of [first, end): whether it
    // touches a slow sector (then it was held until it may fail).
    bool Touch(std::int64_t first, std::int64_t end) {
        std::unique_lock guard(lock);
        if (released) ++readsAfterRelease;
        const auto slow = sectors.lower_bound(first);
        if (slow == sectors.end() || *slow >= end) return false;
        for (auto it = slow; it != sectors.end() && *it < end; ++it) ++readsOf[*it];
        const int number = ++slowReads;
        if (onHeld) {
            guard.unlock();
            onHeld(number);
            guard.lock();
        }
        ++held;
        changed.notify_all();
        changed.wait_for(guard, ReadHold::kLongest, [&] { return released || mayFail > 0; });
        if (mayFail > 0) --mayFail;
        --held;
        changed.notify_all();
        return true;
    }
    // Called by the device after a read that touched no slow sector.
    void Answered() {
        {
            std::lock_guard guard(lock);
            if (held > 0) ++answeredWhileHeld;
        }
        changed.notify_all();
    }
};

struct FakeDiskState {
    std::uint64_t sizeBytes = 0;
    std::uint64_t reportedBytes = 0;    // the length the device claims; 0: sizeBytes
    std::uint32_t sectorSize = 512;
    std::set<std::int64_t> badSectors;  // reads touching these fail with EIO
    // A read touching a bad sector delivers nothing, as a drive fails a
    // request whole (else the sectors before the bad one are delivered).
    bool failsWhole = false;
    // Marginal sectors: a read of several sectors touching one fails; a read
    // of the one sector alone fails and reads in turn, failing first.
    std::set<std::int64_t> marginalSectors;
    std::map<std::int64_t, int> aloneReads;  // of each marginal sector
    std::size_t marginalFailedReads = 0;
    // Alone reads of a marginal sector fail this many times in a row, then
    // one reads.
    int marginalAloneFailures = 1;
    // When set, every read touching a marginal sector fails with
    // probability 1/2 instead, drawn from this seeded source.
    std::optional<std::mt19937> marginalChance;
    std::set<std::int64_t> marginalEverRead;  // marginal sectors some read delivered
    // The disk's bytes when set (a volume image, sizeBytes long at most);
    // else every unit carries its number.
    std::shared_ptr<const std::vector<std::uint8_t>> image;
    int notReadyReads = 0;              // the next this many reads fail with ENOMEDIUM
    std::size_t notReadyAtRead = SIZE_MAX;  // the read with this index in `reads` fails with ENOMEDIUM
    std::function<void()> onFailedRead;     // called as a read fails on a bad sector
    int deadError = 0;                      // when set, every read fails with it (a disk that stopped answering)
    std::size_t deadReads = 0;              // reads failed that way
    std::function<void()> onDeadRead;       // called as a read fails that way, on the reading thread
    // When set, an outage: once the dead reads and failed opens reach it,
    // the disk answers (and opens) again, as after a USB reset.
    std::size_t answersAgainAfter = 0;
    std::size_t failedOpens = 0;
    // When set, reads may be held (see ReadHold); it counts closed handles.
    // Only reads that reach byte `holdsFrom` or past it are held: a drive
    // that hangs there holds the whole read that meets it, and every read
    // after it (a hung drive answers nothing beside).
    std::shared_ptr<ReadHold> hold;
    std::uint64_t holdsFrom = 0;
    // When set, sectors slow to fail (they fail as bad sectors do once held).
    std::shared_ptr<SlowFailures> slow;
    // When set, the drive takes one request at a time: another waits until
    // the one it holds is done (as a drive over the bulk-only protocol, or
    // one retrying a bad sector, does).
    bool oneAtATime = false;
    std::mutex oneRequest;
    // Device handles open now, and the threads that made reads.
    std::atomic<int> liveHandles{0};
    std::mutex threadsLock;
    std::set<std::thread::id> readingThreads;
    // When set, the outage ends at the open of this number instead (counted
    // in `opens`): the disk answers after as many pauses as opens it is short.
    int answersAgainAtOpen = 0;
    void ComeBackAfterOutage() {
        const bool back = answersAgainAtOpen > 0 ? opens >= answersAgainAtOpen
                                                 : answersAgainAfter != 0 && deadReads + failedOpens >= answersAgainAfter;
        if (!back) return;
        deadError = 0;
        openFails = false;
    }
    // When set, the disk falls silent (EIO) at the read of this index in
    // `reads`, until it is opened `silentForOpens` times since (0: for good).
    std::size_t silentFromRead = SIZE_MAX;
    int silentForOpens = 0;
    int opens = 0;
    bool openFails = false;
    struct Read {
        std::uint64_t offset;
        std::size_t bytes;
    };
    std::vector<Read> reads;
    // The disk answers one read at a time (a read held, or a question
    // beside it, waits before its answer, not inside it).
    std::recursive_mutex answering;
    // When set, the system holds the whole disk in memory: reads of it are
    // answered from there (counted here, not in `reads`), as they may be.
    bool heldInMemory = false;
    std::size_t memoryReads = 0;
    // When set, what a read of the drive delivered stays in memory (4 KiB
    // pages), and reads of it are answered from there, as the system does:
    // a disk that died still reads where it read before.
    bool keepsWhatReads = false;
    std::set<std::uint64_t> pagesInMemory;
    bool InMemory(std::uint64_t offset, std::size_t bytes) const {
        if (heldInMemory) return offset <= sizeBytes && bytes <= sizeBytes - offset;
        for (std::uint64_t page = offset / 4096; bytes > 0 && page <= (offset + bytes - 1) / 4096; ++page)
            if (!pagesInMemory.count(page)) return false;
        return bytes > 0 && keepsWhatReads;
    }

    std::int64_t SectorCount() const { return static_cast<std::int64_t>(sizeBytes / sectorSize); }
    // Reads that touched a bad sector (the ones the medium failed).
    std::size_t FailedReads() const {
        std::size_t n = 0;
        for (const Read& r : reads) {
            const auto first = static_cast<std::int64_t>(r.offset / sectorSize);
            const auto end = static_cast<std::int64_t>((r.offset + r.bytes + sectorSize - 1) / sectorSize);
            const auto it = badSectors.lower_bound(first);
            n += it != badSectors.end() && *it < end;
        }
        return n + marginalFailedReads;
    }
};

class FakeBlockDevice : public platform::IBlockDevice {
public:
    explicit FakeBlockDevice(std::shared_ptr<FakeDiskState> s) : m_s(std::move(s)) { ++m_s->liveHandles; }
    ~FakeBlockDevice() override {
        --m_s->liveHandles;
        if (m_s->hold) m_s->hold->Closed();
    }

    platform::BlockReadResult ReadAt(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        if (m_s->slow) m_s->slow->Arrived();
        {
            const std::lock_guard guard(m_s->threadsLock);
            m_s->readingThreads.insert(std::this_thread::get_id());
        }
        std::unique_lock<std::mutex> one(m_s->oneRequest, std::defer_lock);
        if (m_s->oneAtATime) one.lock();
        // A held read goes on once released; its end is told once all of it
        // is done.
        struct EndOfHeld {
            ReadHold* hold;
            ~EndOfHeld() {
                if (hold) hold->Left();
            }
        } endOfHeld{m_s->hold && (offset + bytes > m_s->holdsFrom || m_s->hold->AnyHeld()) && m_s->hold->Enter()
                        ? m_s->hold.get()
                        : nullptr};
        const platform::BlockReadResult r = Answered(offset, buffer, bytes);
        // Whole pages delivered stay in memory.
        if (m_s->keepsWhatReads)
            for (std::uint64_t page = (offset + 4095) / 4096; (page + 1) * 4096 <= offset + r.bytes; ++page)
                m_s->pagesInMemory.insert(page);
        return r;
    }

    // The answer, through the sectors slow to fail when there are some: a
    // read beside a slow one is answered before the slow one goes on.
    platform::BlockReadResult Answered(std::uint64_t offset, void* buffer, std::size_t bytes) {
        if (!m_s->slow) return Answer(offset, buffer, bytes);
        const std::uint64_t ss = m_s->sectorSize;
        if (m_s->slow->Touch(static_cast<std::int64_t>(offset / ss), static_cast<std::int64_t>((offset + bytes + ss - 1) / ss)))
            return Answer(offset, buffer, bytes);
        const platform::BlockReadResult r = Answer(offset, buffer, bytes);
        m_s->slow->Answered();
        return r;
    }

    std::size_t ReadCached(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        if (!m_s->InMemory(offset, bytes)) return 0;
        ++m_s->memoryReads;
        for (std::size_t done = 0; done < bytes;)
            done += CopyUnit(offset + done, static_cast<std::uint8_t*>(buffer) + done, bytes - done);
        return bytes;
    }

    std::optional<platform::DiskGeometry> Geometry() override {
        return platform::MadeUpGeometry(Reported(), m_s->sectorSize);
    }
    std::optional<std::uint64_t> LengthBytes() override { return Reported(); }
    std::optional<std::uint64_t> ReadCapacity10(int) override { return std::nullopt; }

private:
    platform::BlockReadResult Answer(std::uint64_t offset, void* buffer, std::size_t bytes) {
        const std::lock_guard one(m_s->answering);
        if (m_s->reads.size() == m_s->notReadyAtRead) ++m_s->notReadyReads;
        if (m_s->reads.size() == m_s->silentFromRead) {
            m_s->deadError = EIO;
            if (m_s->silentForOpens > 0) m_s->answersAgainAtOpen = m_s->opens + m_s->silentForOpens;
        }
        m_s->reads.push_back({offset, bytes});
        platform::BlockReadResult r;
        m_s->ComeBackAfterOutage();
        if (m_s->deadError != 0) {
            ++m_s->deadReads;
            r.error = m_s->deadError;
            if (m_s->onDeadRead) m_s->onDeadRead();
            return r;
        }
        if (m_s->notReadyReads > 0) {
            --m_s->notReadyReads;
            r.error = ENOMEDIUM;
            return r;
        }
        const std::uint64_t ss = m_s->sectorSize;
        if (const auto first = static_cast<std::int64_t>(offset / ss), end = static_cast<std::int64_t>((offset + bytes + ss - 1) / ss);
            m_s->marginalSectors.lower_bound(first) != m_s->marginalSectors.lower_bound(end)) {
            const bool alone = end - first == 1;
            const bool fails = m_s->marginalChance
                                   ? (*m_s->marginalChance)() % 2 == 0
                                   : !alone || m_s->aloneReads[first]++ % (m_s->marginalAloneFailures + 1) <
                                                   m_s->marginalAloneFailures;
            if (fails) {
                ++m_s->marginalFailedReads;
                r.error = EIO;
                return r;
            }
            for (auto it = m_s->marginalSectors.lower_bound(first); it != m_s->marginalSectors.lower_bound(end); ++it)
                m_s->marginalEverRead.insert(*it);
        }
        if (m_s->failsWhole) {
            const auto first = static_cast<std::int64_t>(offset / ss), end = static_cast<std::int64_t>((offset + bytes + ss - 1) / ss);
            if (const auto bad = m_s->badSectors.lower_bound(first); bad != m_s->badSectors.end() && *bad < end) {
                if (m_s->onFailedRead) m_s->onFailedRead();
                r.error = EIO;
                return r;
            }
        }
        // Deliver whole sectors up to the first bad one, then fail, as the
        // kernel does for a media error in the middle of a request.
        while (r.bytes < bytes) {
            const std::uint64_t pos = offset + r.bytes;
            if (pos >= m_s->sizeBytes) return r;  // end of the medium
            if (m_s->badSectors.count(static_cast<std::int64_t>(pos / ss))) {
                if (m_s->onFailedRead) m_s->onFailedRead();
                r.error = EIO;
                return r;
            }
            r.bytes += CopyUnit(pos, static_cast<std::uint8_t*>(buffer) + r.bytes, bytes - r.bytes);
        }
        return r;
    }

    // The disk's bytes from `pos` (inside it) to the end of its 512-byte
    // unit, at most `most`: how many.
    std::size_t CopyUnit(std::uint64_t pos, std::uint8_t* out, std::size_t most) const {
        std::uint8_t unit[512] = {};
        if (!m_s->image)
            StampUnit(unit, pos / 512);
        else if (pos / 512 * 512 < m_s->image->size())
            std::memcpy(unit, m_s->image->data() + pos / 512 * 512,
                        std::min<std::size_t>(512, m_s->image->size() - pos / 512 * 512));
        const std::size_t n = std::min<std::size_t>({most, 512 - pos % 512, m_s->sizeBytes - pos});
        std::memcpy(out, unit + pos % 512, n);
        return n;
    }

    std::uint64_t Reported() const { return m_s->reportedBytes ? m_s->reportedBytes : m_s->sizeBytes; }

    std::shared_ptr<FakeDiskState> m_s;
};

// Disk 0 is the fake disk; every open gives a fresh handle on the same state.
// Disks made from then on ask a silent disk again as often as a real one
// does, without the pauses; their reads have no deadline a fake read could
// reach on a busy machine, unless the test set one of its own before.
class FakeDiskProvider : public IDiskProvider {
public:
    explicit FakeDiskProvider(std::shared_ptr<FakeDiskState> s) : m_s(std::move(s)) {
        CDiskDevice::SetAskAgainPausesForNewDisks(CDiskDevice::Pauses(CDiskDevice::DefaultAskAgainPauses().size()));
        if (CDiskDevice::CurrentSlowReadForNewDisks() == CDiskDevice::DefaultSlowRead())
            CDiskDevice::SetSlowReadForNewDisks(std::chrono::minutes(10));
    }

    std::unique_ptr<platform::IBlockDevice> OpenDisk(int index, int* error) override {
        ++m_s->opens;
        m_s->ComeBackAfterOutage();
        if (index != 0 || m_s->openFails) {
            m_s->failedOpens += index == 0;
            if (error) *error = ENOENT;
            return nullptr;
        }
        return std::make_unique<FakeBlockDevice>(m_s);
    }
    std::optional<platform::BlockDeviceDescriptor> DescribeDisk(int) override { return std::nullopt; }
    std::optional<std::vector<platform::BlockPartitionSlice>> DiskLayout(int) override { return std::nullopt; }

private:
    std::shared_ptr<FakeDiskState> m_s;
};

// A disk device over a fake disk of `sectors` 512-byte sectors, of which
// `bad` fail; the reads its opening made are forgotten.
struct FakeDiskDevice {
    std::shared_ptr<FakeDiskState> state = std::make_shared<FakeDiskState>();
    FakeDiskProvider provider{state};
    std::unique_ptr<CDiskDevice> device;

    FakeDiskDevice(std::int64_t sectors, const std::set<std::int64_t>& bad) {
        state->sizeBytes = static_cast<std::uint64_t>(sectors) * 512;
        device = std::make_unique<CDiskDevice>(0, &provider);
        state->badSectors = bad;
        state->reads.clear();
    }
};

}  // namespace storage_test
