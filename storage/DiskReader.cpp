#include "storage/DiskReader.h"

#include "storage/AlignedBuffer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// A read of the page cache or of a fast drive takes microseconds: each side
// of the hand-over looks a moment for the other before it sleeps, so that a
// stream of short reads does not wake a sleeping thread twice a read.
constexpr std::chrono::microseconds kLookBeforeSleeping{50};

// Each late area was given up at a deadline first: a disk with this many
// has long been asked about.
constexpr std::size_t kMostLateAreas = 4096;

// How often a read waited for looks whether a stop came.
constexpr std::chrono::milliseconds kStopLook{50};

// Reads in the kernel, of every reader of the process.
std::atomic<int> g_readsInKernel{0};

void LookFor(const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
    while (!flag.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

}  // namespace

// What a caller and its reading thread share. The thread holds it (and,
// through it, the device and the buffer a read is in) for as long as it
// runs, so a reader destroyed while the kernel still holds a read lets its
// thread go: the read ends when the kernel lets it, into the thread's own
// buffer, on a device handle the thread still owns (a handle the disk closed
// meanwhile is closed once that read is out of it), and the last owner of
// this frees it all.
struct DiskReader::Shared {
    std::mutex lock;
    std::condition_variable posted;    // to the thread: a read waits, or the end
    std::condition_variable answered;  // to the caller: the read came back
    // The read posted: the device, where and how much.
    std::shared_ptr<platform::IBlockDevice> device;
    std::uint64_t offset = 0;
    std::size_t bytes = 0;
    bool waiting = false;   // posted, not taken by the thread yet
    bool inKernel = false;  // taken, not back yet
    bool done = false;      // back, its answer in `result` and `buffer`
    bool ending = false;    // the reader is gone: the thread ends
    bool givenUp = false;   // its caller stopped waiting for the read in the kernel
    // The read given up whose answer its caller may still take.
    std::optional<Held> held;
    // Where reads given up came back later, [first byte, end): the drive
    // answers there, slowly (a sector it takes long to fail or to read).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> late;
    // Mirrors of `waiting` and `done`, set under the lock with them, that
    // the other side looks at without it for a moment before it sleeps.
    std::atomic<bool> waitingSeen{false};
    std::atomic<bool> doneSeen{false};
    platform::BlockReadResult result;
    // Only the thread writes it, only while a read is in the kernel; the
    // caller copies out of it once that read is back.
    AlignedBuffer buffer;
};

// One reading thread and what it shares with its caller.
class DiskReader::Slot {
public:
    // `fromMemory`: what the system holds in memory is copied without the thread.
    explicit Slot(bool fromMemory) : m_shared(std::make_shared<Shared>()), m_fromMemory(fromMemory) {}
    ~Slot() {
        if (!m_thread.joinable()) return;
        bool held = false;
        {
            std::lock_guard guard(m_shared->lock);
            m_shared->ending = true;
            held = m_shared->inKernel;
        }
        m_shared->posted.notify_all();
        // A read in the kernel may never come back: the thread is let go with
        // what it owns (see Shared). Otherwise it ends at once.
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
    bool WaitIdle(std::chrono::steady_clock::time_point until) const {
        std::unique_lock lock(m_shared->lock);
        return m_shared->answered.wait_until(lock, until,
                                             [&] { return !m_shared->waiting && !m_shared->inKernel; });
    }
    std::optional<Held> HeldPiece() const {
        std::lock_guard guard(m_shared->lock);
        return m_shared->held;
    }
    Result TakeHeld(void* target, std::chrono::milliseconds limit) {
        Result r;
        Shared& s = *m_shared;
        std::unique_lock lock(s.lock);
        if (!s.held || !s.answered.wait_for(lock, limit, [&] { return s.done; })) {
            r.outcome = Outcome::kNotAnswering;
            return r;
        }
        return Answer(target, s.held->bytes);
    }
    Result ReadPiece(const std::shared_ptr<platform::IBlockDevice>& device, std::uint64_t offset, void* target,
                     std::size_t bytes, std::chrono::milliseconds deadline, const Stop& stop);

private:
    // Waits for the read posted until `deadline` passes or `stop` says a
    // stop came (the lock held): whether it came back.
    bool WaitAnswer(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds deadline, const Stop& stop);
    // The answer of the read back, copied out (the lock held).
    Result Answer(void* target, std::size_t bytes) {
        Shared& s = *m_shared;
        Result r;
        r.read = s.result;
        r.read.bytes = std::min(r.read.bytes, bytes);
        if (r.read.error != 0 && r.read.bytes == 0) r.failedPieceBytes = bytes;
        if (r.read.bytes > 0) std::memcpy(target, s.buffer.data(), r.read.bytes);
        s.held.reset();
        return r;
    }
    static void Serve(const std::shared_ptr<Shared>& shared);
    // Starts the reading thread once (the lock of Shared held): whether it runs.
    bool StartThread();

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;  // started at the first read
    bool m_fromMemory;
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
        if (s.ending) return;
        std::shared_ptr<platform::IBlockDevice> device = std::move(s.device);
        const std::uint64_t offset = s.offset;
        const std::size_t bytes = s.bytes;
        unsigned char* into = s.buffer.data();
        s.waiting = false;
        s.waitingSeen.store(false, std::memory_order_relaxed);
        s.inKernel = true;
        g_readsInKernel.fetch_add(1);
        lock.unlock();
        const platform::BlockReadResult read = device->ReadOnce(offset, into, bytes);
        device.reset();
        lock.lock();
        g_readsInKernel.fetch_sub(1);
        s.inKernel = false;
        if (s.givenUp && s.late.size() < kMostLateAreas) s.late.emplace_back(offset, offset + bytes);
        s.givenUp = false;
        s.result = read;
        s.done = true;
        s.doneSeen.store(true, std::memory_order_release);
        s.answered.notify_all();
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

bool DiskReader::Slot::WaitAnswer(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds deadline,
                                  const Stop& stop) {
    Shared& s = *m_shared;
    const auto until = std::chrono::steady_clock::now() + deadline;
    if (!stop) return s.answered.wait_until(lock, until, [&] { return s.done; });
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (s.answered.wait_until(lock, std::min(until, now + kStopLook), [&] { return s.done; })) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        lock.unlock();
        const bool stopped = stop();
        lock.lock();
        if (stopped) return s.done;
    }
}

DiskReader::Result DiskReader::Slot::ReadPiece(const std::shared_ptr<platform::IBlockDevice>& device,
                                               std::uint64_t offset, void* target, std::size_t bytes,
                                               std::chrono::milliseconds deadline, const Stop& stop) {
    Result r;
    Shared& s = *m_shared;
    // A read made after a stop (what the results are made of) has its
    // deadline; one a stop finds waiting is given up.
    const Stop noStop;
    const Stop& stopping = stop && !stop() ? stop : noStop;
    std::unique_lock lock(s.lock);
    // The kernel still holds a read given up: the drive holds this one too.
    if (s.waiting || s.inKernel) {
        r.outcome = Outcome::kNotAnswering;
        return r;
    }
    s.held.reset();
    if (m_fromMemory) {
        // What the system holds in memory is copied here: no request to the
        // drive is waited for, so none can be held (the system may start
        // reading ahead from a page it marked, a request no read waits for),
        // and no hand-over to the reading thread is paid (two wake-ups a
        // read, which on a busy machine cost more than the copy). The thread
        // is idle: the lock guards nothing meanwhile.
        lock.unlock();
        if (device->ReadCached(offset, target, bytes) == bytes) {
            r.read.bytes = bytes;
            return r;
        }
        lock.lock();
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
    s.done = false;
    s.givenUp = false;
    s.doneSeen.store(false, std::memory_order_relaxed);
    s.waiting = true;
    s.waitingSeen.store(true, std::memory_order_release);
    s.posted.notify_one();
    lock.unlock();
    LookFor(s.doneSeen);
    lock.lock();
    if (!WaitAnswer(lock, deadline, stopping)) {
        s.givenUp = true;
        // Where a read given up came back late, the drive answers, slowly.
        const bool late = std::any_of(s.late.begin(), s.late.end(), [&](const auto& area) {
            return offset < area.second && area.first < offset + bytes;
        });
        s.held = Held{offset, bytes, late};
        r.outcome = Outcome::kNotAnswering;
        return r;
    }
    return Answer(target, bytes);
}

DiskReader::DiskReader() : m_main(std::make_unique<Slot>(true)), m_beside(std::make_unique<Slot>(false)) {}

DiskReader::~DiskReader() = default;

bool DiskReader::Holding() const { return m_main->Busy() || m_beside->Busy(); }

bool DiskReader::WaitWhileHolding(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    return m_main->WaitIdle(until) && m_beside->WaitIdle(until);
}

bool DiskReader::AnyReadInKernel() { return g_readsInKernel.load() > 0; }

std::optional<DiskReader::Held> DiskReader::HeldPiece() const { return m_main->HeldPiece(); }

DiskReader::Result DiskReader::TakeHeld(void* target, std::chrono::milliseconds limit) {
    return m_main->TakeHeld(target, limit);
}

DiskReader::Result DiskReader::ReadBeside(const std::shared_ptr<platform::IBlockDevice>& device, std::uint64_t offset,
                                          void* target, std::size_t bytes, std::chrono::milliseconds deadline,
                                          const Stop& stop) {
    return m_beside->ReadPiece(device, offset, target, std::min(bytes, kLongestPiece), deadline, stop);
}

DiskReader::Result DiskReader::Read(const std::shared_ptr<platform::IBlockDevice>& device, std::uint64_t offset,
                                    void* target, std::size_t bytes, std::chrono::milliseconds deadline,
                                    const Stop& stop) {
    Result all;
    // A read beside one held is still in the kernel: the drive holds this one too.
    if (m_beside->Busy()) {
        all.outcome = Outcome::kNotAnswering;
        return all;
    }
    // What the system holds in memory is handed over whole, in one copy
    // (as each piece would be, see Slot::ReadPiece): the pieces are for
    // what the drive is asked. Not while the kernel holds a read given up.
    if (bytes > kDeadlinePiece && !m_main->Busy() && device->ReadCached(offset, target, bytes) == bytes) {
        all.read.bytes = bytes;
        return all;
    }
    auto* into = static_cast<unsigned char*>(target);
    // Piece by piece; a piece answered short or failing ends the read there.
    do {
        const std::size_t piece = std::min(bytes - all.read.bytes, kDeadlinePiece);
        const Result r =
            m_main->ReadPiece(device, offset + all.read.bytes, into + all.read.bytes, piece, deadline, stop);
        all.outcome = r.outcome;
        all.read.bytes += r.read.bytes;
        all.read.error = r.read.error;
        all.failedPieceBytes = r.read.error != 0 && r.read.bytes == 0 ? piece : 0;
        if (r.outcome != Outcome::kAnswered || r.read.error != 0 || r.read.bytes < piece) break;
    } while (all.read.bytes < bytes);
    return all;
}
