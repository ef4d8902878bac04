// How the disk decides that it stopped answering: sectors that read before
// are read again, and when they fail, the disk is asked again after pauses
// (and after further rounds of them while whoever is in charge says so)
// before it is given up; an outage it comes back from leaves no marks.
#include "storage/CDiskDevice.h"
#include "storage/DiskSilenceQuestion.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

std::mutex& PausesLock() {
    static std::mutex lock;
    return lock;
}

CDiskDevice::Pauses& PausesForNewDisks() {
    static CDiskDevice::Pauses pauses = CDiskDevice::DefaultAskAgainPauses();
    return pauses;
}

std::chrono::milliseconds& SlowReadForNewDisks() {
    static std::chrono::milliseconds slowAfter = CDiskDevice::DefaultSlowRead();
    return slowAfter;
}

// How often a pause looks whether a stop came.
constexpr std::chrono::milliseconds kStopLook{50};

}  // namespace

CDiskDevice::Pauses CDiskDevice::DefaultAskAgainPauses() {
    using std::chrono::seconds;
    return {seconds(1), seconds(2), seconds(4), seconds(8), seconds(15)};
}

void CDiskDevice::SetAskAgainPausesForNewDisks(Pauses pauses) {
    std::lock_guard guard(PausesLock());
    PausesForNewDisks() = std::move(pauses);
}

std::chrono::milliseconds CDiskDevice::DefaultSlowRead() { return std::chrono::seconds(3); }

void CDiskDevice::SetSlowReadForNewDisks(std::chrono::milliseconds slowAfter) {
    std::lock_guard guard(PausesLock());
    SlowReadForNewDisks() = slowAfter;
}

std::chrono::milliseconds CDiskDevice::CurrentSlowReadForNewDisks() {
    std::lock_guard guard(PausesLock());
    return SlowReadForNewDisks();
}

void CDiskDevice::TakeSlowReadForNewDisks() {
    std::lock_guard guard(PausesLock());
    m_slowRead = SlowReadForNewDisks();
}

void CDiskDevice::SetAskAgainPauses(Pauses pauses) {
    CCriticalSectionGuard guard(&m_readLock);
    m_askAgainPauses = std::move(pauses);
}

void CDiskDevice::TakeAskAgainPausesForNewDisks() {
    std::lock_guard guard(PausesLock());
    m_askAgainPauses = PausesForNewDisks();
}

void CDiskDevice::CheckAnswering(bool gone, bool requestEnded) {
    if (m_map.StoppedAnswering() || m_cameBack) return;
    if (!gone && m_failStreak < (requestEnded ? 1 : kFailuresBeforeCheck)) return;
    // A stop asks for no more reads; the question waits for the next run.
    m_stopMet = false;
    if (StopCame()) {
        if (gone) GiveUpAnswering();
        return;
    }
    if (!gone && StillAnswers()) {
        m_failStreak = 0;  // an area of damage, not the disk
        m_failingRequests = 0;
        m_beforeFailures.reset();
        return;
    }
    // Its reads were left unasked for a stop: nothing was heard either way.
    if (m_stopMet) return;
    if (AskAgain())
        m_cameBack = true;
    else
        NoAnswer();
}

bool CDiskDevice::AskAgain() {
    // Every wait below lets go of the disk's lock; the pauses are this
    // round's, whatever is set meanwhile.
    const Pauses pauses = m_askAgainPauses;
    const AskingAgainScope asking(m_map);
    for (;;) {
        for (const auto pause : pauses) {
            {
                const CCriticalSectionRelease released(&m_readLock);
                if (!Pause(pause)) return false;
            }
            // Gone (a USB reset takes the device away for a while) or
            // unplugged and back: what answers is at the disk's path, never
            // on the handle that fell silent.
            Reopen();
            if (m_handle && StillAnswers()) return true;
            if (m_stopMet) return false;
        }
        // The pauses are used up: whoever is in charge (the user, in the
        // window) says whether the disk gets another round; the read under
        // way waits for the answer, without the disk's lock.
        if (StopCame()) return false;
        bool again = false;
        {
            const CCriticalSectionRelease released(&m_readLock);
            again = disk_silence::AskWhetherToAskAgain();
        }
        if (!again || StopCame()) return false;
    }
}

