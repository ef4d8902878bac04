// What the failing-drive benchmarks share: a disk held in memory, served
// through the program's own disk device by a block device whose reads of
// chosen sectors fail with EIO, as a failing drive's do; one round of a scan
// over it followed by the recovery of every file found; and the sector by
// sector comparison of a recovered file with what was written.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/search/ScanContext.h"
#include "engine/writer/CRecoveredFileWriter.h"
#include "storage/CDiskDevice.h"
#include "storage/IDiskProvider.h"
#include "tools/qvscan/DeepScanSinks.h"

namespace failingdrive {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = 512;

// The disk's bytes, the sectors whose reads fail, and how many reads failed.
// A marginal sector fails every read of several sectors and every other
// read of itself alone, the first one failing.
struct Medium {
    Bytes bytes;
    std::set<std::int64_t> bad;
    std::set<std::int64_t> marginal;
    std::map<std::int64_t, int> aloneReads;
    std::int64_t failedReads = 0;
    // The first failing read that starts on a failing sector kills the
    // drive: every read after it fails (it stops answering there, after
    // everything before it read).
    bool dies = false;
    bool dead = false;
    // Called at the failing read of number `stopAt` (from 1), as a user's
    // Ctrl-C during a read a dying drive takes seconds over.
    std::int64_t stopAt = 0;
    std::function<void()> onStop;
    std::int64_t failedAtStop = -1;
    // How long each failing read takes, as a dying drive's retries do.
    std::chrono::milliseconds failDelay{0};
    // A read that starts before the first failing sector it touches answers
    // short, with the bytes up to it, as the kernel answers a read with a
    // medium error in its middle.
    bool shortReads = false;
    // Once a read that read reaches this byte, onStop is called (a Ctrl-C
    // when the reading got that far); -1: never.
    std::int64_t stopAtByte = -1;
    // Marginal sectors fail each read touching one with probability 1/2,
    // drawn from this seed, instead of failing and reading in turn; 0: not.
    unsigned marginalSeed = 0;
    std::uint64_t marginalDraws = 0;
    // The marginal sectors some read delivered, and the sector the reading
    // had reached (past the last sector read) when onStop was called.
    std::set<std::int64_t> marginalEverRead;
    std::int64_t readEndAtStop = -1;
    std::int64_t readEnd = 0;
    // The drive falls silent at its read of this number (counted from 0
    // over every handle; -1: never): every read fails, on every handle,
    // until it has been opened `outageOpens` times since (the program opens
    // it again after each pause before it asks it again: an outage of that
    // many pauses; -1: for good), or, with `backOnReopen`, on a handle opened
    // after it fell silent (the disk unplugged and back at its path; what
    // was opened before stays dead).
    std::int64_t silentFromRead = -1;
    int outageOpens = -1;
    bool backOnReopen = false;
    std::int64_t reads = 0;
    int opens = 0;
    int opensAtSilence = -1;
    // The failing reads that touched each bad sector, and the bytes the
    // reads that read delivered.
    std::map<std::int64_t, int> failedReadsOf;
    std::int64_t bytesRead = 0;
    // A read of a slow drive may be held while another is made beside it
    // (shared: a medium is made by value).
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    // The drive answers one request at a time, as a USB stick or a card
    // reader over the bulk-only protocol does, and most hard disks while
    // they retry a sector: a failing read that takes `failDelay` holds
    // every other read, on every handle, until it fails.
    bool oneAtATime = false;
    // Reads inside the medium now (under `lock`): a read the program gave up
    // may still be in it when the round ends.
    int inRead = 0;
    // Waits until no read is inside the medium, before it is destroyed.
    void WaitForReads() const {
        for (;;) {
            {
                const std::lock_guard guard(*lock);
                if (inRead == 0) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

// A read fails whole when any sector it covers is bad.
class FailingBlockDevice : public platform::IBlockDevice {
public:
    explicit FailingBlockDevice(Medium& m) : m_(m), opened_(++m.opens) {}
    platform::BlockReadResult ReadAt(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        std::unique_lock guard(*m_.lock);
        // Counted out on every return, the lock held again by then.
        struct Inside {
            Medium& m;
            explicit Inside(Medium& medium) : m(medium) { ++m.inRead; }
            ~Inside() { --m.inRead; }
        } inside(m_);
        platform::BlockReadResult r;
        if (Silent()) {
            ++m_.failedReads;
            r.error = EIO;
            return r;
        }
        const auto first = static_cast<std::int64_t>(offset / kSector);
        const auto end = static_cast<std::int64_t>((offset + bytes + kSector - 1) / kSector);
        const auto bad = m_.bad.lower_bound(first);
        const bool marginal = m_.marginal.lower_bound(first) != m_.marginal.lower_bound(end);
        bool hitsBad = bad != m_.bad.end() && *bad < end;
        std::size_t wanted = bytes;
        if (!m_.dead && hitsBad && m_.shortReads && *bad > first) {
            // Short: the sectors before the first failing one.
            wanted = static_cast<std::size_t>(*bad) * kSector - offset;
            hitsBad = false;
        }
        const bool marginalFails = marginal && (m_.marginalSeed != 0 ? MarginalDraw() : end - first > 1 || m_.aloneReads[first]++ % 2 == 0);
        if (m_.dead || hitsBad || marginalFails) {
            m_.dead = m_.dead || (m_.dies && hitsBad && *bad == first);
            for (auto it = bad; hitsBad && it != m_.bad.end() && *it < end; ++it) ++m_.failedReadsOf[*it];
            if (m_.failDelay.count() > 0) {
                if (!m_.oneAtATime) guard.unlock();
                std::this_thread::sleep_for(m_.failDelay);
                if (!m_.oneAtATime) guard.lock();
            }
            if (++m_.failedReads == m_.stopAt && m_.onStop) Stop();
            r.error = EIO;
            return r;
        }
        if (offset >= m_.bytes.size()) return r;
        r.bytes = std::min<std::size_t>(wanted, m_.bytes.size() - offset);
        std::memcpy(buffer, m_.bytes.data() + offset, r.bytes);
        m_.bytesRead += static_cast<std::int64_t>(r.bytes);
        for (auto it = m_.marginal.lower_bound(first); it != m_.marginal.lower_bound(end); ++it) m_.marginalEverRead.insert(*it);
        m_.readEnd = std::max(m_.readEnd, static_cast<std::int64_t>((offset + r.bytes) / kSector));
        if (m_.stopAtByte >= 0 && static_cast<std::int64_t>(offset + r.bytes) > m_.stopAtByte && m_.onStop &&
            m_.readEndAtStop < 0)
            Stop();
        if (r.bytes < bytes && offset + r.bytes < m_.bytes.size()) {
            // Answered short: the read after it, at the failing sector, fails.
            r.error = EIO;
            if (++m_.failedReads == m_.stopAt && m_.onStop) Stop();
        }
        return r;
    }
    std::optional<platform::DiskGeometry> Geometry() override { return platform::MadeUpGeometry(m_.bytes.size(), 512); }
    std::optional<std::uint64_t> LengthBytes() override { return m_.bytes.size(); }
    std::optional<std::uint64_t> ReadCapacity10(int) override { return std::nullopt; }

private:
    // Whether this read meets the drive's silence (Medium::silentFromRead).
    bool Silent() {
        if (m_.silentFromRead < 0 || m_.reads++ < m_.silentFromRead) return false;
        if (m_.opensAtSilence < 0) m_.opensAtSilence = m_.opens;
        const bool back = (m_.backOnReopen && opened_ > m_.opensAtSilence) ||
                          (m_.outageOpens >= 0 && m_.opens - m_.opensAtSilence >= m_.outageOpens);
        return !back;
    }
    void Stop() {
        m_.failedAtStop = m_.failedReads;
        m_.readEndAtStop = m_.readEnd;
        m_.onStop();
    }
    // A marginal sector's read fails with probability 1/2.
    bool MarginalDraw() {
        std::uint64_t x = (m_.marginalSeed + ++m_.marginalDraws) * 0x9E3779B97F4A7C15ull;
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        return (x & 1) != 0;
    }
    Medium& m_;
    int opened_;  // which open of the drive this handle is, from 1
};

// A real drive's times at 1:100 for the disks made while it lives: the
// read deadline (3 s) and the pauses before a disk that does not answer is
// asked again (1, 2, 4, 8 and 15 s); a sector that takes a real drive
// `seconds` to fail takes the medium a hundredth of that.
class HundredthTimes {
public:
    HundredthTimes(Medium& medium, double seconds) : m_medium(medium) {
        using std::chrono::milliseconds;
        CDiskDevice::SetSlowReadForNewDisks(CDiskDevice::DefaultSlowRead() / 100);
        CDiskDevice::Pauses pauses = CDiskDevice::DefaultAskAgainPauses();
        for (milliseconds& pause : pauses) pause /= 100;
        CDiskDevice::SetAskAgainPausesForNewDisks(pauses);
        medium.failDelay = milliseconds(static_cast<std::int64_t>(seconds * 10.0));
    }
    ~HundredthTimes() {
        m_medium.WaitForReads();
        CDiskDevice::SetSlowReadForNewDisks(CDiskDevice::DefaultSlowRead());
        CDiskDevice::SetAskAgainPausesForNewDisks(CDiskDevice::DefaultAskAgainPauses());
    }
    HundredthTimes(const HundredthTimes&) = delete;
    HundredthTimes& operator=(const HundredthTimes&) = delete;

private:
    const Medium& m_medium;
};

// Disk 0 is the failing medium; there is no other.
class FailingDisks : public IDiskProvider {
public:
    explicit FailingDisks(Medium& m) : m_(m) {}
    std::unique_ptr<platform::IBlockDevice> OpenDisk(int index, int* error) override {
        if (index == 0) return std::make_unique<FailingBlockDevice>(m_);
        if (error) *error = ENOENT;
        return nullptr;
    }
    std::optional<platform::BlockDeviceDescriptor> DescribeDisk(int) override { return std::nullopt; }
    std::optional<std::vector<platform::BlockPartitionSlice>> DiskLayout(int) override { return std::nullopt; }

private:
    Medium& m_;
};

inline void Walk(CFileNode* node, std::vector<CFileNode*>& files) {
    for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (!c->GetProperties()->IsFolder()) files.push_back(c);
        Walk(c, files);
    }
}

inline Bytes ReadBack(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    Bytes got(fs::exists(path, ec) ? fs::file_size(path, ec) : 0);
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        got.resize(std::fread(got.data(), 1, got.size(), f));
        std::fclose(f);
    }
    return got;
}

// The trees a scan hands over: a deep scan's when it finishes them (flag 1),
// a quick scan's when it announces its one tree (flag 0).
class KeptTrees : public qvscan::FinishedTrees {
public:
    explicit KeptTrees(int flag) : flag_(flag) {}
    void AddFileTree(CFileNode* root, int flag) override {
        if (flag == flag_ && root && std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }

private:
    int flag_;
};

// Failing reads of the scan and of the recovery after it.
struct Round {
    std::int64_t scanFailed = 0;
    std::int64_t recoverFailed = 0;
    std::size_t found = 0;  // files in the scan's trees
};

// Scans disk 0 of the medium with the controller (released at the end),
// then writes every file found under `out` and hands its node and bytes to
// `onFile`.
inline Round ScanAndRecover(benchmark::State& state, IRecoveryController* controller, Medium& medium,
                            const ScanContext& context, const std::filesystem::path& out,
                            const std::function<void(CFileNode*, const Bytes&)>& onFile) {
    namespace fs = std::filesystem;
    fs::remove_all(out);
    fs::create_directories(out);
    FailingDisks provider(medium);
    CDiskDevice device(0, &provider);
    medium.failedReads = 0;
    medium.dead = false;
    medium.failedAtStop = -1;
    medium.readEndAtStop = -1;
    medium.readEnd = 0;
    medium.marginalDraws = 0;
    medium.marginalEverRead.clear();
    medium.reads = 0;
    medium.opensAtSilence = -1;
    medium.failedReadsOf.clear();
    medium.bytesRead = 0;
    qvscan::EveryFile filter;
    KeptTrees trees(controller->GetScanType() == kScanQuick ? 0 : 1);
    qvscan::ToolProgress progress;
    controller->SetRecoveryFilter(&filter);
    controller->SetScanContext(context);
    if (controller->DoScan(&device, &progress, &trees, "bench", 1) != 0) state.SkipWithError("the scan failed");
    Round round;
    round.scanFailed = medium.failedReads;
    std::vector<CFileNode*> files;
    for (CFileNode* root : trees.roots) Walk(root, files);
    round.found = files.size();
    CRecoveredFileWriter writer(nullptr, &device);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = (out / std::to_string(i)).string();
        writer.RecoverFile(files[i], path);
        onFile(files[i], ReadBack(path));
    }
    round.recoverFailed = medium.failedReads - round.scanFailed;
    controller->Release();
    fs::remove_all(out);
    return round;
}

// A recovered file against what was written: `want(s)` is the written
// sector s of the file, `isBad(s)` whether it lay on a failing sector.
struct Comparison {
    bool exact = false;    // byte for byte
    bool badOnly = false;  // zeros in its failing sectors, nothing else lost
    std::int64_t readableLost = 0;  // bytes of readable sectors written wrong or not at all
};

inline Comparison Compare(const Bytes& got, std::size_t size, const std::function<const std::uint8_t*(std::size_t)>& want,
                          const std::function<bool(std::size_t)>& isBad) {
    Comparison c;
    c.exact = c.badOnly = got.size() == size;
    for (std::size_t s = 0; s * kSector < size; ++s) {
        const std::size_t n = std::min(kSector, size - s * kSector);
        const bool there = s * kSector + n <= got.size();
        const bool same = there && std::memcmp(got.data() + s * kSector, want(s), n) == 0;
        const bool zeros =
            there && std::all_of(got.begin() + static_cast<std::ptrdiff_t>(s * kSector),
                                 got.begin() + static_cast<std::ptrdiff_t>(s * kSector + n), [](auto b) { return b == 0; });
        if (!same) c.exact = false;
        if (isBad(s) ? !zeros : !same) c.badOnly = false;
        if (!isBad(s) && !same) c.readableLost += static_cast<std::int64_t>(n);
    }
    return c;
}

// The read counters every failing-drive row shows: failing reads of the
// scan and the recovery, per damaged spot, and what they would cost on a
// drive that takes 0.25 s per failing read.
inline void SetReadCounters(benchmark::State& state, const Round& round, double spots) {
    spots = std::max(1.0, spots);
    state.counters["scanFailedReads"] = static_cast<double>(round.scanFailed);
    state.counters["recoverFailedReads"] = static_cast<double>(round.recoverFailed);
    state.counters["failedReads"] = static_cast<double>(round.scanFailed + round.recoverFailed);
    state.counters["scanFailsPerSpot"] = static_cast<double>(round.scanFailed) / spots;
    state.counters["recoverFailsPerSpot"] = static_cast<double>(round.recoverFailed) / spots;
    state.counters["slowDriveSeconds"] = 0.25 * static_cast<double>(round.scanFailed + round.recoverFailed);
}

}  // namespace failingdrive
