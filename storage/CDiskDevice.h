// A physical disk (or a disk image standing in for one), read-only, with a
// serialised read path and a reopen when the medium reports "not ready".
//
// The disk keeps a map of what its reads learned, as a careful imager does:
// sectors whose own read failed (bad: never tried again), sectors a read
// stepped over without trying them (not known to be bad), and the fronts of
// damaged areas, where the next read probes whether the area goes on.
// A request that fails is read again in pieces of 128 sectors; a piece that
// fails is read sector by sector up to its first failing one. A second failing
// sector beside it makes a damaged area: the rest is stepped over in spans
// that double while the probe after each span fails, across requests, so a
// dead tail costs a few dozen failing reads. Once a probe reads, the span
// before it is read back from there: a damaged spot of one or two sectors on
// the way is passed (the sector beyond it is tried), so a second dead spot
// ends only itself; a third failing sector in a row ends the read-back (the
// far edge of a solid area), as does a budget of failing reads per area. A
// file being recovered tries stepped-over sectors from their area's edges
// inward, and tries a sector that failed alone up to three times in all
// before it is given up as zeros (a marginal sector reads now and then), a
// short run of them likewise; more tries once a retry on the disk has read
// (for the spots the request gave up before it too) or for a sector that
// read before, within a budget of failing reads that such reads earn.
// ReadSectors answers such a request with zeros in the sectors it could not
// read; ReadSectorsStrict fails it; ReadSectorsMarked also says which.
// A disk that stops answering is not read on: after a run of failing reads
// with none that read between them, the disk is asked for sectors that read
// before; when those fail too (or the device went away on a reopen), it is
// asked again after pauses (a USB reset takes seconds), reopened when it
// went away. When it answers again, what its reads marked since the last one
// that read is forgotten (those sectors were not tried on a disk that
// answered) and the request under way is read again. When it never does, it
// has stopped answering (what the failing reads since the last one that read
// marked is put back: those sectors were not read, and are not said to be
// unreadable), and every later read fails without touching it until
// the map's ConfirmAnswering (at the start of a scan or recovery) finds it
// back. A stop is its reader's (DamageMap::AddStop): it ends that reader's
// pauses at once and leaves the disk undecided (a question a stop met,
// however it answers by the end, decides nothing): the next reader without
// a stop asks it again. Another reader's request is never cut for it.
//
// Its reads are made by a DiskReader: one rule for every read, it is waited
// for until it comes back or a stop comes. Time never decides that the disk
// is gone: a drive that holds a read (a sector it takes minutes to fail, a
// drive that answers one request at a time while it retries one) may still
// answer, and the system ends a hung drive's read itself (its command
// timeouts and resets end in an error, a device gone in a failing reopen).
// The wait lets go of the disk's lock. A read a stop left in the system is
// waited for at the next request, and what it answered counts for this
// opening, whichever opening of the path waited for it (a sector it failed
// is bad, and that was one of its reads). What a stop left is not read
// again until the user starts new work on the disk (DamageMap::StartWork).
//
// A sector whose read failed slower than the slow-read time costs that long
// at every read: a request whose read failed so is read again sector by
// sector (not in pieces, each holding the sector once more), and such a
// sector gets kReadsOfASlowSector failing reads in all, counting every one
// that held it (the request's, its own, one a stop left), scan and recovery
// together, whatever the disk has shown.
//
// The disk's lock is never held across a pause or a question: the reader
// asking lets go of it for the wait (its map says AskingAgain meanwhile), so
// the size, the geometry and the other readers' stops are answered at once;
// a read of another thread waits, without the lock, until the request that
// met the silence has ended (the request's buffers are the disk's), or gives
// up at once when its own stop answers.
#pragma once

#include "platform/os/BlockDevice.h"
#include "platform/os/BlockDeviceDescriptor.h"
#include "platform/os/BlockDeviceLayout.h"
#include "storage/AlignedBuffer.h"
#include "storage/BadSectorRangeSet.h"
#include "storage/CriticalSection.h"
#include "storage/DamageMap.h"
#include "storage/DiskDescriptorInfo.h"
#include "storage/DiskReader.h"
#include "storage/DiskSamples.h"
#include "storage/DiskSizeQuery.h"
#include "storage/IStorageDevice.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class IDiskProvider;

