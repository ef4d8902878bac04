// A slow disk is not a silent one: how a read the drive holds past its
// deadline is waited for while the drive shows it is there, and how the
// failing reads of a sector slow to fail are counted.
#include "storage/CDiskDevice.h"

#include <algorithm>
#include <numeric>

namespace {

// How often a wait on a slow read looks whether a stop came.
constexpr std::chrono::milliseconds kStopLook{50};

// The latest failing reads of a request kept to count a bad sector's reads.
constexpr std::size_t kKeptRequestFailures = 64;

}  // namespace

bool CDiskDevice::AnswersBeside(const std::shared_ptr<platform::IBlockDevice>& handle, std::int64_t sector,
                                std::vector<unsigned char>& buffer) {
    if (!handle || sector < 0) return false;
    const DiskReader::Result beside =
        m_reader.ReadBeside(handle, static_cast<std::uint64_t>(sector) * buffer.size(), buffer.data(), buffer.size(),
                            m_readDeadline, [this] { return Stopped(); });
    return beside.outcome == DiskReader::Outcome::kAnswered && beside.read.error == 0 &&
           beside.read.bytes == buffer.size();
}

bool CDiskDevice::WaitForSlowRead(const DiskReader::Held& held, unsigned char* target, DiskReader::Result& answer) {
    if (Stopped()) return false;
    // What the wait needs of the disk, taken before it lets go of its lock:
    // the request stays this thread's, so another thread's read waits for
    // its end (or gives up for its own stop), while the size, the geometry
    // and the other readers' stops are answered at once. The question
    // beside goes to the drive, never to what the system holds in memory.
    const std::shared_ptr<platform::IBlockDevice> handle = MediumHandle();
    const std::int64_t askAbout = m_latestRead >= 0 ? m_latestRead : m_firstRead;
    std::vector<unsigned char> beside(static_cast<std::size_t>(m_map.Bad().GetSectorSize()));
    const std::chrono::milliseconds deadline = m_readDeadline;
    // Where the drive answered late before, it is waited for as long as a
    // silent disk is asked again after its pauses before anything else is
    // asked of it (a drive that serves one read at a time answers nothing
    // beside the one it holds).
    auto lateUntil = std::chrono::steady_clock::now();
    if (held.late)
        lateUntil += std::accumulate(m_askAgainPauses.begin(), m_askAgainPauses.end(), deadline);
    const CCriticalSectionRelease released(&m_readLock);
    for (;;) {
        if (std::chrono::steady_clock::now() >= lateUntil && !AnswersBeside(handle, askAbout, beside)) return false;
        // A deadline's wait, then the drive is asked again whether it answers.
        const auto until = std::chrono::steady_clock::now() + deadline;
        do {
            if (Stopped()) return false;
            answer = m_reader.TakeHeld(target, kStopLook);
            if (answer.outcome == DiskReader::Outcome::kAnswered) return true;
        } while (std::chrono::steady_clock::now() < until);
    }
}

void CDiskDevice::NoteFailedRead(std::int64_t first, std::int64_t end, bool slow, bool sectorFailed) {
    if (m_requestFailures.size() >= kKeptRequestFailures) m_requestFailures.erase(m_requestFailures.begin());
    m_requestFailures.push_back(FailedRead{first, end, slow});
    if (!sectorFailed) return;
    SectorFailures& known = m_sectorFailures[first];
    if (known.reads > 0) {
        // Tried again: this read counts on.
        ++known.reads;
        known.slow = known.slow || slow;
        return;
    }
    // Found bad: every failing read of the request that held it was a read of it.
    for (const FailedRead& f : m_requestFailures) {
        if (f.first > first || f.end <= first) continue;
        ++known.reads;
        known.slow = known.slow || f.slow;
    }
}

bool CDiskDevice::Spent(std::int64_t sector) const {
    const auto known = m_sectorFailures.find(sector);
    return known != m_sectorFailures.end() && known->second.slow && known->second.reads >= kReadsOfASlowSector;
}
