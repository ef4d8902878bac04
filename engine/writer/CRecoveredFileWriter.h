// Writes found files to real files: finds where a file's clusters lie, writes
// its content (plain runs with holes; data inside the record, compressed and
// encrypted files through the content reader of the file's file system), then
// its attributes and times. One writer serves one task on one thread; the
// checks of the bytes it wrote run on the check pool's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/ContentCheck.h"
#include "engine/writer/FileClusterLocator.h"
#include "engine/writer/OutputFile.h"
#include "engine/writer/RecoverResult.h"
#include "engine/writer/WrittenBytes.h"
#include "storage/AlignedBuffer.h"
#include "storage/IStorageDevice.h"

class CFileNode;
class CheckPool;
struct ClusterDoubt;
class IDataRunList;
class IFileProperties;
class IFileContentReader;
class IFileRecoverCallback;
class IStorageDevice;

namespace writer {
class NamesWrittenOnce;
}

class CRecoveredFileWriter {
public:
    // Plain runs are copied through one page-aligned buffer of this size per
    // writer: reads and writes this large cost little more per byte than the
    // copy itself, where smaller ones pay the call and the file system's
    // per-write work many times over. Blocks of 4 MiB copied a contiguous
    // file markedly slower than these, most likely because a block this size
    // is still in the processor's cache when it is written after its read.
    static constexpr std::size_t kCopyBufferBytes = 1u << 20;
    static constexpr std::size_t kFallbackCopyBytes = 256u << 10;
    // Buffer for data inside a record.
    static constexpr std::size_t kResidentBufferBytes = 4096;

    // The callback may be null; the locator defaults to DefaultFileClusterLocator.
    CRecoveredFileWriter(IFileRecoverCallback* callback, IStorageDevice* device,
                         writer::IFileClusterLocator* locator = nullptr);
    // Stops the checks still running and waits for them; reports nothing
    // more (Finish reports).
    ~CRecoveredFileWriter();
    CRecoveredFileWriter(const CRecoveredFileWriter&) = delete;
    CRecoveredFileWriter& operator=(const CRecoveredFileWriter&) = delete;

    // Writes a file node to a path the user chose and confirmed: whatever is
    // there is replaced. A RecoverResult.
    int RecoverFile(CFileNode* node, const std::string& path);
    // Writes a file node into `file`, just created for it at `path`. A
    // RecoverResult; a failed file keeps what was written before the failure,
    // and one that failed before its first byte is removed. A file cut short
    // by a cancel is removed, and so is one of which nothing read before the
    // disk stopped answering (kRecoverDiskSilent, also for every file asked
    // for after that); a file some of which read before that is written
    // whole, the rest as zeros, and its damage says how many.
    int RecoverFileInto(CFileNode* node, writer::OutputFile& file, const std::string& path);

    // The next file RecoverFileInto writes takes at most `bytes` bytes (see
    // BytesWithinSource); the bytes past them are missing from it, and no
    // other name is linked to it. Once written, files take their size again.
    void SetByteLimit(std::int64_t bytes) { byteLimit_ = bytes; }

    // Names of one file written once: RecoverFileInto makes a later name of
    // the bytes of a file written before a hard link to it (a copy where
    // the target takes none). Null (the default): every name is written.
    void SetNamesWrittenOnce(writer::NamesWrittenOnce* names) { names_ = names; }

    // True when the last file was encrypted and is kept as its raw backup
    // stream instead of in plain form.
    bool LastFileKeptEncrypted() const { return keptEncrypted_; }

