#include "storage/CDiskDevice.h"

#include "platform/os/SysError.h"
#include "storage/DiskSizeQuery.h"
#include "storage/DynamicDiskTest.h"
#include "storage/IDiskProvider.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

namespace {
constexpr int kReadTries = 3;
constexpr int kMaxReopens = 3;
constexpr int kReadPasses = 4;

std::uint64_t NextReaderKey() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}
}  // namespace

CDiskDevice::CDiskDevice(int diskIndex, IDiskProvider* provider, std::function<bool()> stopped)
    : m_provider(provider ? provider : &SystemDiskProvider()),
      m_index(diskIndex),
      m_path(m_provider->DiskPath(diskIndex)),
      m_readerKey(NextReaderKey()) {
    m_reader = DiskReader::ForDisk(m_path);
    TakeAskAgainPausesForNewDisks();
    TakeSlowReadForNewDisks();
    const int stopKey = stopped ? m_map.AddStop(std::move(stopped)) : 0;
    Open();
    if (stopKey != 0) m_map.RemoveStop(stopKey);
}

CDiskDevice::~CDiskDevice() {
    Close();
    // What its reads a stop left answer is nobody's now.
    m_reader->Forget(m_readerKey);
}

int CDiskDevice::Open() {
    CCriticalSectionGuard guard(&m_readLock);
    if (m_index < 0 || m_index > kHighestDiskIndex) {
        m_openError.store(ENODEV);
        return 0;
    }
    m_handle.reset();
    int error = 0;
    // By its path once known: the index may lead elsewhere as disks come and go.
    m_handle = m_path.empty() ? m_provider->OpenDisk(m_index, &error) : m_provider->OpenDiskAt(m_index, m_path, &error);
    m_openError.store(m_handle ? 0 : error);
    if (!m_handle) return 0;
    // Once the disk was opened, only the disk is read: another device at its
    // path is left alone, as is one whose sectors that read before fail.
    m_unrecognised = false;
    if (m_identity) {
        const Recognition seen = Recognise();
        const bool notTheDisk = seen == Recognition::kAnotherDisk || seen == Recognition::kCannotTell;
        if (seen != Recognition::kSilent) m_map.SetOtherDiskAtPath(notTheDisk, seen == Recognition::kCannotTell);
        if (seen == Recognition::kAnotherDisk) {
            m_handle.reset();
            m_openError.store(ENODEV);
            return 0;
        }
        if (seen == Recognition::kCannotTell) {
            // Not shown to be the disk (too few sectors with content had
            // read before): the handle the disk itself had is asked instead,
            // in case it answers there again.
            m_handle = m_ownHandle;
            m_openError.store(ENODEV);
            return 0;
        }
        // The sectors that tell did not read: kept unread until a reopen knows it.
        m_unrecognised = seen == Recognition::kSilent;
        if (seen == Recognition::kTheDisk) m_ownHandle = m_handle;
    } else {
        // Known before its first read: a disk silent from it is opened
        // again at its path by its own reads (the test for a dynamic disk
        // below), and only the disk is read then too.
        KeepIdentity();
        m_ownHandle = m_handle;
    }
    const std::uint32_t sectorSize = GetSectorSize();
    const std::int64_t sectorCount = GetSectorCount();
    // A reopen in the middle of a request keeps what the disk is: the test
    // would read again inside the request under way.
    if (!m_reopening) {
        // Opened afresh, the disk is heard again.
        m_map.SetStoppedAnswering(false);
        m_failStreak = 0;
        m_failingRequests = 0;
        m_dynamic.store(IsDynamicDisk(*this, sectorCount, sectorSize));
    }
    return 1;
}

int CDiskDevice::Close() {
    CCriticalSectionGuard guard(&m_readLock);
    m_handle.reset();
    m_ownHandle.reset();
    return 1;
}

int CDiskDevice::IsOpen() {
    CCriticalSectionGuard guard(&m_readLock);
    return m_handle ? 1 : 0;
}

int CDiskDevice::GetDiskNumber() const { return (m_index >= 0 && m_index <= 20) ? m_index : -1; }

std::uint32_t CDiskDevice::GetSectorSize() {
    if (const auto cached = m_cachedSectorSize.load(); cached > 0) return static_cast<std::uint32_t>(cached);
    CCriticalSectionGuard guard(&m_readLock);
    const std::uint32_t size = QueryDiskGeometrySectorSize(m_handle.get());
    m_cachedSectorSize.store(static_cast<std::int32_t>(size));
    return size;
}