void CDiskDevice::Reopen() {
    // The kernel still holds a read: the drive is not asked again, nor its
    // handle replaced, until it lets that read go.
    if (m_reader->Holding()) return;
    m_reopening = true;
    Open();
    m_reopening = false;
}

bool CDiskDevice::TakeRequest() {
    const std::thread::id self = std::this_thread::get_id();
    while (m_requestDepth > 0 && m_requestOwner != self) {
        // Another thread's request waits on a silent disk, its buffers the
        // disk's: this one waits for its end, without the lock, or gives up
        // for its own stop.
        if (Stopped()) return false;
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(m_requestEndLock);
            seen = m_requestEnds;
        }
        const CCriticalSectionRelease released(&m_readLock);
        std::unique_lock lock(m_requestEndLock);
        m_requestEnded.wait_for(lock, kStopLook, [&] { return m_requestEnds != seen; });
    }
    m_requestOwner = self;
    ++m_requestDepth;
    return true;
}

void CDiskDevice::EndRequest() {
    if (--m_requestDepth > 0) return;
    m_requestOwner = std::thread::id{};
    {
        std::lock_guard lock(m_requestEndLock);
        ++m_requestEnds;
    }
    m_requestEnded.notify_all();
}

bool CDiskDevice::StopCame() {
    if (Stopped()) m_stopMet = true;
    return m_stopMet;
}

bool CDiskDevice::Pause(std::chrono::milliseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    for (;;) {
        if (StopCame()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kStopLook));
    }
}

void CDiskDevice::KeepMapBeforeFailures() {
    m_beforeFailures = MapBeforeFailures{m_map.Bad().Ranges(), m_map.Stepped().Ranges(), m_retried.Ranges(), m_fronts,
                                         m_retryBudget, m_marginal};
}

void CDiskDevice::PutBackMapBeforeFailures() {
    if (!m_beforeFailures) return;
    const auto putBack = [](BadSectorRangeSet& set, const std::vector<BadSectorRange>& ranges) {
        set.Clear();
        for (const BadSectorRange& r : ranges) set.Add(r);
    };
    putBack(m_map.Bad(), m_beforeFailures->bad);
    putBack(m_map.Stepped(), m_beforeFailures->stepped);
    putBack(m_retried, m_beforeFailures->retried);
    m_fronts = std::move(m_beforeFailures->fronts);
    m_retryBudget = m_beforeFailures->retryBudget;
    m_marginal = m_beforeFailures->marginal;
    m_beforeFailures.reset();
}

void CDiskDevice::ForgetOutageMarks() {
    m_cameBack = false;
    m_undecidedAtStop = false;
    // It answered on the handle it had: what could not be told at its path
    // meanwhile was the disk.
    if (m_map.GetReadDamage().untoldDiskAtPath) m_map.SetOtherDiskAtPath(false);
    m_map.CountOutageOutlasted();
    m_failStreak = 0;
    m_failingRequests = 0;
    PutBackMapBeforeFailures();
}

void CDiskDevice::NoAnswer() {
    // A stop decides nothing of the disk: it is left for the next reader
    // without one to ask. Either way the reads that failed since the last
    // one that read failed on a disk whose sectors that read before failed
    // too: what they marked is put back, and the run goes on from there.
    if (!StopCame()) {
        GiveUpAnswering();
        return;
    }
    PutBackMapBeforeFailures();
    KeepMapBeforeFailures();
    m_undecidedAtStop = true;
}

void CDiskDevice::GiveUpAnswering() {
    // The reads that failed since the last one that read failed on a disk
    // falling silent: what they marked says nothing of those sectors, which
    // were not read (the disk stopped answering) and are tried again should
    // the disk come back.
    PutBackMapBeforeFailures();
    m_map.SetStoppedAnswering(true);
}