class CDiskDevice : public IStorageDevice {
public:
    // The longest read made at once: longer ones are made in pieces of it.
    static constexpr std::size_t kBounceBufferBytes = DiskReader::kLongestPiece;
    static constexpr int kHighestDiskIndex = 19;
    // The pieces a failed request is read again in, largest first.
    static constexpr std::int64_t kPieceSectors[] = {128, 1};
    // The first span stepped over past a damaged area's start, and the
    // longest the doubling spans grow to.
    static constexpr std::int64_t kFirstStep = 128;
    static constexpr std::int64_t kLongestStep = 32768;
    // Failing reads in a row, none reading between them, after which the
    // disk is asked whether sectors that read before still read (a read
    // that the device answers "not there" counts once, however often it is
    // reopened and tried again).
    static constexpr int kFailuresBeforeCheck = 8;
    // The reads a sector that failed alone gets in all, the one that failed
    // included, when a file being recovered wants it.
    static constexpr int kTriesOfALoneSector = 3;
    // The failing reads a sector slow to fail gets in all: the one that met
    // it and one of it alone (such a sector seldom reads at a later try, and
    // each try costs as long again).
    static constexpr int kReadsOfASlowSector = 2;
    // A spot of damage is a lone failing sector or a run of at most
    // kLongestShortRun (one 4 KiB physical sector of a drive that shows
    // 512-byte sectors), with sectors that read on both sides. For a file
    // being recovered a lone sector has kTriesOfALoneSector reads free, a
    // run two (its failing read and one read of the whole run); each try
    // past those is paid from the disk's retry budget, which starts at
    // kFirstRetryBudget failing reads and grows by kRetryBudgetPerRead for
    // each read of sectors whose read had failed (a retry, or the sectors
    // of a failed piece each read alone), to kMostAreaFailures. A spot gets
    // kTriesOfALoneSector reads in all until such a read on the disk, and
    // kMostTriesOfASpot after it: the disk has marginal sectors then, and a
    // sector that failed may read on a later try; the spots a request gave
    // up before such a read get them at the request's end, and a sector
    // that some read delivered has them whatever the disk has shown (it is
    // marginal itself). Dead spots prove nothing, never having read, so a
    // lone one costs what it cost before, and a run one read of the whole
    // run more and what the first budget pays.
    static constexpr std::int64_t kLongestShortRun = 8;
    static constexpr int kMostTriesOfASpot = 10;
    static constexpr std::int64_t kFirstRetryBudget = 64;
    static constexpr std::int64_t kRetryBudgetPerRead = 8;
    // The failing reads an area's read-back may spend: one per this many of
    // its sectors, within the bounds below.
    static constexpr std::int64_t kSectorsPerAreaFailure = 16;
    static constexpr std::int64_t kFewestAreaFailures = 16;
    static constexpr std::int64_t kMostAreaFailures = 2048;
    using Pauses = std::vector<std::chrono::milliseconds>;
    // The pauses after which a disk that does not answer is asked again,
    // about half a minute in all.
    static Pauses DefaultAskAgainPauses();
    // The pauses disks made from now on use (a tool or a test shortens them;
    // empty: a disk that does not answer is given up at once).
    static void SetAskAgainPausesForNewDisks(Pauses pauses);
    // How long a read takes before it is slow: a sector whose read failed
    // so slowly gets kReadsOfASlowSector reads in all. It ends no wait: a
    // read is waited for until it comes back or a stop comes.
    static std::chrono::milliseconds DefaultSlowRead();
    // The slow-read time disks made from now on use (a test shortens it).
    static void SetSlowReadForNewDisks(std::chrono::milliseconds slowAfter);
    static std::chrono::milliseconds CurrentSlowReadForNewDisks();