std::int64_t CDiskDevice::GetSectorCount() {
    if (const auto cached = m_sectorCount.load(); cached > 0) return cached;
    CCriticalSectionGuard guard(&m_readLock);
    const DiskSize size = QueryDiskSize(m_handle.get());
    if (size.sectorSize == 0) return 0;
    m_cachedSectorSize.store(static_cast<std::int32_t>(size.sectorSize));
    m_map.Bad().SetSectorSize(size.sectorSize);
    m_sectorCount.store(size.sectorCount);
    return size.sectorCount;
}

int CDiskDevice::GetGeometry(platform::DiskGeometry* out) {
    CCriticalSectionGuard guard(&m_readLock);
    if (!m_handle || !out) return 0;
    const auto g = m_handle->Geometry();
    // A removed disk may still answer on its old descriptor, but with no length.
    const auto length = m_handle->LengthBytes();
    if (!g || !length || *length == 0) return 0;
    *out = *g;
    return 1;
}

std::optional<std::uint64_t> CDiskDevice::GetLengthBytes() {
    CCriticalSectionGuard guard(&m_readLock);
    if (!m_handle) return std::nullopt;
    return m_handle->LengthBytes();
}

int CDiskDevice::GetDriveLayout(std::vector<platform::BlockPartitionSlice>* out) {
    if (!out || !IsOpen()) return 0;
    auto slices = m_provider->DiskLayout(m_index);
    if (!slices) return 0;
    *out = std::move(*slices);
    return 1;
}

int CDiskDevice::QueryDeviceDescriptor(DiskDescriptorInfo* out) {
    if (!out) return 0;
    *out = DiskDescriptorInfo{};
    if (m_index < 0 || m_index > kHighestDiskIndex) return 0;
    const auto descriptor = m_provider->DescribeDisk(m_index);
    if (!descriptor) return 0;
    FillDiskDescriptorInfo(*descriptor, *out);
    return 1;
}

int CDiskDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Read(buffer, firstSector, count, false, nullptr, StepOverUse::kPass);
}

int CDiskDevice::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Read(buffer, firstSector, count, true, nullptr, StepOverUse::kPass);
}

int CDiskDevice::ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                                   StepOverUse use) {
    if (unread) unread->clear();
    return Read(buffer, firstSector, count, false, unread, use);
}

