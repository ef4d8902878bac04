// The content half of the writer: which bytes a found file consists of and
// how they are read from the device and written.
#include "engine/writer/CRecoveredFileWriter.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/content/RecordContentReaders.h"
#include "engine/writer/EfsRaw.h"
#include "engine/writer/Lznt1.h"
#include "platform/os/Log.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>

void CRecoveredFileWriter::ReadSectors(std::uint8_t* buffer, std::int64_t sector, std::int64_t count) {
    // A sector that does not read is written as zeros: the rest of the file
    // is still worth having.
    if (sector < 0 || !device_->ReadSectors(buffer, sector, count))
        std::memset(buffer, 0, static_cast<std::size_t>(count) * sectorSize_);
}

void CRecoveredFileWriter::ReadClusters(std::uint8_t* buffer, std::int64_t cluster, std::int64_t clusters) {
    std::int64_t offset = 0, sector = 0, count = 0;
    if (cluster < 0 || __builtin_mul_overflow(cluster, static_cast<std::int64_t>(sectorsPerCluster_), &offset) ||
        __builtin_add_overflow(clusterBase_, offset, &sector) ||
        __builtin_mul_overflow(clusters, static_cast<std::int64_t>(sectorsPerCluster_), &count)) {
        sector = -1;
        count = clusters * sectorsPerCluster_;
    }
    ReadSectors(buffer, sector, count);
}