    // Opens disk `diskIndex` of `provider` (the system's catalogue when null).
    // A disk that cannot be opened still yields an object; see IsOpen.
    // `stopped`, when given, is a stop of the reads the opening makes (a
    // disk silent from its first read is then not waited for past it).
    explicit CDiskDevice(int diskIndex, IDiskProvider* provider = nullptr, std::function<bool()> stopped = {});
    ~CDiskDevice() override;

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    // Never zero-fills: an unreadable sector fails the read. A request that
    // holds a recorded bad sector fails without I/O; a one-sector request
    // that fails records its sector.
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                          StepOverUse use = StepOverUse::kPass) override;
    std::int64_t GetSectorCount() override;
    // The disk's own map, which its reads fill.
    DamageMap* GetDamageMap() override { return &m_map; }
    SectorSpans GetKnownUnreadSectors() override { return m_map.GetKnownUnreadSectors(); }
    std::uint32_t GetSectorSize() override;
    // 0 for an index outside 0..19 or a disk that does not open.
    int Open() override;
    int Close() override;

    int IsOpen();
    // errno of the last failed open, 0 after a successful one (for diagnosis).
    int GetOpenError() const { return m_openError.load(); }
    // The made-up geometry; 0 when the disk no longer answers.
    int GetGeometry(platform::DiskGeometry* out);
    // The medium's length in bytes, also what lies past its last whole
    // sector; nothing when the disk does not answer.
    std::optional<std::uint64_t> GetLengthBytes();
    // The disk index, or -1 outside 0..20.
    int GetDiskNumber() const;
    // What the system called the disk when this object was made (see
    // IDiskProvider::DiskPath); empty when it could not say. After a
    // silence the disk is opened again by it: a disk unplugged and back
    // answers at its path, never on the handle it had; another disk found
    // there is not read (see Recognise).
    const std::string& GetDiskPath() const { return m_path; }
    int IsDynamic() const { return m_dynamic.load(); }
    // The partitions the system knows on this disk; 0 when it cannot say.
    int GetDriveLayout(std::vector<platform::BlockPartitionSlice>* out);
    // Fills `out` (zeroed first); 1 when the system describes the disk.
    int QueryDeviceDescriptor(DiskDescriptorInfo* out);

    std::vector<BadSectorRange> GetBadRanges() { return m_map.Bad().Ranges(); }
    // The pauses of this disk (see SetAskAgainPausesForNewDisks).
    void SetAskAgainPauses(Pauses pauses);
    // Waits at most `limit` for a read a stop left in the system to come
    // back: whether none is held (0: whether none is held now).
    bool WaitForHeldRead(std::chrono::milliseconds limit) const { return m_reader->WaitWhileHolding(limit); }
    // When the read of the disk in the system now was handed to it (any
    // reader's, a read a stop left too); nothing when none is.
    std::optional<std::chrono::steady_clock::time_point> InKernelSince() const { return m_reader->InKernelSince(); }
    // How long a read takes before it is slow (see SetSlowReadForNewDisks).
    std::chrono::milliseconds SlowReadTime() const { return m_slowRead; }