int CDiskDevice::Read(void* buffer, std::int64_t firstSector, std::int64_t count, bool strict, SectorSpans* unread,
                      StepOverUse use) {
    CCriticalSectionGuard guard(&m_readLock);
    const std::int64_t sectorSize = m_map.Bad().GetSectorSize();
    if (count < 0 || count >= (std::int64_t{1} << 32) / sectorSize) return 0;  // no I/O for an impossible size
    if (!buffer && count > 0) return 0;
    const auto bytes = static_cast<std::size_t>(count * sectorSize);
    const RequestScope request(*this);
    if (!request.Taken() || !Answers()) {
        if (bytes > 0) std::memset(buffer, 0, bytes);
        return 0;
    }
    // A disk whose pauses a stop ended is not read while a stop holds.
    if (m_undecidedAtStop) {
        if (Stopped()) {
            if (bytes > 0) std::memset(buffer, 0, bytes);
            return 0;
        }
        m_undecidedAtStop = false;
    }
    // Sectors outside the device were never read, so they are not bad: such a
    // read is refused, or clipped at the end with the rest zero-filled.
    if (firstSector < 0) return 0;
    if (count == 0) return 1;
    std::int64_t inside = count;
    if (const std::int64_t total = m_sectorCount.load(); total > 0) {
        if (firstSector >= total) return 0;
        inside = std::min(count, total - firstSector);
    }

    // The reader's own buffer takes the reads; what answered in time is
    // copied straight into the caller's.
    auto* target = static_cast<unsigned char*>(buffer);
    if (inside < count)
        std::memset(target + inside * sectorSize, 0, static_cast<std::size_t>((count - inside) * sectorSize));

    // A read a stop left in the system is waited for first: what it
    // answered counts for the opening whose read it was.
    TakeKeptReads();
    if (m_reader->Left()) TakeLeftRead();
    // New work started on the disk (a scan, a recovery): what the stops
    // before it left is read again.
    if (const std::uint64_t work = m_map.Work(); work != m_work) {
        m_work = work;
        m_stopCut.Clear();
    }
    if (!m_reader->Left()) m_requestFailures.clear();
    // A disk that answers again after an outage reads the request afresh
    // (an outage longer than the pauses ends it; a few in one request too).
    int ok = 0;
    for (int pass = 0; pass < kReadPasses; ++pass) {
        if (unread) unread->clear();
        const std::int64_t failedBefore = m_failedReads, answeredBefore = m_answeredReads;
        // A request holding a sector known to be bad is not tried whole again,
        // nor (unless strict) one that meets a damaged area the map knows, nor
        // after a stop one that meets any damage the map knows.
        const std::int64_t end = firstSector + inside;
        const bool knowsDamage = KnowsDamage(firstSector, end);
        const bool stopped = knowsDamage && Stopped();
        ok = 0;
        bool tried = false;
        // A read answered short delivered the sectors before its failing one
        // (one that failed there: the first after them; one that only ended
        // there: somewhere after them).
        std::int64_t delivered = 0;
        bool failedAfterDelivered = false;
        bool failedSlowly = false;
        // A read a stop left failing over the request is not read again
        // before new work starts; after it, a strict request reads one
        // that failed slowly sector by sector.
        if (strict && !m_map.Bad().FindOverlap(firstSector, end) && NextLeftFailure(firstSector, end) < end) {
            if (LeftRefused(firstSector, end)) return 0;
            ok = ReadStrictAroundLeft(target, firstSector, end);
        } else if (!stopped && (strict ? !m_map.Bad().FindOverlap(firstSector, end) : !knowsDamage)) {
            tried = true;
            const RawResult whole = ReadWithReopen(target, firstSector, inside);
            ok = whole.ok;
            delivered = ok ? inside : whole.delivered;
            failedAfterDelivered = !ok && whole.error != 0 && whole.failedAtDelivered;
            failedSlowly = !ok && whole.slow;
            if (delivered > 0) m_map.Stepped().Remove(firstSector, firstSector + delivered);
        }
        if (!ok && !strict && Answers()) {
            Request request{target, firstSector + delivered, end, unread, use, tried && delivered == 0, stopped};
            if (delivered > 0 && failedAfterDelivered) request.failedAt = request.first;
            request.bySector = failedSlowly;
            request.target += delivered * sectorSize;
            const std::int64_t failedAround = m_failedReads, answeredAround = m_answeredReads;
            ReadAround(request);
            // Read whole in pieces with no failing read: the request's
            // failing read was a marginal one (pieces left unread without a
            // read, as the sector of a one-sector request, prove nothing).
            if (tried && m_failedReads == failedAround && m_answeredReads > answeredAround && !request.stopped &&
                Answers() && !Stopped())
                NoteReadAfterFailing();
            RetrySpots(request);
            ok = 1;
        } else if (!ok && !strict && delivered > 0 && !m_cameBack) {
            // The disk stopped answering after a read that answered short:
            // what it delivered is kept, the rest is listed unread.
            if (unread) AddUnreadSpan(unread, SectorSpan{firstSector + delivered, end});
            std::memset(target + delivered * sectorSize, 0, static_cast<std::size_t>((inside - delivered) * sectorSize));
            ok = 1;
        }
        // A request of which no read read, and some failed, asks whether the
        // disk still answers, however few reads failed, when the map knew no
        // damage in it: a scan that reads a few records (a partition table,
        // a boot sector) and decides from them hears of a silent disk from
        // its first read, as a scan reading large blocks does, and reads
        // them again once the disk answers. Where the map knew damage, the
        // failing read is what it foretold: a second such request in a row
        // asks. A request for the file system's own records asks at once:
        // what it does not read is never read again (its files would be lost
        // to an outage). On a disk that answers, the question costs a read of
        // a sector that read before.
        if (m_failedReads > failedBefore && m_answeredReads == answeredBefore) ++m_failingRequests;
        const int failingRequestsToAsk = use == StepOverUse::kRecords || !knowsDamage ? 1 : 2;
        if (!m_cameBack && m_failingRequests >= failingRequestsToAsk && m_failStreak > 0 && !m_lastFailNotReady)
            CheckAnswering(false, true);
        if (!m_cameBack) break;
        ForgetOutageMarks();
        if (pass + 1 == kReadPasses) break;
        ok = 0;
        if (inside > 0) std::memset(target, 0, static_cast<std::size_t>(inside * sectorSize));
    }
    return ok;
}

