// The content half of the writer: which bytes a found file consists of and
// how they are read from the device and written.
#include "engine/writer/CRecoveredFileWriter.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/content/IFileContentReader.h"
#include "engine/content/RecordContentReaders.h"
#include "platform/os/Log.h"
#include "storage/DamageMap.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>

std::int64_t CRecoveredFileWriter::ReadSectors(std::uint8_t* buffer, std::int64_t sector, std::int64_t count) {
    if (count <= 0) return 0;
    // An address that cannot be reached, or sectors past the readable end,
    // are not on the device.
    const std::int64_t onDevice = sector < 0 ? 0 : std::clamp<std::int64_t>(readableEnd_ - sector, 0, count);
    if (onDevice < count)
        std::memset(buffer + static_cast<std::size_t>(onDevice) * sectorSize_, 0,
                    static_cast<std::size_t>(count - onDevice) * sectorSize_);
    if (onDevice <= 0) return onDevice;
    // The device's own piece reader: it steps over damage as the scan does
    // and never tries a sector known to be bad again.
    unread_.clear();
    askedSectors_ += onDevice;
    if (!device_->ReadSectorsMarked(buffer, sector, onDevice, &unread_, StepOverUse::kWanted)) {
        // A request refused whole tried none of its sectors (the disk no
        // longer answers, or went away before it was said to): they were not
        // read, which is no sign that they are bad.
        std::memset(buffer, 0, static_cast<std::size_t>(onDevice) * sectorSize_);
        damage_.notReadSectors += onDevice;
        return onDevice;
    }
    std::int64_t unread = 0;
    for (const SectorSpan& span : unread_) unread += span.end - span.first;
    readSectors_ += onDevice - unread;
    if (unread > 0) {
        // Sectors that did not read only because the disk stopped answering,
        // or because a stop gave the read up, were never tried (the disk's
        // count of failed sectors did not grow by them): they are said as
        // not read, not as unreadable.
        DamageMap* map = device_->GetDamageMap();
        const std::int64_t bad = map->GetReadDamage().unreadableSectors;
        if (map->StoppedAnswering() || map->Stopped()) {
            const std::int64_t tried = std::clamp<std::int64_t>(bad - knownBad_, 0, unread);
            damage_.notReadSectors += unread - tried;
            unread = tried;
        }
        knownBad_ = bad;
    }
    damage_.unreadableSectors += unread;
    return onDevice;
}

bool CRecoveredFileWriter::WriteRead(writer::OutputFile& file, const std::uint8_t* buffer, std::int64_t bytes,
                                     std::int64_t onDevice) {
    const std::int64_t present = std::clamp<std::int64_t>(onDevice * sectorSize_, 0, bytes);
    if (present > 0) {
        if (heldHole_ > 0 && !file.Skip(heldHole_)) return false;
        heldHole_ = 0;
        if (!file.Write(buffer, static_cast<std::size_t>(present))) return false;
    }
    damage_.missingBytes += bytes - present;
    heldHole_ += bytes - present;
    return true;
}

void CRecoveredFileWriter::ReadClusters(std::uint8_t* buffer, std::int64_t cluster, std::int64_t clusters) {
    std::int64_t offset = 0, sector = 0, count = 0;
    if (cluster < 0 || __builtin_mul_overflow(cluster, static_cast<std::int64_t>(sectorsPerCluster_), &offset) ||
        __builtin_add_overflow(clusterBase_, offset, &sector) ||
        __builtin_mul_overflow(clusters, static_cast<std::int64_t>(sectorsPerCluster_), &count)) {
        sector = -1;
        count = clusters * sectorsPerCluster_;
    }
    // Data a content reader asks for past the device's end is not there.
    const std::int64_t onDevice = ReadSectors(buffer, sector, count);
    damage_.missingBytes += (count - onDevice) * static_cast<std::int64_t>(sectorSize_);
}

// The writer as the content reader of a file's file system sees it.
class CRecoveredFileWriter::ContentTarget : public IContentTarget {
public:
    ContentTarget(CRecoveredFileWriter& w, writer::OutputFile& file) : w_(w), file_(file) {}
    std::uint32_t SectorSize() const override { return w_.sectorSize_; }
    std::int32_t SectorsPerCluster() const override { return w_.sectorsPerCluster_; }
    void ReadClusters(std::uint8_t* buffer, std::int64_t cluster, std::int64_t clusters) override {
        w_.ReadClusters(buffer, cluster, clusters);
    }
    bool Write(const std::uint8_t* data, std::size_t count) override { return file_.Write(data, count); }
    bool Skip(std::int64_t count) override { return file_.Skip(count); }
    bool BytesDone(std::int64_t count) override { return w_.BytesDone(count); }
    bool KeepGoing() override { return w_.NotCancelled(); }
    void UnitDamaged(std::int64_t firstCluster) override {
        ++w_.damage_.damagedUnits;
        WriteLog("Recover: damaged compression unit at cluster %lld\r\n", static_cast<long long>(firstCluster));
    }

private:
    CRecoveredFileWriter& w_;
    writer::OutputFile& file_;
};

