#include "engine/writer/CRecoveredFileWriter.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/content/IFileContentReader.h"
#include "engine/content/RecordContentReaders.h"
#include "engine/writer/DiskNames.h"
#include "engine/writer/IFileRecoverCallback.h"
#include "engine/writer/NamesWrittenOnce.h"
#include "engine/writer/TargetFiles.h"
#include "engine/writer/WrittenBytes.h"
#include "platform/os/Log.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "storage/IStorageDevice.h"

#include "engine/content/CheckPool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// How many checks the reports may run ahead of per thread of the pool:
// enough to keep every thread busy while the writer writes, few enough
// that the descriptors they hold stay few.
constexpr std::size_t kAheadPerThread = 4;

// The folder and last component of a path.
void SplitPath(const std::string& path, std::string& folder, std::string& component) {
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    component = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CRecoveredFileWriter::CRecoveredFileWriter(IFileRecoverCallback* callback, IStorageDevice* device,
                                           writer::IFileClusterLocator* locator)
    : callback_(callback), device_(device), locator_(locator ? locator : &writer::DefaultFileClusterLocator()) {
    if (device_ && device_->GetSectorSize() != 0) sectorSize_ = device_->GetSectorSize();
}

CRecoveredFileWriter::~CRecoveredFileWriter() {
    abandoned_->store(true);
    for (Pending& p : pending_)
        if (p.content.valid()) p.content.wait();
    if (content_.valid()) content_.wait();
}

void CRecoveredFileWriter::SetGeometry(std::int64_t clusterBase, std::int32_t sectorsPerCluster) {
    clusterBase_ = clusterBase;
    sectorsPerCluster_ = sectorsPerCluster;
}

bool CRecoveredFileWriter::NotCancelled() {
    return !callback_ || callback_->CheckCancel() != kCallbackCancelled;
}

bool CRecoveredFileWriter::BytesDone(std::int64_t n) {
    return !callback_ || callback_->OnBytesDone(n) != kCallbackCancelled;
}

int CRecoveredFileWriter::RecoverFile(CFileNode* node, const std::string& path) {
    int error = 0;
    writer::OutputFile file = writer::OutputFile::CreateOrReplace(path, &error);
    if (!file.IsOpen()) {
        WriteLog("Recover: cannot open %s (errno %d)\r\n", path.c_str(), error);
        return kRecoverFailed;
    }
    return RecoverFileInto(node, file, path);
}

int CRecoveredFileWriter::RecoverFileInto(CFileNode* node, writer::OutputFile& file, const std::string& path) {
    const std::int64_t limit = std::exchange(byteLimit_, -1);
    const IFileProperties* listed = node ? node->GetProperties() : nullptr;
    const bool cut = listed && limit >= 0 && limit < listed->GetFileSize();
    std::optional<writer::PlainDataKey> key;
    // A file cut short holds fewer bytes than another name of it states.
    if (names_ && !cut) key = writer::PlainDataKeyOf(node, device_, *locator_);
    if (key) {
        if (const writer::NamesWrittenOnce::Written* earlier = names_->Find(*key)) {
            if (writer::ReplaceByLink(earlier->path, file, path)) {
                names_->CountLinked();
                const int linked = LinkedName(node, earlier->read, earlier->content, path);
                ReportDone(!ahead_);
                return linked;
            }
            names_->CountCopied();
        }
    }
    const int result = WriteFile(node, file, path, cut ? limit : -1);
    if (key && result == kRecoverDone && !keptEncrypted_) names_->Note(std::move(*key), path, damage_, content_);
    // A check handed in for a file that failed after it is not reported:
    // its end is waited for here, as no report will.
    if (result != kRecoverDone && content_.valid()) content_.wait();
    content_ = {};
    ReportDone(!ahead_);
    // A file cut short would read as a whole one, an empty one as a file
    // that is empty.
    if (result == kRecoverCancelled || result == kRecoverDiskSilent)
        file.RemoveCutShort(path);
    else if (result != kRecoverDone)
        file.RemoveIfStillEmpty(path);
    return result;
}

namespace {
// How often a file is written afresh after outages the disk came back from.
constexpr int kOutageRewrites = 2;
}  // namespace

int CRecoveredFileWriter::WriteFile(CFileNode* node, writer::OutputFile& file, const std::string& path,
                                    std::int64_t limit) {
    keptEncrypted_ = false;
    rawPath_.clear();
    damage_ = FileDamage{};
    content_ = {};
    held_.reset();
    heldFilled_ = false;
    heldHole_ = 0;
    askedSectors_ = readSectors_ = 0;
    IFileProperties* properties = node ? node->GetProperties() : nullptr;
    if (!properties || properties->IsFolder() || !device_ || !file.IsOpen()) return kRecoverFailed;
    knownBad_ = device_->GetDamageMap()->GetReadDamage().unreadableSectors;
    // A cancel reaches this writer's reads at once, however long a dying
    // disk takes over them (its pauses too); the stop is this thread's
    // reader's, so other readers of the disk go on.
    std::function<bool()> cancelled;
    if (callback_) cancelled = [callback = callback_] { return callback->CancelRequested(); };
    const DamageStopScope cancelStop(device_, std::move(cancelled));
    // A cancel that ended a wait on a silent disk is a cancel: the disk
    // was not heard to stop answering.
    const auto silentOrCancelled = [this] {
        return callback_ && callback_->CancelRequested() ? kRecoverCancelled : kRecoverDiskSilent;
    };
    // The first file asks the disk afresh: one that came back is read again.
    if (!(asked_ ? !device_->GetDamageMap()->StoppedAnswering() : device_->GetDamageMap()->ConfirmAnswering()))
        return silentOrCancelled();
    asked_ = true;
    damage_ = RecordDamage(*properties);
    readableEnd_ = device_->GetReadableSectorCount();

    writer::ClusterGeometry geometry;
    if (!locator_->Locate(node, geometry) || geometry.sectorsPerCluster <= 0) return kRecoverFailed;
    SetGeometry(geometry.clusterBase, geometry.sectorsPerCluster);
    KeepForItsCheck(*properties);

    const char* name = properties->GetName();
    if (callback_ && callback_->SetCurrentFile(name ? name : "") == kCallbackCancelled) return kRecoverCancelled;

    // Compressed and encrypted files are written as their file system says.
    const std::shared_ptr<const IFileContentReader> reader = ContentReaderOf(node);
    const std::uint16_t attributes = properties->GetAttributes();
    const std::uint64_t clusterBytes = static_cast<std::uint64_t>(sectorSize_) * sectorsPerCluster_;
    if ((attributes & kAttrCompressed) && !(reader && reader->CanWriteCompressed(clusterBytes))) return kRecoverFailed;
    const std::int64_t listedSize = properties->GetFileSize();
    if (listedSize < 0) return kRecoverFailed;
    const std::int64_t fileSize = limit >= 0 ? std::min(listedSize, limit) : listedSize;

    std::int64_t writeSize = fileSize;
    bool gatheredEfs = false;
    std::int64_t outages = device_->GetDamageMap()->GetReadDamage().outagesOutlasted;
    int result = WriteContent(node, reader.get(), file, fileSize, writeSize, gatheredEfs);
    for (int again = 0;; ++again) {
        // Sectors of the file that did not read are asked about: so few
        // failing reads (a short file whose disk fell silent a few sectors
        // in) may not have told the disk yet that it stopped answering. One
        // that answers again (after the pauses, or the user's try again)
        // counts an outage, and the file is written afresh below. Zeros for
        // a file of which nothing read are no recovered file when it
        // stopped answering; what read of one is kept.
        if (askedSectors_ > 0 && readSectors_ < askedSectors_) {
            DamageMap* map = device_->GetDamageMap();
            const bool answers = !map->StoppedAnswering() && map->ConfirmAnswering();
            if (!answers && readSectors_ == 0) return silentOrCancelled();
        }
        // Sectors that failed while the disk was silent for a while (it
        // answered again since) are no damage: the file is written afresh.
        if (again == kOutageRewrites || result != kRecoverDone || readSectors_ == askedSectors_) break;
        const std::int64_t now = device_->GetDamageMap()->GetReadDamage().outagesOutlasted;
        if (now == outages) break;
        outages = now;
        int error = 0;
        file = writer::OutputFile::CreateOrReplace(path, &error);
        if (!file.IsOpen()) return kRecoverFailed;
        damage_ = RecordDamage(*properties);
        heldHole_ = 0;
        askedSectors_ = readSectors_ = 0;
        writeSize = fileSize;
        gatheredEfs = false;
        result = WriteContent(node, reader.get(), file, fileSize, writeSize, gatheredEfs);
    }
    if (result == kRecoverDone && !file.Finish()) result = kRecoverFailed;
    const ClusterDoubt& doubt = properties->GetClusterDoubt();
    if (result == kRecoverDone && doubt.guessed && !gatheredEfs)
        WeighWrittenBytes(doubt, path, fileSize, file.Position());
    // The held copy is the check's now (or no check wanted it).
    held_.reset();
    if (result != kRecoverDone) {
        if (result == kRecoverFailed)
            WriteLog("Recover: %s not written completely (errno %d)\r\n", path.c_str(), file.LastError());
        return result;
    }

    writer::OutputFile raw;
    writer::OutputFile* finished = &file;
    if (gatheredEfs) {
        result = KeepEfsRaw(*reader, file, path, fileSize, raw);
        if (result != kRecoverDone) return result;
        finished = &raw;
    }

    // Hidden has no counterpart; read-only is the one bit applied here.
    finished->ApplyAttributes(static_cast<std::uint16_t>(attributes & ~kAttrHidden));
    const int mask = properties->GetValidFieldMask();
    finished->ApplyTimes((mask & kValidLastWriteTime) != 0, properties->GetTime2(),
                         (mask & kValidLastAccessTime) != 0, properties->GetTime3());
    if (!finished->Close()) return kRecoverFailed;

    // What the limit left out is missing from it.
    damage_.missingBytes += listedSize - fileSize;
    // The file is written: a cancel answered now is for the files after it.
    Queue(Pending{path, damage_, static_cast<int>(writeSize - fileSize), keptEncrypted_ ? rawPath_ : std::string(),
                  content_, node});
    return kRecoverDone;
}

void CRecoveredFileWriter::Queue(Pending pending) { pending_.push_back(std::move(pending)); }

void CRecoveredFileWriter::ReportDone(bool all) {
    const std::size_t pool = Pool().Threads();
    while (!pending_.empty()) {
        Pending& head = pending_.front();
        const bool answered =
            !head.content.valid() || head.content.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (!answered && !all && pending_.size() <= pool * kAheadPerThread) return;
        Pending done = std::move(head);
        pending_.pop_front();
        Report(done);
    }
}

void CRecoveredFileWriter::Finish() { ReportDone(true); }

void CRecoveredFileWriter::SetContent(FileDamage& damage, const ContentCheckResult& content) {
    damage.content = content;
    damage.contentBroken = content.verdict == ContentVerdict::kBroken;
    damage.notChecked =
        content.verdict == ContentVerdict::kNotChecked || content.verdict == ContentVerdict::kStructureOnly;
}

void CRecoveredFileWriter::Report(Pending& p) {
    if (p.content.valid()) {
        ContentCheckResult content;
        try {
            content = p.content.get();
        } catch (const std::exception& e) {
            // A check that could not finish said nothing of the bytes.
            WriteLog("Recover: the check of %s ended early: %s\r\n", p.path.c_str(), e.what());
        }
        SetContent(p.damage, content);
    }
    damage_ = p.damage;
    const FileDamage& damage = p.damage;
    if (!damage.Whole()) {
        WriteLog("Recover: %s is not whole: %lld unreadable sectors written as zeros, %lld not read (the disk "
                 "stopped answering), %lld bytes missing, "
                 "%lld clusters holding other files' data, %lld clusters another file claims too%s%s%s%s%s\r\n",
                 p.path.c_str(), static_cast<long long>(damage.unreadableSectors),
                 static_cast<long long>(damage.notReadSectors),
                 static_cast<long long>(damage.missingBytes), static_cast<long long>(damage.heldClusters),
                 static_cast<long long>(damage.sharedClusters),
                 damage.uncheckedClusters ? ", not checked against the allocation map" : "",
                 damage.recordsDamaged ? ", records damaged" : "",
                 damage.firstHeld ? ", its first cluster now holds another file's data" : "",
                 damage.contentBroken ? (", " + ContentBrokenText(damage.content)).c_str() : "",
                 damage.notChecked ? (", not checked: " + ContentNotCheckedText(damage.content, damage.recordsOnly)).c_str() : "");
    }
    if (callback_) {
        // Bytes that all read as they lie say what the file is, for its mark too.
        if (p.content.valid() && p.node && damage.unreadableSectors == 0 && damage.notReadSectors == 0 &&
            damage.missingBytes == 0 && damage.damagedUnits == 0)
            callback_->OnFileContentChecked(p.node, damage.content);
        if (!p.rawPath.empty()) callback_->OnEncryptedFileKept(p.rawPath.c_str());
        ReportFileEnd(p.path, damage, p.bytesPastSize);
    }
    if (onReported_) onReported_(damage);
}

void CRecoveredFileWriter::ReportFileEnd(const std::string& path, const FileDamage& damage, int bytesPastSize) {
    if (damage.OnlyNotChecked()) {
        callback_->OnFileNotChecked(path.c_str());
    } else if (!damage.Whole()) {
        if (damage.contentBroken) callback_->OnFileContentBroken(path.c_str(), damage.content);
        if (damage.notReadSectors > 0) callback_->OnFileSectorsNotRead(path.c_str(), damage.notReadSectors);
        callback_->OnFileDamaged(path.c_str(), damage.unreadableSectors,
                                 damage.missingBytes, damage.recordsDamaged || damage.damagedUnits > 0);
    }
    callback_->OnFileClosed(bytesPastSize);
    callback_->OnFilesDone(1);
}

CRecoveredFileWriter::FileDamage CRecoveredFileWriter::RecordDamage(const IFileProperties& properties) {
    FileDamage damage;
    // The damaged bit says the records are incomplete unless only the
    // clusters' doubt set it.
    const ClusterDoubt& doubt = properties.GetClusterDoubt();
    damage.recordsDamaged = (properties.GetState() & kStateDamaged) != 0 && !doubt.setDamaged;
    damage.heldClusters = std::max<std::int64_t>(doubt.held, 0);
    damage.sharedClusters = std::max<std::int64_t>(doubt.shared, 0);
    damage.uncheckedClusters = doubt.unchecked;
    damage.firstHeld = doubt.firstHeld;
    damage.recordsOnly = doubt.guessed && doubt.recordsOnly;
    // What the file's header states past its listed size is not written.
    damage.missingBytes = std::max<std::int64_t>(properties.GetBytesCutOff(), 0);
    return damage;
}

int CRecoveredFileWriter::LinkedName(CFileNode* node, const FileDamage& read,
                                     const std::shared_future<ContentCheckResult>& content, const std::string& path) {
    keptEncrypted_ = false;
    rawPath_.clear();
    const IFileProperties& properties = *node->GetProperties();
    // The bytes are those the earlier name read; the doubt is this name's own.
    damage_ = RecordDamage(properties);
    damage_.unreadableSectors = read.unreadableSectors;
    damage_.missingBytes = read.missingBytes;
    damage_.damagedUnits = read.damagedUnits;
    damage_.notReadSectors = read.notReadSectors;
    // The same bytes: what they checked as holds for this name too (the
    // earlier name's check, when it was still running as it was noted).
    damage_.content = read.content;
    damage_.contentBroken = read.contentBroken;
    damage_.notChecked = read.notChecked;
    if (callback_) {
        const char* name = properties.GetName();
        callback_->SetCurrentFile(name ? name : "");
        callback_->OnBytesDone(properties.GetFileSize());
    }
    Queue(Pending{path, damage_, 0, {}, content});
    return kRecoverDone;
}

CheckPool& CRecoveredFileWriter::Pool() const { return pool_ ? *pool_ : CheckPool::Shared(); }

void CRecoveredFileWriter::KeepForItsCheck(const IFileProperties& properties) {
    // Only a file whose bytes the writer checks, copied as plain runs.
    const ClusterDoubt& doubt = properties.GetClusterDoubt();
    const std::int64_t size = properties.GetFileSize();
    if (!doubt.guessed || doubt.contentRan || !contentCheck_ ||
        (properties.GetAttributes() & (kAttrCompressed | kAttrEncrypted)) != 0 || size <= 0 ||
        size > INT64_MAX - sectorSize_)
        return;
    if (!heldBudget_)
        heldBudget_ = std::make_shared<writer::HeldBudget>(
            std::max<std::int64_t>(kLeastHeldBytes, kHeldBytesPerThread * Pool().Threads()));
    // Whole sectors: the last read fills its sector.
    held_ = writer::HeldBytes::Take(heldBudget_, (size + sectorSize_ - 1) / sectorSize_ * sectorSize_);
}

void CRecoveredFileWriter::WeighWrittenBytes(const ClusterDoubt& doubt, const std::string& path, std::int64_t size,
                                             std::int64_t written) {
    // The records only suggest where the file lies: the bytes written decide.
    // A check the scan ran on the same bytes is not run again.
    SetContent(damage_, doubt.content);
    if (doubt.contentRan || !contentCheck_) return;
    // A cancel of the recovery, or the writer let go, ends the check.
    std::function<bool()> stopped = [abandoned = abandoned_, callback = callback_] {
        return abandoned->load() || (callback && callback->CancelRequested());
    };
    std::shared_ptr<writer::WrittenBytes> bytes;
    if (held_ && heldFilled_) {
        bytes = std::make_shared<writer::WrittenBytes>(std::move(held_), size, written, std::move(stopped));
    } else {
        const int fd = writer::OpenWritten(path.c_str());
        if (fd < 0) {
            WriteLog("Recover: %s cannot be read back to check it (errno %d)\r\n", path.c_str(), errno);
            SetContent(damage_, {});
            return;
        }
        bytes = std::make_shared<writer::WrittenBytes>(fd, size, std::move(stopped));
    }
    content_ = Pool().Run([check = contentCheck_, bytes] {
                       ContentCheckResult result = check(*bytes, nullptr);
                       // What a read that failed, or a stop, cut short tells nothing.
                       return bytes->Failed() ? ContentCheckResult{} : result;
                   }).share();
}

int CRecoveredFileWriter::KeepEfsRaw(const IFileContentReader& reader, writer::OutputFile& gathered,
                                     const std::string& path, std::int64_t fileSize, writer::OutputFile& raw) {
    // This system cannot import the raw form, so the raw backup stream is the
    // recovered output: it can be imported where the key is held.
    std::string folder, component;
    SplitPath(path, folder, component);
    const std::string rawComponent = writer::SafeComponent(component + ".EFS");
    std::string rawPath;
    if (!writer::CreateTargetFile(folder, folder, rawComponent, rawPath, raw)) {
        // The gathered form stays at the path: nothing is lost.
        WriteLog("Recover: no raw file for encrypted %s\r\n", path.c_str());
        return kRecoverFailed;
    }
    const int outcome = reader.KeepEncryptedRaw(gathered, fileSize, raw, rawPath, [this] { return NotCancelled(); });
    if (outcome == kRecoverFailed) {
        WriteLog("Recover: raw file of encrypted %s not written\r\n", path.c_str());
        return kRecoverFailed;
    }
    // Done or cancelled: the gathered form goes either way.
    gathered.Close();
    ::unlink(path.c_str());
    if (outcome == kRecoverCancelled) return kRecoverCancelled;
    keptEncrypted_ = true;
    rawPath_ = rawPath;
    return kRecoverDone;
}
