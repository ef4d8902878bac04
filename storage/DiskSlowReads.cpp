// The failing reads of a sector slow to fail are counted, so that such a
// sector is read at most twice in all, a read a stop left included.
#include "storage/CDiskDevice.h"
#include "storage/DiskSilenceQuestion.h"

#include "platform/os/SysError.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <thread>

namespace {

// The latest failing reads of a request kept to count a bad sector's reads.
constexpr std::size_t kKeptRequestFailures = 64;

}  // namespace

DiskReader::Wait CDiskDevice::ReadWait() {
    DiskReader::Wait wait{[this] { return Stopped(); }, m_slowRead,
                          static_cast<std::uint32_t>(m_map.Bad().GetSectorSize())};
    wait.owner = m_readerKey;
    // Whoever is in charge is asked once the read has been held as long as
    // a silent disk's pauses (the window's box), and never before it is
    // slow; nobody in charge, it is waited for on.
    wait.askAfter = std::max(
        m_slowRead, std::accumulate(m_askAgainPauses.begin(), m_askAgainPauses.end(), std::chrono::milliseconds(0)));
    wait.waitOn = [this] {
        if (!disk_silence::HasQuestion()) return true;
        const AskingAgainScope asking(m_map);
        return disk_silence::AskWhetherToAskAgain();
    };
    return wait;
}

void CDiskDevice::TakeLeftRead() {
    std::optional<DiskReader::Earlier> earlier;
    bool givenUp = false;
    {
        std::optional<CCriticalSectionRelease> released;
        if (m_requestDepth > 0 && m_requestOwner == std::this_thread::get_id()) released.emplace(&m_readLock);
        earlier = m_reader->TakeLeft(ReadWait(), &givenUp);
    }
    // Only the one in charge gives the disk up, never a stop (whatever it
    // answers by now).
    if (givenUp) GiveUpHeldRead();
    if (earlier) NoteEarlierRead(*earlier);
}

void CDiskDevice::GiveUpHeldRead() {
    // The user gave the held read up: the disk stopped answering (a new
    // scan or recovery asks it again, and waits for that read first).
    if (m_map.StoppedAnswering()) return;
    GiveUpAnswering();
    m_map.SetHeldReadGivenUp();
}

void CDiskDevice::TakeKeptReads() {
    for (const DiskReader::Earlier& earlier : m_reader->TakeKept(m_readerKey)) NoteEarlierRead(earlier);
}

void CDiskDevice::NoteEarlierRead(const DiskReader::Earlier& earlier) {
    const std::int64_t sectorSize = m_map.Bad().GetSectorSize();
    const platform::BlockReadResult& read = earlier.read;
    m_leftFailed = read.error != 0;
    if (read.error == 0 || platform::FromErrno(read.error) == platform::SysError::NotReady) return;
    const auto first = static_cast<std::int64_t>(earlier.offset) / sectorSize;
    const auto end = static_cast<std::int64_t>((earlier.offset + earlier.bytes) / sectorSize);
    const std::int64_t failed = first + static_cast<std::int64_t>(read.bytes) / sectorSize;
    if (failed >= end) return;
    // It failed at the sector after what it delivered, or was of that one
    // alone; else its failing sector lies anywhere in what it did not
    // deliver, and that read is one of that sector's reads once found.
    const bool sectorFailed = read.bytes > 0 || end - first == 1;
    if (!sectorFailed) {
        m_leftFailures.push_back(LeftFailure{failed, end, earlier.slow, m_leftWork});
        return;
    }
    NoteFailedRead(failed, end, earlier.slow, true);
    m_map.Bad().Add(BadSectorRange{failed, failed + 1});
    m_map.Stepped().Remove(failed, failed + 1);
}

const CDiskDevice::LeftFailure* CDiskDevice::LeftFailureAt(std::int64_t sector) const {
    for (const LeftFailure& f : m_leftFailures)
        if (f.first <= sector && sector < f.end) return &f;
    return nullptr;
}

std::int64_t CDiskDevice::NextLeftFailure(std::int64_t from, std::int64_t end) const {
    std::int64_t next = end;
    for (const LeftFailure& f : m_leftFailures)
        if (f.end > from && f.first < next) next = std::max(f.first, from);
    return next;
}

bool CDiskDevice::LeftRefused(std::int64_t first, std::int64_t end) const {
    const std::uint64_t work = m_map.Work();
    return std::any_of(m_leftFailures.begin(), m_leftFailures.end(),
                       [&](const LeftFailure& f) { return f.work == work && f.first < end && f.end > first; });
}

void CDiskDevice::ForgetLeftFailuresIn(std::int64_t first, std::int64_t end) {
    if (m_leftFailures.empty()) return;
    std::vector<LeftFailure> kept;
    for (const LeftFailure& f : m_leftFailures) {
        if (f.end <= first || f.first >= end) {
            kept.push_back(f);
            continue;
        }
        if (f.first < first) kept.push_back(LeftFailure{f.first, first, f.slow, f.work});
        if (f.end > end) kept.push_back(LeftFailure{end, f.end, f.slow, f.work});
    }
    m_leftFailures = std::move(kept);
}

int CDiskDevice::ReadStrictAroundLeft(unsigned char* target, std::int64_t first, std::int64_t end) {
    const std::int64_t sectorSize = m_map.Bad().GetSectorSize();
    for (std::int64_t s = first; s < end;) {
        const LeftFailure* left = LeftFailureAt(s);
        const std::int64_t to = !left ? NextLeftFailure(s, end) : left->slow ? s + 1 : std::min(left->end, end);
        if (!ReadWithReopen(target + (s - first) * sectorSize, s, to - s).ok) return 0;
        s = to;
    }
    return 1;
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
    // Found bad: every failing read of the request that held it was a read
    // of it, and so was a read a stop left that failed over it.
    for (const FailedRead& f : m_requestFailures) {
        if (f.first > first || f.end <= first) continue;
        ++known.reads;
        known.slow = known.slow || f.slow;
    }
    std::erase_if(m_leftFailures, [&](const LeftFailure& f) {
        if (f.first > first || f.end <= first) return false;
        ++known.reads;
        known.slow = known.slow || f.slow;
        return true;
    });
}

bool CDiskDevice::Spent(std::int64_t sector) const {
    const auto known = m_sectorFailures.find(sector);
    return known != m_sectorFailures.end() && known->second.slow && known->second.reads >= kReadsOfASlowSector;
}