int CRecoveredFileWriter::WriteContent(CFileNode* node, const IFileContentReader* reader, writer::OutputFile& file,
                                       std::int64_t fileSize, std::int64_t& writeSize, bool& gatheredEfs) {
    IFileProperties* properties = node->GetProperties();
    const std::uint16_t attributes = properties->GetAttributes();

    if ((attributes & kAttrEncrypted) && reader) {
        const EncryptedGather gather = reader->GatherEncrypted(node, device_, file);
        if (gather == EncryptedGather::Failed) return kRecoverFailed;
        if (gather == EncryptedGather::Gathered) {
            // Encrypted data is kept in whole sectors.
            const std::int64_t z = sectorSize_;
            writeSize = fileSize > INT64_MAX - z ? fileSize : (fileSize + z - 1) / z * z;
            gatheredEfs = true;
        }
    }

    const std::unique_ptr<IDataRunList> runs = properties->CreateDataRunList();
    if (!runs) return fileSize == 0 ? kRecoverDone : kRecoverFailed;

    if (runs->IsResident()) {
        std::vector<std::uint8_t> data(kResidentBufferBytes);
        std::uint64_t length = 0;
        if (!ReadRecordResidentData(node, device_, length, data) || length > data.size()) return kRecoverFailed;
        if (!file.Write(data.data(), length)) return kRecoverFailed;
        return BytesDone(static_cast<std::int64_t>(length)) ? kRecoverDone : kRecoverCancelled;
    }
    if (!(attributes & kAttrCompressed)) {
        // Only a valid data length below the size stops the copy early: what
        // is written past the size (encrypted data in whole sectors) is kept.
        const std::int64_t valid = properties->GetValidDataLength();
        return WriteRuns(file, *runs, writeSize, valid < fileSize ? valid : writeSize);
    }
    if (!reader) return kRecoverFailed;
    ContentTarget target(*this, file);
    return reader->WriteCompressed(target, *runs, fileSize);
}

int CRecoveredFileWriter::WriteRuns(writer::OutputFile& file, const IDataRunList& runs, std::int64_t n,
                                    std::int64_t valid) {
    std::size_t bufferSectors = std::max<std::size_t>(1, kCopyBufferBytes / sectorSize_);
    std::uint8_t* buffer = nullptr;
    if (copyBuffer_.size() >= bufferSectors * sectorSize_ || copyBuffer_.Allocate(bufferSectors * sectorSize_)) {
        buffer = copyBuffer_.data();
    } else {
        // No large aligned block to be had: a smaller plain one still copies.
        bufferSectors = std::max<std::size_t>(1, kFallbackCopyBytes / sectorSize_);
        if (buffer_.size() < bufferSectors * sectorSize_) buffer_.resize(bufferSectors * sectorSize_);
        buffer = buffer_.data();
    }
    const std::int64_t clusterBytes = static_cast<std::int64_t>(sectorSize_) * sectorsPerCluster_;
    // A file kept for its check is read straight into its held copy, and
    // written from there: the check reads the same bytes, from memory.
    std::uint8_t* held = nullptr;
    if (held_ && n >= 0 && n <= held_->Capacity() &&
        (n + sectorSize_ - 1) / sectorSize_ * sectorSize_ <= held_->Capacity()) {
        held = held_->Data();
        heldFilled_ = true;
    }
    std::int64_t owed = n;
    for (const DataRun& run : runs.Runs()) {
        if (owed <= 0) break;
        if (run.length <= 0) continue;
        // Only the part of the run the file still needs.
        const std::int64_t neededClusters = (owed + clusterBytes - 1) / clusterBytes;
        const std::int64_t clusters = std::min(run.length, neededClusters);
        if (run.IsSparse()) {
            const std::int64_t bytes = std::min(clusters * clusterBytes, owed);
            if (held) std::memset(held + (n - owed), 0, static_cast<std::size_t>(bytes));
            if (!file.Skip(heldHole_ + bytes)) return kRecoverFailed;
            heldHole_ = 0;
            owed -= bytes;
            if (!BytesDone(bytes)) return kRecoverCancelled;
            continue;
        }
        if (run.start < 0 || run.start > INT64_MAX - clusters) return kRecoverFailed;
        const std::int64_t sectors = clusters * sectorsPerCluster_;
        for (std::int64_t done = 0; done < sectors && owed > 0;) {
            // Only the sectors the file still needs: a sector past its end that
            // does not read costs the file nothing.
            const std::int64_t neededSectors = (owed + sectorSize_ - 1) / sectorSize_;
            const std::int64_t count = std::min<std::int64_t>(
                {static_cast<std::int64_t>(bufferSectors), sectors - done, neededSectors});
            // Sector address: base + start x S + done, checked against overflow.
            std::int64_t first = -1, offset = 0;
            if (__builtin_mul_overflow(run.start, static_cast<std::int64_t>(sectorsPerCluster_), &offset) ||
                __builtin_add_overflow(clusterBase_, offset, &first) || __builtin_add_overflow(first, done, &first))
                first = -1;
            const std::int64_t bytes = std::min(count * static_cast<std::int64_t>(sectorSize_), owed);
            // Past the valid data the file is zeros: those sectors are not
            // read, and zeros stand in for them and for the rest of a sector
            // the valid data ends in.
            const std::int64_t validBytes = std::clamp<std::int64_t>(valid - (n - owed), 0, bytes);
            const std::int64_t validSectors = (validBytes + sectorSize_ - 1) / sectorSize_;
            std::uint8_t* into = held ? held + (n - owed) : buffer;
            std::int64_t onDevice = ReadSectors(into, first, validSectors);
            if (onDevice == validSectors) onDevice = count;
            std::memset(into + validBytes, 0, static_cast<std::size_t>(count * sectorSize_ - validBytes));
            if (!WriteRead(file, into, bytes, onDevice)) return kRecoverFailed;
            owed -= bytes;
            done += count;
            if (!BytesDone(bytes)) return kRecoverCancelled;
        }
    }
    // Bytes no run covers are not on the device either.
    if (owed > 0) damage_.missingBytes += owed;
    return kRecoverDone;
}