    // What the last file lacks. Sectors that did not read are written as
    // zeros; bytes whose runs lie past the device's readable end, or that no
    // run covers, are missing (a hole when later data follows, else the file
    // ends early). A file with either, with a damaged compression unit,
    // whose own records mark it damaged, or whose clusters are in doubt
    // (ClusterDoubt: written as they read), is not recovered whole.
    struct FileDamage {
        std::int64_t unreadableSectors = 0;
        // Sectors never tried: the disk had stopped answering (zeros too).
        std::int64_t notReadSectors = 0;
        std::int64_t missingBytes = 0;
        std::int64_t damagedUnits = 0;
        std::int64_t heldClusters = 0;    // now hold other files' data
        std::int64_t sharedClusters = 0;  // another file claims them too
        bool uncheckedClusters = false;   // not checked against the allocation map
        bool firstHeld = false;           // its first cluster now holds another file's data
        bool recordsDamaged = false;
        // Its place is guessed and its bytes do not check as their format
        // (`content` says which and where), or have no check at all.
        bool contentBroken = false;
        bool notChecked = false;
        ContentCheckResult content;
        // Its records state where it lay, but it was deleted: not checked
        // says so, not that its place is guessed (ClusterDoubt::recordsOnly).
        bool recordsOnly = false;
        // Nothing is missing or in doubt, but its place is guessed and
        // nothing could check its bytes: neither whole nor damaged.
        bool OnlyNotChecked() const {
            return notChecked && unreadableSectors == 0 && notReadSectors == 0 && missingBytes == 0 &&
                   damagedUnits == 0 &&
                   heldClusters == 0 && sharedClusters == 0 && !uncheckedClusters && !firstHeld &&
                   !recordsDamaged && !contentBroken;
        }
        bool Whole() const {
            return unreadableSectors == 0 && notReadSectors == 0 && missingBytes == 0 && damagedUnits == 0 &&
                   heldClusters == 0 && sharedClusters == 0 && !uncheckedClusters && !firstHeld && !recordsDamaged &&
                   !contentBroken && !notChecked;
        }
    };
    const FileDamage& LastFileDamage() const { return damage_; }
    // The check of the written bytes of a file whose place is guessed
    // (RecoveryContentCheck unless set). It runs on the check pool's
    // threads, never on the writer's; a cancel of the callback (or a stop of
    // the writer) ends it at its next read, and its file is then not checked.
    void SetContentCheck(ContentCheckFn check) { contentCheck_ = std::move(check); }
    // The pool the checks run on (CheckPool::Shared() unless set).
    void SetCheckPool(CheckPool* pool) { pool_ = pool; }
    // The bytes of a guessed file are kept in memory as they are written,
    // and its check reads them there: each file's bytes are read once, from
    // the disk. The files whose checks wait or run hold at most this many
    // bytes together (kHeldBytesPerThread for each thread of the pool, and
    // at least kLeastHeldBytes, unless set); a file that finds no room is
    // read back from the target for its check.
    static constexpr std::int64_t kHeldBytesPerThread = std::int64_t{4} << 20;
    static constexpr std::int64_t kLeastHeldBytes = std::int64_t{16} << 20;
    void SetHeldBytes(std::int64_t bytes) { heldBudget_ = std::make_shared<writer::HeldBudget>(bytes); }

    // Off (the default): RecoverFileInto reports a file (the callback's end
    // of the file, LastFileDamage, the hook below) before it returns, its
    // check waited for. On: RecoverFileInto returns once the file is written
    // and its check handed to the pool, so the next file is written while it
    // is checked; the files are reported in the order they were written, as
    // their checks answer (at a later RecoverFileInto, at the latest at
    // Finish). Files written whole and not guessed are reported at once,
    // after those before them.
    void SetReportsAhead(bool ahead) { ahead_ = ahead; }
    // Called on the writer's thread with each written file's damage, as it
    // is reported, in the order the files were written.
    void SetOnReported(std::function<void(const FileDamage&)> hook) { onReported_ = std::move(hook); }
    // Waits for every check handed in and reports their files, in order.
    void Finish();

    // --- Data paths, with the geometry of the current file ---
    void SetGeometry(std::int64_t clusterBase, std::int32_t sectorsPerCluster);
    // Copies the runs, holes as zeros, until n bytes are written; bytes from
    // `valid` on are written as zeros. A RecoverResult.
    int WriteRuns(writer::OutputFile& file, const IDataRunList& runs, std::int64_t n,
                  std::int64_t valid = INT64_MAX);

private:
    class ContentTarget;

    // A written file whose report waits for those before it or its check.
    struct Pending {
        std::string path;
        FileDamage damage;
        int bytesPastSize = 0;
        std::string rawPath;  // set: kept as its encrypted raw form there
        // The check of its bytes; invalid when none runs.
        std::shared_future<ContentCheckResult> content;
        // The file's node, told what the check of its bytes said.
        CFileNode* node = nullptr;
    };
    // Hands the file just written to the reports: reported now when not
    // ahead, else once it is at the head and its check answered.
    void Queue(Pending pending);
    // Reports the files at the head whose checks answered; with `all`,
    // waits for each. Ahead, the head is waited for too while more checks
    // are in flight than the pool should hold.
    void ReportDone(bool all);
    void Report(Pending& pending);
    // Sets the damage's content marks from what the check said.
    static void SetContent(FileDamage& damage, const ContentCheckResult& content);

