#include "storage/DiskReader.h"

#include "storage/AlignedBuffer.h"
#include "storage/DiskHeldRead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// A read of the page cache or of a fast drive takes microseconds: each side
// of the hand-over looks a moment for the other before it sleeps, so that a
// stream of short reads does not wake a sleeping thread twice a read.
constexpr std::chrono::microseconds kLookBeforeSleeping{50};

// How often a wait looks whether a stop came (a stop is a flag, set by
// whoever stops, a signal handler too).
constexpr std::chrono::milliseconds kStopLook{20};

// The owner of a read whose device went: its answer is nobody's.
constexpr std::uint64_t kGone = ~std::uint64_t{0};

// Reads in the system, of every reader of the process.
std::atomic<int> g_readsInKernel{0};

void LookFor(const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
    while (!flag.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

}  // namespace

// What a caller and its reading thread share. The thread holds it (and,
// through it, the device and the buffer a read is in) for as long as it
// runs, so a reader destroyed while the system still holds a read lets its
// thread go: the read ends when the system lets it, into the thread's own
// buffer, on a device handle the thread still owns, and the last owner of
// this frees it all.
struct DiskReader::Shared {
    std::mutex lock;
    std::condition_variable posted;    // to the thread: a read waits, or the end
    std::condition_variable answered;  // to the caller: the read came back
    // The read posted: the device, where and how much.
    std::shared_ptr<platform::IBlockDevice> device;
    std::uint64_t offset = 0;
    std::size_t bytes = 0;
    std::uint32_t sectorSize = 512;
    bool waiting = false;   // posted, not taken by the thread yet
    bool inKernel = false;  // taken, not back yet
    bool done = false;      // back, its answer in `result` and `buffer`
    bool ending = false;    // the reader is gone: the thread ends
    bool left = false;      // a stop ended its caller's wait: its answer is not taken yet
    std::uint64_t owner = 0;  // whose read it is (Wait::owner; kGone: its owner went)
    // Answers of reads a stop left, taken off the drive by another opening
    // than their owner's: kept for the owner (TakeKept).
    std::vector<std::pair<std::uint64_t, Earlier>> kept;
    std::atomic<bool> keptAny{false};
    std::chrono::steady_clock::duration took{};
    std::chrono::steady_clock::time_point postedAt;
    // Mirrors of `waiting` and `done`, set under the lock with them, that
    // the other side looks at without it for a moment before it sleeps.
    std::atomic<bool> waitingSeen{false};
    std::atomic<bool> doneSeen{false};
    platform::BlockReadResult result;
    // Only the thread writes it, only while a read is in the system; the
    // caller copies out of it once that read is back.
    AlignedBuffer buffer;
};

class DiskReader::Slot {
public:
    // How a wait for a read ended.
    enum class Waited { kAnswered, kStopped, kGivenUp };

    Slot() : m_shared(std::make_shared<Shared>()) {}
    ~Slot() {
        if (!m_thread.joinable()) return;
        bool held = false;
        {
            std::lock_guard guard(m_shared->lock);
            m_shared->ending = true;
            held = m_shared->inKernel || m_shared->waiting;
        }
        m_shared->posted.notify_all();
        // A read in the system may never come back: the thread is let go
        // with what it owns (see Shared). Otherwise it ends at once.
        if (held)
            m_thread.detach();
        else
            m_thread.join();
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    bool Busy() const {
        std::lock_guard guard(m_shared->lock);
        return m_shared->waiting || m_shared->inKernel;
    }
    // When the read in the system now was posted; nothing when none is.
    std::optional<std::chrono::steady_clock::time_point> InKernelSince() const {
        std::lock_guard guard(m_shared->lock);
        if (!m_shared->inKernel) return std::nullopt;
        return m_shared->postedAt;
    }
    bool WaitIdle(std::chrono::steady_clock::time_point until) const {
        std::unique_lock lock(m_shared->lock);
        return m_shared->answered.wait_until(lock, until,
                                             [&] { return !m_shared->waiting && !m_shared->inKernel; });
    }
    bool Left() const {
        std::lock_guard guard(m_shared->lock);
        return m_shared->left;
    }
    // The answer of the read a stop left, once back (the lock held), when
    // it was `wait.owner`'s; another's is kept for it. Nothing on a stop.
    std::optional<Earlier> TakeLeft(std::unique_lock<std::mutex>& lock, const Wait& wait,
                                    Waited* waited = nullptr) {
        Shared& s = *m_shared;
        if (!s.left) return std::nullopt;
        const Waited w = WaitAnswer(lock, wait);
        if (waited) *waited = w;
        if (w != Waited::kAnswered) return std::nullopt;
        s.left = false;
        Earlier earlier{s.offset, s.bytes, s.result, s.took > wait.slowAfter};
        if (s.owner == wait.owner) return earlier;
        if (s.owner != 0 && s.owner != kGone) {
            s.kept.emplace_back(s.owner, earlier);
            s.keptAny.store(true);
        }
        return std::nullopt;
    }
    std::vector<Earlier> TakeKept(std::uint64_t owner) {
        std::vector<Earlier> mine;
        std::lock_guard guard(m_shared->lock);
        std::erase_if(m_shared->kept, [&](const auto& kept) {
            if (kept.first != owner) return false;
            mine.push_back(kept.second);
            return true;
        });
        m_shared->keptAny.store(!m_shared->kept.empty());
        return mine;
    }
    bool AnyKept() const { return m_shared->keptAny.load(); }
    void Forget(std::uint64_t owner) {
        TakeKept(owner);
        std::lock_guard guard(m_shared->lock);
        if (m_shared->owner == owner) m_shared->owner = kGone;
    }
    std::optional<Earlier> TakeLeft(const Wait& wait, bool* givenUp) {
        std::unique_lock lock(m_shared->lock);
        Waited waited = Waited::kAnswered;
        std::optional<Earlier> earlier = TakeLeft(lock, wait, &waited);
        if (givenUp) *givenUp = waited == Waited::kGivenUp;
        return earlier;
    }
    // Reads one request, or answers from memory.
    Result ReadPiece(const std::shared_ptr<platform::IBlockDevice>& device, std::uint64_t offset, void* target,
                     std::size_t bytes, const Wait& wait);

private:
    // Waits for the read posted until it comes back, the stop answers or
    // the question gives it up (the lock held).
    Waited WaitAnswer(std::unique_lock<std::mutex>& lock, const Wait& wait);
    static void Serve(const std::shared_ptr<Shared>& shared);
    bool StartThread();

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;  // started at the first read
};

void DiskReader::Slot::Serve(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    std::unique_lock lock(s.lock);
    for (;;) {
        if (!s.waiting && !s.ending) {
            lock.unlock();
            LookFor(s.waitingSeen);
            lock.lock();
        }
        s.posted.wait(lock, [&] { return s.waiting || s.ending; });
        if (!s.waiting) return;
        std::shared_ptr<platform::IBlockDevice> device = std::move(s.device);
        const std::uint64_t offset = s.offset;
        const std::size_t bytes = s.bytes;
        const std::uint32_t sectorSize = std::max<std::uint32_t>(s.sectorSize, 1);
        unsigned char* into = s.buffer.data();
        s.waiting = false;
        s.waitingSeen.store(false, std::memory_order_relaxed);
        s.inKernel = true;
        g_readsInKernel.fetch_add(1);
        lock.unlock();
        const auto since = std::chrono::steady_clock::now();
        platform::BlockReadResult read;
        {
            disk_held_read::Scope held(offset / sectorSize, (bytes + sectorSize - 1) / sectorSize);
            read = device->ReadOnce(offset, into, bytes);
            // A read answered short before the medium's end failed at the
            // first sector it did not deliver, whatever it delivered before.
            const auto mediumEnd = [&] {
                const std::optional<std::uint64_t> length = device->LengthBytes();
                return length && offset + read.bytes >= *length;
            };
            if (read.error != 0 || (read.bytes < bytes && !mediumEnd())) held.Failed((offset + read.bytes) / sectorSize);
        }
        const auto took = std::chrono::steady_clock::now() - since;
        device.reset();
        lock.lock();
        g_readsInKernel.fetch_sub(1);
        s.inKernel = false;
        s.result = read;
        s.took = took;
        s.done = true;
        s.doneSeen.store(true, std::memory_order_release);
        s.answered.notify_all();
        if (s.ending) return;
    }
}

bool DiskReader::Slot::StartThread() {
    if (m_thread.joinable()) return true;
    try {
        m_thread = std::thread(Serve, m_shared);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

DiskReader::Slot::Waited DiskReader::Slot::WaitAnswer(std::unique_lock<std::mutex>& lock, const Wait& wait) {
    Shared& s = *m_shared;
    if (!wait.stop && !wait.waitOn) {
        s.answered.wait(lock, [&] { return s.done; });
        return Waited::kAnswered;
    }
    auto askAt = s.postedAt + wait.askAfter;
    for (;;) {
        if (s.done) return Waited::kAnswered;
        lock.unlock();
        const bool stopped = wait.stop && wait.stop();
        bool givenUp = false;
        if (!stopped && wait.waitOn && std::chrono::steady_clock::now() >= askAt) {
            givenUp = !wait.waitOn();
            askAt = std::chrono::steady_clock::now() + wait.askAfter;
        }
        lock.lock();
        if (s.done) return Waited::kAnswered;
        if (stopped) return Waited::kStopped;
        if (givenUp) return Waited::kGivenUp;
        s.answered.wait_for(lock, kStopLook, [&] { return s.done; });
    }
}

DiskReader::Result DiskReader::Slot::ReadPiece(const std::shared_ptr<platform::IBlockDevice>& device,
                                               std::uint64_t offset, void* target, std::size_t bytes,
                                               const Wait& wait) {
    Result r;
    Shared& s = *m_shared;
    // What the system holds in memory is copied here: no request to the
    // drive is waited for, so none can be held (the system may start
    // reading ahead from a page it marked, a request no read waits for),
    // and no hand-over to the reading thread is paid.
    if (device->ReadCached(offset, target, bytes) == bytes) {
        r.read.bytes = bytes;
        return r;
    }
    std::unique_lock lock(s.lock);
    // A read a stop left: waited for first, its answer handed over.
    if (s.left) {
        Waited waited = Waited::kAnswered;
        r.earlier = TakeLeft(lock, wait, &waited);
        if (waited != Waited::kAnswered) {
            r.stopped = true;
            r.givenUp = waited == Waited::kGivenUp;
            return r;
        }
    }
    // Without a buffer or a thread of its own, the read is made here, as
    // long as it takes: nothing is blamed on the disk for want of memory.
    const bool ready = (s.buffer.size() >= bytes ||
                        s.buffer.Allocate(std::max(bytes, std::size_t{AlignedBuffer::kAlignment}))) &&
                       StartThread();
    if (!ready) {
        lock.unlock();
        r.read = device->ReadOnce(offset, target, bytes);
        r.read.bytes = std::min(r.read.bytes, bytes);
        return r;
    }
    s.device = device;
    s.offset = offset;
    s.bytes = bytes;
    s.sectorSize = wait.sectorSize;
    s.owner = wait.owner;
    s.done = false;
    s.postedAt = std::chrono::steady_clock::now();
    s.doneSeen.store(false, std::memory_order_relaxed);
    s.waiting = true;
    s.waitingSeen.store(true, std::memory_order_release);
    s.posted.notify_one();
    lock.unlock();
    LookFor(s.doneSeen);
    lock.lock();
    if (const Waited waited = WaitAnswer(lock, wait); waited != Waited::kAnswered) {
        s.left = true;
        r.stopped = true;
        r.givenUp = waited == Waited::kGivenUp;
        return r;
    }
    r.read = s.result;
    r.read.bytes = std::min(r.read.bytes, bytes);
    r.slow = s.took > wait.slowAfter;
    if (r.read.error != 0 && r.read.bytes == 0) r.failedPieceBytes = bytes;
    if (r.read.bytes > 0) std::memcpy(target, s.buffer.data(), r.read.bytes);
    return r;
}

// A caller's turn at the reader, waited for until the caller before it is
// done or a stop comes.
class DiskReader::Turn {
public:
    Turn(DiskReader& reader, const Stop& stop) : reader_(reader) {
        std::unique_lock lock(reader_.m_turnLock);
        while (reader_.m_busy) {
            if (stop) {
                lock.unlock();
                const bool stopped = stop();
                lock.lock();
                if (stopped && reader_.m_busy) return;
            }
            reader_.m_turnFreed.wait_for(lock, kStopLook, [&] { return !reader_.m_busy; });
        }
        reader_.m_busy = taken_ = true;
    }
    ~Turn() {
        if (!taken_) return;
        {
            std::lock_guard guard(reader_.m_turnLock);
            reader_.m_busy = false;
        }
        reader_.m_turnFreed.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    bool Taken() const { return taken_; }

private:
    DiskReader& reader_;
    bool taken_ = false;
};

DiskReader::DiskReader() : m_slot(std::make_unique<Slot>()) {}

namespace {

// The readers of disks known by their paths.
struct PathReaders {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<DiskReader>> readers;
};

PathReaders& ReadersByPath() {
    static PathReaders all;
    return all;
}

}  // namespace

std::shared_ptr<DiskReader> DiskReader::ForDisk(const std::string& path) {
    if (path.empty()) return std::make_shared<DiskReader>();
    PathReaders& all = ReadersByPath();
    std::lock_guard guard(all.lock);
    auto& readers = all.readers;
    // Readers no disk uses and with no read in the system go.
    for (auto it = readers.begin(); it != readers.end();) {
        if (it->first != path && it->second.use_count() == 1 && !it->second->Holding())
            it = readers.erase(it);
        else
            ++it;
    }
    std::shared_ptr<DiskReader>& reader = readers[path];
    if (!reader) reader = std::make_shared<DiskReader>();
    return reader;
}

DiskReader::~DiskReader() = default;

bool DiskReader::Left() const { return m_slot->Left(); }

std::optional<DiskReader::Earlier> DiskReader::TakeLeft(const Wait& wait, bool* givenUp) {
    if (givenUp) *givenUp = false;
    const Turn turn(*this, wait.stop);
    if (!turn.Taken()) return std::nullopt;
    return m_slot->TakeLeft(wait, givenUp);
}

std::vector<DiskReader::Earlier> DiskReader::TakeKept(std::uint64_t owner) {
    if (!m_slot->AnyKept()) return {};
    return m_slot->TakeKept(owner);
}

void DiskReader::Forget(std::uint64_t owner) {
    if (owner == 0) return;
    m_slot->Forget(owner);
}

bool DiskReader::Holding() const { return m_slot->Busy(); }

std::optional<std::chrono::steady_clock::time_point> DiskReader::InKernelSince() const {
    return m_slot->InKernelSince();
}

bool DiskReader::WaitWhileHolding(std::chrono::milliseconds limit) const {
    return m_slot->WaitIdle(std::chrono::steady_clock::now() + limit);
}

bool DiskReader::AnyReadInKernel() { return g_readsInKernel.load() > 0; }

std::vector<DiskReader::HeldDisk> DiskReader::DisksHoldingReads() {
    PathReaders& all = ReadersByPath();
    std::lock_guard guard(all.lock);
    std::vector<HeldDisk> held;
    for (const auto& [path, reader] : all.readers)
        if (const auto since = reader->InKernelSince()) held.push_back(HeldDisk{path, *since});
    return held;
}

DiskReader::Result DiskReader::Read(const std::shared_ptr<platform::IBlockDevice>& device, std::uint64_t offset,
                                    void* target, std::size_t bytes, const Wait& wait) {
    Result all;
    const Turn turn(*this, wait.stop);
    if (!turn.Taken()) {
        all.stopped = true;
        return all;
    }
    // What the system holds in memory is handed over whole, in one copy
    // (as each piece would be, see Slot::ReadPiece): the pieces are for
    // what the drive is asked.
    if (bytes > kPiece && device->ReadCached(offset, target, bytes) == bytes) {
        all.read.bytes = bytes;
        return all;
    }
    auto* into = static_cast<unsigned char*>(target);
    // Request by request; one answered short or failing ends the read there.
    do {
        const std::size_t piece = std::min(bytes - all.read.bytes, kPiece);
        Result r = m_slot->ReadPiece(device, offset + all.read.bytes, into + all.read.bytes, piece, wait);
        if (r.earlier) all.earlier = r.earlier;
        all.slow = all.slow || r.slow;
        all.stopped = r.stopped;
        all.givenUp = r.givenUp;
        if (r.stopped) break;
        all.read.bytes += r.read.bytes;
        all.read.error = r.read.error;
        all.failedPieceBytes = r.failedPieceBytes;
        if (r.read.error != 0 || r.read.bytes < piece) break;
    } while (all.read.bytes < bytes);
    return all;
}
