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

void CDiskDevice::SetAskAgainPauses(Pauses pauses) {
    CCriticalSectionGuard guard(&m_readLock);
    m_askAgainPauses = std::move(pauses);
}

void CDiskDevice::TakeAskAgainPausesForNewDisks() {
    std::lock_guard guard(PausesLock());
    m_askAgainPauses = PausesForNewDisks();
}

void CDiskDevice::CheckAnswering(bool gone) {
    if (m_map.StoppedAnswering() || m_cameBack) return;
    if (!gone && m_failStreak < kFailuresBeforeCheck) return;
    // A stop asks for no more reads; the question waits for the next run.
    if (Stopped()) {
        if (gone) m_map.SetStoppedAnswering(true);
        return;
    }
    if (!gone && StillAnswers()) {
        m_failStreak = 0;  // an area of damage, not the disk
        m_beforeFailures.reset();
        return;
    }
    if (AskAgain())
        m_cameBack = true;
    else
        m_map.SetStoppedAnswering(true);
}

bool CDiskDevice::AskAgain() {
    for (;;) {
        for (const auto pause : m_askAgainPauses) {
            if (!Pause(pause)) return false;
            if (!m_handle) {
                // Gone (a USB reset takes the device away for a while): opened again.
                m_reopening = true;
                Open();
                m_reopening = false;
            }
            if (m_handle && StillAnswers()) return true;
        }
        // The pauses are used up: whoever is in charge (the user, in the
        // window) says whether the disk gets another round; the read under
        // way waits for the answer.
        if (Stopped() || !disk_silence::AskWhetherToAskAgain() || Stopped()) return false;
    }
}

bool CDiskDevice::Pause(std::chrono::milliseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    for (;;) {
        if (Stopped()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kStopLook));
    }
}

void CDiskDevice::KeepMapBeforeFailures() {
    m_beforeFailures = MapBeforeFailures{m_map.Bad().Ranges(), m_map.Stepped().Ranges(), m_retried.Ranges(), m_fronts};
}

void CDiskDevice::ForgetOutageMarks() {
    m_cameBack = false;
    m_map.CountOutageOutlasted();
    m_failStreak = 0;
    if (!m_beforeFailures) return;
    const auto putBack = [](BadSectorRangeSet& set, const std::vector<BadSectorRange>& ranges) {
        set.Clear();
        for (const BadSectorRange& r : ranges) set.Add(r);
    };
    putBack(m_map.Bad(), m_beforeFailures->bad);
    putBack(m_map.Stepped(), m_beforeFailures->stepped);
    putBack(m_retried, m_beforeFailures->retried);
    m_fronts = std::move(m_beforeFailures->fronts);
    m_beforeFailures.reset();
}