    // Sets the content marks of a file whose place is guessed from what the
    // scan's check said, or hands the check of the bytes written at `path`
    // (size of them) to the pool.
    // `written`: the bytes in the file (fewer when its last bytes were missing).
    void WeighWrittenBytes(const ClusterDoubt& doubt, const std::string& path, std::int64_t size,
                           std::int64_t written);
    CheckPool& Pool() const;
    // Takes room for the bytes of the file `properties` describes when the
    // writer will check them (see SetHeldBytes).
    void KeepForItsCheck(const IFileProperties& properties);

    // Reads clusters into buffer; a failed or impossible read leaves zeros.
    void ReadClusters(std::uint8_t* buffer, std::int64_t cluster, std::int64_t clusters);
    // Reads sectors into buffer: sectors that do not read are zeros and
    // counted, and so are sectors past the device's readable end. The number
    // of sectors from the first that lie on the device.
    std::int64_t ReadSectors(std::uint8_t* buffer, std::int64_t sector, std::int64_t count);
    // Writes `bytes` of buffer, of which those from `onDevice` on are not on
    // the device: they are held back as a hole that later data fills in.
    bool WriteRead(writer::OutputFile& file, const std::uint8_t* buffer, std::int64_t bytes, std::int64_t onDevice);
    // A callback answer; false when the user cancelled.
    bool BytesDone(std::int64_t n);
    bool NotCancelled();
    // `limit`: the bytes it takes at most (-1: its size).
    int WriteFile(CFileNode* node, writer::OutputFile& file, const std::string& path, std::int64_t limit);
    // The damage a file's own records give it (damaged bit, cluster doubt).
    static FileDamage RecordDamage(const IFileProperties& properties);
    // The name `path`, now a link to a file of the same bytes that read with
    // `read` and check as `content` says (invalid: as `read` says): queued
    // for its report as written. A RecoverResult.
    int LinkedName(CFileNode* node, const FileDamage& read, const std::shared_future<ContentCheckResult>& content,
                   const std::string& path);
    // Tells the callback the file at `path` is done: its damage, when it is
    // not whole, and the bytes written past its size (whole clusters).
    void ReportFileEnd(const std::string& path, const FileDamage& damage, int bytesPastSize);
    int WriteContent(CFileNode* node, const IFileContentReader* reader, writer::OutputFile& file,
                     std::int64_t fileSize, std::int64_t& writeSize, bool& gatheredEfs);
    // Replaces the gathered encrypted form at `path` by its raw backup file,
    // left open in `raw`.
    int KeepEfsRaw(const IFileContentReader& reader, writer::OutputFile& gathered, const std::string& path,
                   std::int64_t fileSize, writer::OutputFile& raw);

    IFileRecoverCallback* callback_;
    IStorageDevice* device_;
    writer::IFileClusterLocator* locator_;
    writer::NamesWrittenOnce* names_ = nullptr;
    std::int64_t clusterBase_ = 0;
    std::int32_t sectorsPerCluster_ = 1;
    std::uint32_t sectorSize_ = 512;
    std::vector<std::uint8_t> buffer_;
    AlignedBuffer copyBuffer_;  // for plain runs; buffer_ when it cannot be had
    bool keptEncrypted_ = false;
    std::string rawPath_;
    FileDamage damage_;
    ContentCheckFn contentCheck_ = RecoveryContentCheck();
    CheckPool* pool_ = nullptr;
    bool ahead_ = false;
    std::int64_t byteLimit_ = -1;  // -1: the file's size
    std::function<void(const FileDamage&)> onReported_;
    // The check of the file being written, once handed to the pool.
    std::shared_future<ContentCheckResult> content_;
    // The bytes of the file being written, when kept for its check, and
    // whether WriteRuns filled them (they are then the file's bytes).
    std::shared_ptr<writer::HeldBytes> held_;
    bool heldFilled_ = false;
    std::shared_ptr<writer::HeldBudget> heldBudget_;  // made at the first file kept
    std::deque<Pending> pending_;
    // Set by the destructor: the checks still running end at their next read.
    std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
    SectorSpans unread_;  // of the last read
    std::int64_t readableEnd_ = 0;  // the device's readable sectors, for the current file
    std::int64_t heldHole_ = 0;     // missing bytes not yet skipped in the output
    bool asked_ = false;             // the device was asked whether it answers
    std::int64_t askedSectors_ = 0;  // of the current file, asked of the device
    std::int64_t readSectors_ = 0;   // of those, the sectors that read
    // The disk's count of sectors whose own read failed, as last looked at:
    // what a request adds to it was tried.
    std::int64_t knownBad_ = 0;
};