CDiskDevice::RawResult CDiskDevice::ReadWithReopen(unsigned char* target, std::int64_t first, std::int64_t count) {
    RawResult result;
    if (m_reopening) return ReadRaw(target, first, count);
    if (m_map.StoppedAnswering() || m_cameBack) return result;
    bool reopened = false;
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        result = ReadRaw(target, first, count);
        if (platform::FromErrno(result.error) == platform::SysError::NotReady && m_reopenCounter < kMaxReopens) {
            ++m_reopenCounter;
            Reopen();
            reopened = true;
            continue;
        }
        m_reopenCounter = 0;
        break;
    }
    // A read answered short read the sectors it delivered: the disk answers.
    if (!result.ok && result.delivered > 0) NoteAnswer(true, first, result.delivered, target);
    // A read whose wait a stop ended got no answer: it is no failing read,
    // and says nothing of whether the disk answers (the read the stop left
    // counts when it comes back, NoteEarlierRead).
    if (result.notAnswering) return result;
    // What the map holds before a run of failing reads is put back if the
    // run turns out to be an outage the disk comes back from.
    if (!result.ok && m_failStreak == 0) KeepMapBeforeFailures();
    // Only a sector whose own read failed on the medium is bad; a medium that
    // is gone or ends early says nothing about the sector.
    const bool failedOnTheMedium = !result.ok && !result.notAnswering &&
                                   (result.error != 0 ? platform::FromErrno(result.error) != platform::SysError::NotReady
                                                      : result.shortAnswer);
    if (failedOnTheMedium) {
        NoteFailedRead(first + result.delivered, first + count, result.slow, count == 1 && result.error != 0);
        if (count == 1 && result.error != 0) {
            m_map.Bad().Add(BadSectorRange{first, first + 1});
            m_map.Stepped().Remove(first, first + 1);
        }
    }
    NoteAnswer(result.ok != 0, first, count, target);
    m_lastFailNotReady = !result.ok && platform::FromErrno(result.error) == platform::SysError::NotReady;
    // A device that does not open again is gone (for a while, maybe).
    if (!result.ok) CheckAnswering(reopened && !m_handle);
    return result;
}

void CDiskDevice::NoteAnswer(bool ok, std::int64_t first, std::int64_t count, const unsigned char* data) {
    if (ok) {
        m_failStreak = 0;
        m_leftFailed = false;
        m_failingRequests = 0;
        ++m_answeredReads;
        if (m_firstRead < 0) m_firstRead = first;
        m_latestRead = first + count - 1;
        m_everRead.Add(BadSectorRange{first, first + count});
        ForgetLeftFailuresIn(first, first + count);
        m_map.NoteAnswered();
        KeepReadBytes(data, first, count);
    } else {
        ++m_failStreak;
        ++m_failedReads;
    }
}

bool CDiskDevice::ConfirmAnswering() {
    CCriticalSectionGuard guard(&m_readLock);
    // Stopped while another thread's request waits on the silence: nothing
    // was decided for this caller.
    const RequestScope request(*this);
    if (!request.Taken()) return true;
    if (m_map.StoppedAnswering()) {
        // Asked again (a new scan or recovery): a device that went away, or
        // was unplugged and is back, answers at its path.
        Reopen();
        if (!m_handle || !StillAnswers()) return false;
        m_map.SetStoppedAnswering(false);
        ForgetOutageMarks();
        return true;
    }
    if (!m_handle) return false;
    m_stopMet = false;
    if (m_failStreak == 0 || StopCame()) return true;
    if (StillAnswers()) {
        m_failStreak = 0;
        m_failingRequests = 0;
        m_beforeFailures.reset();
        return true;
    }
    // Its reads were left unasked for the caller's stop: nothing decided.
    if (m_stopMet) return true;
    // Silent now: asked again after the pauses; back, its reads since the
    // last that read are forgotten, for their readers to read again. A stop
    // decides nothing of the disk.
    if (!AskAgain()) {
        NoAnswer();
        return false;
    }
    ForgetOutageMarks();
    return true;
}