int CRecoveredFileWriter::WriteContent(CFileNode* node, writer::OutputFile& file, std::int64_t fileSize,
                                       std::int64_t& writeSize, bool& gatheredEfs) {
    IFileProperties* properties = node->GetProperties();
    const std::uint16_t attributes = properties->GetAttributes();

    if (attributes & kAttrEncrypted) {
        std::vector<std::uint8_t> stream(kEfsStreamBufferBytes);
        std::uint64_t length = 0;
        if (ReadRecordEfsStream(node, device_, length, stream) && length <= stream.size()) {
            const auto header = writer::MakeEfsRawHeader(static_cast<std::uint32_t>(length));
            if (!file.Write(header.data(), header.size()) || !file.Write(stream.data(), length)) return kRecoverFailed;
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
    if (!(attributes & kAttrCompressed)) return WriteRuns(file, *runs, writeSize);
    if (sectorsPerCluster_ > kMaxCompressedSectorsPerCluster) return kRecoverFailed;
    return WriteCompressedRuns(file, *runs, fileSize);
}

int CRecoveredFileWriter::WriteRuns(writer::OutputFile& file, const IDataRunList& runs, std::int64_t n) {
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
    std::int64_t owed = n;
    for (const DataRun& run : runs.Runs()) {
        if (owed <= 0) break;
        if (run.length <= 0) continue;
        // Only the part of the run the file still needs.
        const std::int64_t neededClusters = (owed + clusterBytes - 1) / clusterBytes;
        const std::int64_t clusters = std::min(run.length, neededClusters);
        if (run.IsSparse()) {
            const std::int64_t bytes = std::min(clusters * clusterBytes, owed);
            if (!file.Skip(bytes)) return kRecoverFailed;
            owed -= bytes;
            if (!BytesDone(bytes)) return kRecoverCancelled;
            continue;
        }
        if (run.start < 0 || run.start > INT64_MAX - clusters) return kRecoverFailed;
        const std::int64_t sectors = clusters * sectorsPerCluster_;
        for (std::int64_t done = 0; done < sectors && owed > 0;) {
            const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(bufferSectors), sectors - done);
            // Sector address: base + start x S + done, checked against overflow.
            std::int64_t first = -1, offset = 0;
            if (__builtin_mul_overflow(run.start, static_cast<std::int64_t>(sectorsPerCluster_), &offset) ||
                __builtin_add_overflow(clusterBase_, offset, &first) || __builtin_add_overflow(first, done, &first))
                first = -1;
            ReadSectors(buffer, first, count);
            const std::int64_t bytes = std::min(count * static_cast<std::int64_t>(sectorSize_), owed);
            if (!file.Write(buffer, static_cast<std::size_t>(bytes))) return kRecoverFailed;
            owed -= bytes;
            done += count;
            if (!BytesDone(bytes)) return kRecoverCancelled;
        }
    }
    return kRecoverDone;
}

int CRecoveredFileWriter::WriteCompressedRuns(writer::OutputFile& file, const IDataRunList& runs,
                                              std::int64_t fileSize) {
    const std::int64_t clusterBytes = static_cast<std::int64_t>(sectorSize_) * sectorsPerCluster_;
    std::vector<writer::CompressionPiece> pieces;
    if (!writer::SplitIntoCompressionUnits(runs.Runs(), pieces, [this] { return NotCancelled(); },
                                           (fileSize + clusterBytes - 1) / clusterBytes))
        return kRecoverFailed;  // the tree walk's next callback reports the cancel
    return WriteUnits(file, pieces, fileSize);
}

int CRecoveredFileWriter::WriteUnits(writer::OutputFile& file, const std::vector<writer::CompressionPiece>& pieces,
                                     std::int64_t fileSize) {
    const std::int64_t clusterBytes = static_cast<std::int64_t>(sectorSize_) * sectorsPerCluster_;
    const std::size_t unitBytes = static_cast<std::size_t>(clusterBytes) * writer::kCompressionUnitClusters;
    if (buffer_.size() < unitBytes) buffer_.resize(unitBytes);
    std::int64_t owed = fileSize;
    std::size_t i = 0;
    while (i < pieces.size() && owed > 0) {
        const writer::CompressionPiece& piece = pieces[i];
        const std::int64_t pieceBytes = static_cast<std::int64_t>(piece.count) * clusterBytes;
        std::int64_t written = 0;
        if (piece.kind == writer::kPieceCompressed) {
            written = WriteCompressedUnit(file, pieces, i, owed);
            if (written < 0) return kRecoverFailed;
        } else {
            written = std::min(pieceBytes, owed);
            if (piece.IsHole() || piece.kind == writer::kPieceZeroUnit) {
                // A hole of a plain unit, or a unit of zeros.
                if (!file.Skip(written)) return kRecoverFailed;
            } else {
                ReadClusters(buffer_.data(), piece.start, piece.count);
                if (!file.Write(buffer_.data(), static_cast<std::size_t>(written))) return kRecoverFailed;
            }
            ++i;
        }
        owed -= written;
        if (!BytesDone(written)) return kRecoverCancelled;
    }
    return kRecoverDone;
}

std::int64_t CRecoveredFileWriter::WriteCompressedUnit(writer::OutputFile& file,
                                                       const std::vector<writer::CompressionPiece>& pieces,
                                                       std::size_t& i, std::int64_t owed) {
    const std::int64_t clusterBytes = static_cast<std::int64_t>(sectorSize_) * sectorsPerCluster_;
    // The unit's pieces add up to 16 clusters; its data pieces come first and
    // hold the chunks one after another. A unit is always written at its full
    // length (or to the end of the file), so the units after it stay in place.
    const std::int64_t firstCluster = pieces[i].start;
    std::vector<std::uint8_t> input(static_cast<std::size_t>(clusterBytes) * writer::kCompressionUnitClusters);
    std::size_t read = 0;
    std::int64_t unitClusters = 0;
    bool inData = true;
    while (i < pieces.size() && pieces[i].kind == writer::kPieceCompressed &&
           unitClusters < writer::kCompressionUnitClusters) {
        const writer::CompressionPiece& p = pieces[i];
        if (p.IsHole()) inData = false;
        if (inData) {
            ReadClusters(input.data() + read, p.start, p.count);
            read += static_cast<std::size_t>(p.count * clusterBytes);
        }
        unitClusters += p.count;
        ++i;
    }
    const std::size_t unitBytes = static_cast<std::size_t>(unitClusters * clusterBytes);
    std::uint8_t* out = buffer_.data();
    std::memset(out, 0, unitBytes);
    const std::span<const std::uint8_t> data(input.data(), read);
    if (read >= 2 && data[0] == 0 && data[1] == 0) {
        // No chunk header: the clusters are taken as they stand.
        std::memcpy(out, data.data(), std::min(read, unitBytes));
    } else if (!writer::DecompressLznt1Unit(std::span<std::uint8_t>(out, unitBytes), data)) {
        // The unit keeps the bytes before the damage and zeros after it.
        ++damagedUnits_;
        WriteLog("Recover: damaged compression unit at cluster %lld\r\n",
                 static_cast<long long>(firstCluster));
    }
    const std::int64_t bytes = std::min(static_cast<std::int64_t>(unitBytes), owed);
    if (!file.Write(out, static_cast<std::size_t>(bytes))) return -1;
    return bytes;
}