private:
    struct RawResult {
        int ok = 0;
        int error = 0;  // errno of a failed read
        // Whole sectors a failed read delivered before it failed: the
        // pieces before the one that failed, or a read answered short.
        std::int64_t delivered = 0;
        // The sector after them is the one that failed: the read that failed
        // delivered up to it, or was of it alone (a longer piece that failed
        // whole has its failing sector anywhere in it).
        bool failedAtDelivered = false;
        // A stop ended the wait for it: no sector is to blame.
        bool notAnswering = false;
        // It took longer than the slow-read time (the drive is slow there).
        bool slow = false;
        // It answered short with no error: a sector after the ones it
        // delivered failed (the system asks the drive in requests of its own).
        bool shortAnswer = false;
    };
    // One request on its way through the piece reader.
    struct Request {
        unsigned char* target;  // holds the sectors [first, end)
        std::int64_t first = 0;
        std::int64_t end = 0;
        SectorSpans* unread = nullptr;
        StepOverUse use = StepOverUse::kPass;
        bool failedWhole = false;  // the whole request was just tried and failed
        bool stopped = false;      // a piece was not read for a stop: nothing more is
        // The sector at which a read of the request answered short (the
        // sectors before it read): it is tried alone, not in a piece; -1.
        std::int64_t failedAt = -1;
        // Spots of the request given up while the disk had shown no marginal
        // sector: tried again at its end should one show meanwhile.
        std::vector<BadSectorRange> givenUpUnproven;
        // Its whole read failed slowly: it is read sector
        // by sector, so that a sector slow to fail is read once more, not
        // once in a piece and once alone.
        bool bySector = false;
    };
    int Read(void* buffer, std::int64_t firstSector, std::int64_t count, bool strict, SectorSpans* unread,
             StepOverUse use);
    // One request inside the device, with the reopen rule; records the
    // sector of a one-sector request that fails on the medium.
    RawResult ReadWithReopen(unsigned char* target, std::int64_t first, std::int64_t count);
    // With `fromMedium`, the read reaches the drive, never what the system
    // holds in memory (the questions whether the disk answers, and which
    // disk it is: a dead disk's sectors still read from memory).
    RawResult ReadRaw(unsigned char* target, std::int64_t first, std::int64_t count, bool fromMedium = false);
    // The handle whose reads all go to the medium (see ReadRaw).
    std::shared_ptr<platform::IBlockDevice> MediumHandle() const;
    // How a read of the disk is waited for: until it comes back, or a stop.
    DiskReader::Wait ReadWait();
    // Waits for a read a stop left in the system (without the disk's lock)
    // and counts what it answered.
    void TakeLeftRead();
    // Counts what a read a stop left answered once it came back: a failing
    // sector it met is bad, and that read one of its reads.
    void NoteEarlierRead(const DiskReader::Earlier& earlier);
    // Whoever is in charge gave up a held read: the disk stopped answering.
    void GiveUpHeldRead();
    // A read of [first, end) failed on the medium (`slow`: it took longer
    // than the slow-read time); `sectorFailed`, the read of that one sector alone: it is
    // bad, and counts every failing read of the request that held it.
    void NoteFailedRead(std::int64_t first, std::int64_t end, bool slow, bool sectorFailed);
    // Whether `sector` is bad from slow reads and had
    // all the reads such a sector gets.
    bool Spent(std::int64_t sector) const;
    // The piece reader (DiskPieceReads.cpp): reads the request around what
    // the map knows, leaving zeros in what does not read.
    void ReadAround(Request& r);
    // Reads one piece of the request; a piece that reads is no longer
    // stepped over. With `delivered`, the whole sectors a failing read of it
    // delivered first (they read; none when it read or was not tried).
    bool ReadPiece(Request& r, std::int64_t first, std::int64_t count, std::int64_t* delivered = nullptr);
    // Reads [from, to) in pieces of kPieceSectors[level] and smaller, from
    // its start on or from its end back, until a single sector fails. The
    // sector where reading stopped: forward the one that failed (`to` when
    // all read), backward the lowest read (`from` when all read).
    std::int64_t ReadTowards(Request& r, std::int64_t from, std::int64_t to, bool backwards, std::size_t level);
    // A damaged area [first, end) ended at `end` (its probe read): its
    // stepped-over sectors are read from `end` back, those inside the
    // request into it and those before it into scratch, passing damaged
    // spots of one or two sectors, until a third failing sector in a row or
    // the area's budget of failing reads; the request's list of unread
    // sectors is made again for what it holds of the area.
    void ReadBackArea(Request& r, std::int64_t first, std::int64_t end);
    // Reads [from, to) from `to` back as ReadTowards does, into the request
    // where it holds the sectors and into scratch before it.
    std::int64_t ReadBackSpan(Request& r, std::int64_t from, std::int64_t to, std::size_t level);
    // The first sector of the run of bad or stepped-over sectors that ends
    // at `end`: the start of the damaged area there.
    std::int64_t KnownDamageStart(std::int64_t end);
    // Sectors [from, to) stepped over earlier, wanted now: read from the end
    // back and from the start on, each as far as it reads; an area the
    // request holds whole, when an edge read or it is no longer than
    // kFirstStep, then from its middle (ReadBetweenFailures). A request
    // wholly inside a long area (InsideSettledArea) tries none of them.
    void ReadSteppedEdges(Request& r, std::int64_t from, std::int64_t to);
    // Whether the request's stepped-over sectors [from, to) are the whole
    // request, lie inside a damaged area on both sides, in a stepped-over run
    // longer than kFirstStep, and the area's end is no front still to probe.
    bool InsideSettledArea(const Request& r, std::int64_t from, std::int64_t to);
    // The first sector from `sector` on that the map holds neither bad nor
    // stepped over: the end of the damaged area there.
    std::int64_t KnownDamageEnd(std::int64_t sector);
    // Sectors [from, to) between two that failed: damage on both sides does
    // not make all of them damaged (two close damaged areas are stepped over
    // as one). The middle sector is tried; where it reads, the pieces read
    // outward from it until a sector fails on each side, and what lies
    // beyond those is tried the same way; where it fails, the rest is left
    // unread.
    void ReadBetweenFailures(Request& r, std::int64_t from, std::int64_t to);
    // Tries `sector` of the request again alone, `tries` reads of it made
    // so far (counted on) and `freeTries` of them free, while the spot
    // rules allow (see kLongestShortRun; a sector that read before has the
    // tries of a spot on a marginal disk): true when it read, and then it
    // is no longer bad. A stop or a silent disk ends the tries.
    bool RetrySector(Request& r, std::int64_t sector, int& tries, int freeTries);
    // Sectors whose read failed read on a later try: the disk has marginal
    // sectors, and the retry budget grows.
    void NoteReadAfterFailing();
    // Whether the sectors beside [first, end) are neither bad nor stepped over.
    bool SpotIsolated(std::int64_t first, std::int64_t end);
    // The spots of damage a file's request holds whole, with sectors it read
    // on both sides, tried again (lone sectors not tried again yet, runs):
    // what reads is taken out of the request's unread list.
    void RetrySpots(Request& r);
    // A run [first, end) of a spot: one read of it whole, then each of its
    // sectors alone, again once a retry read meanwhile.
    void RetryRun(Request& r, std::int64_t first, std::int64_t end);
    // The spot [first, end) of a file's request is not tried again (see
    // m_retried); while the disk has shown no marginal sector, only until
    // the request's end (RetryGivenUpSpots).
    void GiveUpSpot(Request& r, std::int64_t first, std::int64_t end);
    // A sector of the request that failed and then read on a later try
    // shows the disk marginal: the spots the request gave up before it get
    // the tries of a spot on a marginal disk, each paid from the budget (a
    // dead spot never reads, so never shows it).
    void RetryGivenUpSpots(Request& r);
    // Counts a read of the medium that failed or read; `data` holds the
    // sectors of one that read.
    void NoteAnswer(bool ok, std::int64_t first, std::int64_t count, const unsigned char* data = nullptr);
    // After a run of failing reads long enough, or when the device went
    // away (`gone`): when sectors that read before fail too, the disk is
    // asked again after each pause; when it answers, the request under way
    // ends and is read again (m_cameBack), else it stopped answering.
    // At the end of a request whose reads all failed (`requestEnded`; where
    // the map knew damage in it, of a second such request in a row), one
    // failing read is enough to ask.
    void CheckAnswering(bool gone = false, bool requestEnded = false);
    // The pauses and questions of CheckAnswering: whether the disk answered.
    // Used up, they start again while the one in charge says so
    // (DiskSilenceQuestion.h).
    bool AskAgain();
    // Waits `pause`, or less when a stop comes: false on a stop.
    bool Pause(std::chrono::milliseconds pause);
    // Opens the disk again by its path, the request under way kept; not
    // while a read is held (the drive would be asked again through it).
    void Reopen();
    // What the disk is, kept at its first open and known again at every
    // later one (DiskIdentity.cpp): a disk unplugged frees its name for the
    // next one plugged in, and a file renamed into an image's path takes its
    // place, so what opens at the path is read only when its length, its
    // sector size and what the system says of it (maker, model, serial) are
    // the disk's, and every sector of the sample of what the disk read
    // (DiskSamples.h) that it reads holds what it held, but for the bytes a
    // mount writes (a desktop's mount marks a boot sector). A serial that
    // agrees shows nothing of itself: it stands in only for sectors with
    // content where fewer than two ever read. A disk that shows nothing
    // else cannot be told (kCannotTell), and is not read.
    enum class Recognition { kTheDisk, kAnotherDisk, kSilent, kCannotTell };
    Recognition Recognise();
    void KeepIdentity();
    // Samples, of a read that read, the sectors it gave, for Recognise.
    void KeepReadBytes(const unsigned char* data, std::int64_t first, std::int64_t count);
    // The calling thread's request, from its start to its end, across the
    // pauses it waits without the disk's lock: taken under the lock; another
    // thread's request paused on a silent disk is waited for without the
    // lock, and given up (false) when a stop of the calling thread answers.
    bool TakeRequest();
    void EndRequest();
    class RequestScope {
    public:
        explicit RequestScope(CDiskDevice& disk) : disk_(disk), taken_(disk.TakeRequest()) {}
        ~RequestScope() {
            if (taken_) disk_.EndRequest();
        }
        RequestScope(const RequestScope&) = delete;
        RequestScope& operator=(const RequestScope&) = delete;
        bool Taken() const { return taken_; }

    private:
        CDiskDevice& disk_;
        bool taken_;
    };
    // What the map holds as a run of failing reads starts (with the retry
    // budget and whether the disk has marginal sectors), and putting it
    // back once the disk answers again after an outage, or once it is given
    // up (the run failed on a silent disk: its sectors were not read, not
    // found unreadable, and its tries of them were no tries).
    void KeepMapBeforeFailures();
    void PutBackMapBeforeFailures();
    void ForgetOutageMarks();
    void GiveUpAnswering();
    // The disk did not answer after its pauses: given up, or with a stop
    // left undecided; either way without the marks of its silence.
    void NoAnswer();
    void TakeAskAgainPausesForNewDisks();
    void TakeSlowReadForNewDisks();
    // Whether a sector that read before reads again (the latest and the
    // first one known, far apart as a rule).
    bool StillAnswers();
    // A handle and a disk that still answers.
    bool Answers() { return m_handle && !m_map.StoppedAnswering() && !m_cameBack; }
    // Zeros in the request's sectors [first, first + count), listed unread.
    void Unread(Request& r, std::int64_t first, std::int64_t count);
    // Steps over `step` sectors from `sector` (bad ones stay bad) and puts
    // the area's front after them; a request for records steps over nothing
    // past its end and leaves no front there.
    void StepFrom(const Request& r, std::int64_t sector, std::int64_t step);
    // Whether the request reads the stepped-over sectors [from, to) from
    // their edges inward: a file being recovered does; a request for records
    // does unless a front follows them inside it (its probe reads them back
    // once the area ends).
    bool ReadsSteppedEdges(const Request& r, std::int64_t to);
    // Whether [first, end) holds a bad or stepped-over sector or a front.
    bool KnowsDamage(std::int64_t first, std::int64_t end);

    IDiskProvider* m_provider;
    int m_index;
    std::string m_path;
    CCriticalSectionLock m_readLock;
    // The thread whose request holds the read path, and how deep (under
    // m_readLock); the requests ended, for a thread that waits on another's.
    std::thread::id m_requestOwner;
    int m_requestDepth = 0;
    std::mutex m_requestEndLock;
    std::condition_variable m_requestEnded;
    std::uint64_t m_requestEnds = 0;  // guarded by m_requestEndLock
    // Shared with the reader's thread: a read the kernel holds keeps its
    // handle open, whatever the disk does with it meanwhile.
    std::shared_ptr<platform::IBlockDevice> m_handle;
    // The latest handle known to be the disk's: asked when what opens at its
    // path cannot be told from another disk.
    std::shared_ptr<platform::IBlockDevice> m_ownHandle;
    // Shared by every opening of the disk (DiskReader::ForDisk).
    std::shared_ptr<DiskReader> m_reader;
    std::chrono::milliseconds m_slowRead{0};  // set as the disk is made
    std::atomic<int> m_dynamic{0};
    std::atomic<int> m_openError{0};
    std::atomic<std::int64_t> m_sectorCount{0};
    int m_reopenCounter = 0;
    // Reads made while the disk reopens itself do not reopen it again.
    bool m_reopening = false;
    std::map<std::int64_t, std::int64_t> m_fronts;  // probe sector -> span stepped if the probe fails
    std::vector<unsigned char> m_scratch;          // sectors read back outside a request
    int m_failStreak = 0;             // failing reads since the last that read
    bool m_leftFailed = false;        // a read a stop left came back failing, none has read since
    int m_failingRequests = 0;        // requests in a row whose reads all failed
    std::int64_t m_answeredReads = 0; // reads of the medium that read, in all
    bool m_lastFailNotReady = false;  // the latest failing read found no medium (its reopen rule)
    std::int64_t m_failedReads = 0;   // failing reads of the medium in all
    // The failing reads of the request under way (its latest few), and of
    // each bad sector: how many failing reads held it, whether one was slow.
    struct FailedRead {
        std::int64_t first = 0;
        std::int64_t end = 0;
        bool slow = false;
    };
    std::vector<FailedRead> m_requestFailures;
    struct SectorFailures {
        int reads = 0;
        bool slow = false;
    };
    std::map<std::int64_t, SectorFailures> m_sectorFailures;
    // Sectors that failed, and failed again when tried once more for a
    // file being recovered, and long runs of stepped-over sectors such a
    // file's request tried from both edges and left unread: they are not
    // tried again.
    BadSectorRangeSet m_retried;
    // Failing reads that tries of spots past their free ones may still
    // spend, and whether the disk has marginal sectors: sectors whose read
    // failed read on a later try (see kLongestShortRun).
    std::int64_t m_retryBudget = kFirstRetryBudget;
    bool m_marginal = false;
    // Sectors some read delivered: one of them that fails now is marginal,
    // not dead, whatever the rest of the disk has shown.
    BadSectorRangeSet m_everRead;
    // Sectors a request left unread because a stop came while it read: not
    // read again by a reader whose own stop holds (what reads after a stop,
    // results being built, adds no failing read there), forgotten when new
    // work starts (ConfirmAnswering). Another reader reads them.
    BadSectorRangeSet m_stopCut;
    // A read a stop left that came back failing whole (which of its sectors
    // failed is not known): nothing reads it again until new work starts on
    // the disk (ConfirmAnswering: a scan or a recovery the user starts), a
    // background check no more than the reader that left it; then one that
    // failed slowly is read sector by sector, so that its failing sector gets
    // one read more, the held one counted (kReadsOfASlowSector). Gone once
    // a sector of it is found to fail; what of it reads later is no more
    // of it.
    struct LeftFailure {
        std::int64_t first = 0;
        std::int64_t end = 0;
        bool slow = false;
        std::uint64_t work = 0;  // the map's Work when the stop left it
    };
    std::vector<LeftFailure> m_leftFailures;
    std::uint64_t m_work = 0;      // the map's Work as m_stopCut was last looked at
    std::uint64_t m_leftWork = 0;  // the map's Work as this device's latest read a stop left was left
    // The one holding `sector`, or none.
    const LeftFailure* LeftFailureAt(std::int64_t sector) const;
    // The first sector of [from, end) that starts one, or `end`.
    std::int64_t NextLeftFailure(std::int64_t from, std::int64_t end) const;
    // Whether [first, end) meets one no new work has started on since.
    bool LeftRefused(std::int64_t first, std::int64_t end) const;
    // [first, end) read: its failing sector lies elsewhere.
    void ForgetLeftFailuresIn(std::int64_t first, std::int64_t end);
    // A strict request that meets one that failed slowly, once new work
    // started: what lies outside it is read in one read per run, its
    // sectors one at a time; 0 at the first that fails.
    int ReadStrictAroundLeft(unsigned char* target, std::int64_t first, std::int64_t end);
    // This opening's number for the disk's reader (DiskReader::Wait::owner):
    // a read of it a stop left is answered to it, whoever waits for it.
    const std::uint64_t m_readerKey;
    // Counts the answers of this opening's reads a stop left that another
    // opening of the disk waited for.
    void TakeKeptReads();
    std::int64_t m_firstRead = -1;    // a sector of the first read that read
    std::int64_t m_latestRead = -1;   // a sector of the latest read that read
    std::vector<unsigned char> m_checkBuffer;  // for StillAnswers
    struct Identity {
        DiskSize size;
        std::optional<platform::BlockDeviceDescriptor> described;
    };
    std::optional<Identity> m_identity;  // set at the first open
    DiskSamples m_samples;  // of every sector that read, for Recognise
    // Opened at the path while none of the kept sectors read: whether it is
    // the disk is not known, so nothing is read from it until a reopen knows.
    bool m_unrecognised = false;
    Pauses m_askAgainPauses;
    // The disk answered again during the request under way.
    bool m_cameBack = false;
    // A stop ended the pauses of a disk that did not answer: it is read no
    // more while a stop holds (each read would fail, as slowly as a dying
    // drive fails it); the first read with no stop asks it again.
    bool m_undecidedAtStop = false;
    // The map as the current run of failing reads started.
    struct MapBeforeFailures {
        std::vector<BadSectorRange> bad, stepped, retried;
        std::map<std::int64_t, std::int64_t> fronts;
        std::int64_t retryBudget = kFirstRetryBudget;
        bool marginal = false;
    };
    std::optional<MapBeforeFailures> m_beforeFailures;
    // Whether a stop was asked for: the piece reader reads no more.
    bool Stopped() { return m_map.Stopped(); }
    // Whether a stop of the request's reader came while the disk is asked
    // whether it answers (now, or since the question began): a read the
    // question left unasked for it heard nothing, so the question decides
    // nothing, whatever the stop answers by the end (a stop that comes and
    // goes). The request's own thread only.
    bool StopCame();
    bool m_stopMet = false;
    // The map's question whether the disk still answers.
    bool ConfirmAnswering();
    // What the reads met: bad and stepped-over sectors, whether the disk
    // stopped answering, the stops its reads give up for.
    DamageMap m_map = DamageMap::OfDisk([this] { return ConfirmAnswering(); });
};