bool CDiskDevice::StillAnswers() {
    const std::int64_t sectorSize = m_map.Bad().GetSectorSize();
    m_checkBuffer.resize(static_cast<std::size_t>(sectorSize));
    if (m_latestRead < 0) {
        // No sector has read yet (the disk fell silent at its first reads):
        // sectors far apart are asked, none of them known bad. One that
        // reads is a sector known to read from then on; when none does, the
        // disk is silent rather than damaged in each of them.
        const std::int64_t total = m_sectorCount.load();
        if (total <= 0) return true;  // nothing to ask: failing reads say nothing
        bool asked = false;
        for (const std::int64_t sector : {total / 2, total - 1, total / 4}) {
            if (m_map.Bad().FindOverlap(sector, sector + 1)) continue;
            asked = true;
            if (ReadRaw(m_checkBuffer.data(), sector, 1, true).ok) {
                m_firstRead = m_latestRead = sector;
                KeepReadBytes(m_checkBuffer.data(), sector, 1);
                return true;
            }
        }
        return !asked;
    }
    for (const std::int64_t sector : {m_latestRead, m_firstRead}) {
        if (sector < 0) continue;
        if (ReadRaw(m_checkBuffer.data(), sector, 1, true).ok) return true;
        if (m_firstRead == m_latestRead) break;
    }
    return false;
}

CDiskDevice::RawResult CDiskDevice::ReadRaw(unsigned char* target, std::int64_t first, std::int64_t count,
                                            bool fromMedium) {
    RawResult r;
    if (!m_handle) return r;
    // Not known to be the disk yet: as a device not ready, until a reopen.
    if (m_unrecognised) {
        r.error = ENOMEDIUM;
        return r;
    }
    // A stop leaves a failing disk alone: while one holds, a disk whose
    // latest read failed (one the stop left in the system too), that has
    // not answered yet, or whose read the stop left is not back, is not
    // asked (the next question, the open's next record, the check whether
    // it still answers), as though the stop had ended that read's wait at
    // once.
    if ((m_failStreak > 0 || m_answeredReads == 0 || m_leftFailed || m_reader->Left()) && Stopped()) {
        m_stopMet = true;
        r.notAnswering = true;
        return r;
    }
    const std::int64_t sectorSize = m_map.Bad().GetSectorSize();
    const auto bytes = static_cast<std::size_t>(count * sectorSize);
    const auto at = static_cast<std::uint64_t>(first * sectorSize);
    // Waited for until it comes back, or a stop comes.
    const std::shared_ptr<platform::IBlockDevice> handle = fromMedium ? MediumHandle() : m_handle;
    DiskReader::Result answer;
    {
        // The wait lets go of the disk's lock (the request stays this
        // thread's): its size, its geometry and other readers' stops are
        // answered meanwhile.
        std::optional<CCriticalSectionRelease> released;
        if (m_requestDepth > 0 && m_requestOwner == std::this_thread::get_id()) released.emplace(&m_readLock);
        answer = m_reader->Read(handle, at, target, bytes, ReadWait());
    }
    if (answer.earlier) NoteEarlierRead(*answer.earlier);
    if (answer.stopped && m_reader->Left()) m_leftWork = m_map.Work();
    const platform::BlockReadResult& read = answer.read;
    r.slow = answer.slow;
    if (answer.givenUp) GiveUpHeldRead();
    if (answer.stopped) {
        // What came back before the stop (or the user gave the read up).
        if (!answer.givenUp) m_stopMet = true;
        r.notAnswering = true;
        r.delivered = std::min<std::int64_t>(static_cast<std::int64_t>(read.bytes) / sectorSize, count - 1);
        return r;
    }
    r.error = read.error;
    const auto sectorsRead = static_cast<std::int64_t>((read.bytes + sectorSize - 1) / sectorSize);
    // A read that fails, or answers short, after delivering whole sectors
    // delivered those.
    r.delivered = std::min<std::int64_t>(static_cast<std::int64_t>(read.bytes) / sectorSize, count - 1);
    r.failedAtDelivered =
        read.error != 0 && answer.failedPieceBytes <= static_cast<std::size_t>(sectorSize);
    r.shortAnswer = read.error == 0 && sectorsRead < count;
    if (read.error == 0 && sectorsRead == count) {
        // A last sector delivered only in part (a medium that ends inside it)
        // is completed with zeros, not with what the buffer held before.
        if (read.bytes < bytes) std::memset(target + read.bytes, 0, bytes - read.bytes);
        r.ok = 1;
    }
    return r;
}

