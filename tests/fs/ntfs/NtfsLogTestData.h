// Hand-made $LogFile contents for the journal tests: log records (undo
// entries and MFT-record images) laid over "RCRD" pages in a chosen page
// order, and a small volume whose MFT record 2 names the log.
#pragma once

#include "fs/ntfs/NtfsRunList.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/fs/ntfs/NtfsTestRecords.h"

#include <cstring>
#include <memory>
#include <vector>

namespace ntfstest {

constexpr std::size_t kPage = 4096;

struct LogRecord {
    std::int64_t lsn = 0;
    ByteVec bytes;  // header included
};

// A record of `total` bytes (>= 48): LSN at 0, client data length at 24,
// the rest a pattern derived from the LSN.
inline LogRecord PatternRecord(std::int64_t lsn, std::size_t total) {
    LogRecord r{lsn, ByteVec(total, 0)};
    for (std::size_t i = 48; i < total; ++i) r.bytes[i] = static_cast<std::uint8_t>(lsn * 7 + i);
    Put64(r.bytes, 0, lsn);
    Put32(r.bytes, 24, total - 48);
    return r;
}

// An undo entry for the attribute at recordOffset of the MFT record the
// target VCN and cluster block offset name; the undo data follows the
// 88-byte fixed part.
inline LogRecord UndoRecord(std::int64_t lsn, std::uint16_t recordOffset, std::uint16_t attributeOffset,
                            std::int64_t targetVcn, std::uint16_t clusterBlockOffset, const ByteVec& undo) {
    const std::size_t clientData = 40 + ((undo.size() + 7) & ~std::size_t{7});
    LogRecord r{lsn, ByteVec(48 + clientData, 0)};
    Put64(r.bytes, 0, lsn);
    Put32(r.bytes, 24, clientData);
    Put16(r.bytes, 56, 40);
    Put16(r.bytes, 58, undo.size());
    Put16(r.bytes, 64, recordOffset);
    Put16(r.bytes, 66, attributeOffset);
    Put16(r.bytes, 68, clusterBlockOffset);
    Put64(r.bytes, 72, targetVcn);
    std::memcpy(r.bytes.data() + 88, undo.data(), undo.size());
    return r;
}

// A record whose redo data is an MFT record image (its first `imageBytes`).
inline LogRecord ImageRecord(std::int64_t lsn, const ByteVec& image, std::size_t imageBytes) {
    LogRecord r{lsn, ByteVec(88 + imageBytes, 0)};
    Put64(r.bytes, 0, lsn);
    Put32(r.bytes, 24, 40 + imageBytes);
    std::memcpy(r.bytes.data() + 88, image.data(), std::min(imageBytes, image.size()));
    return r;
}

// Lays records one after the other over the data areas of the pages in
// `order` (indexes into a log of `pageCount` pages), with each page's last
// and last-end LSNs; `fixedUp` false gives the on-disk form.
inline ByteVec LayOutLog(std::size_t pageCount, const std::vector<std::size_t>& order,
                         const std::vector<LogRecord>& records, bool fixedUp) {
    ByteVec log(pageCount * kPage, 0);
    std::vector<std::int64_t> lastLsn(pageCount, 0), lastEnd(pageCount, 0);
    std::size_t slot = 0, at = 64;
    for (const auto& r : records) {
        std::size_t done = 0;
        lastLsn[order[slot]] = r.lsn;
        while (done < r.bytes.size()) {
            const std::size_t page = order[slot];
            const std::size_t n = std::min(r.bytes.size() - done, kPage - at);
            std::memcpy(log.data() + page * kPage + at, r.bytes.data() + done, n);
            done += n;
            at += n;
            if (done == r.bytes.size()) lastEnd[page] = r.lsn;
            if (at == kPage) {
                ++slot;
                at = 64;
                if (done < r.bytes.size()) lastLsn[order[slot]] = r.lsn;
            }
        }
    }
    for (std::size_t page : order) {
        ByteVec p(log.begin() + page * kPage, log.begin() + (page + 1) * kPage);
        std::memcpy(p.data(), "RCRD", 4);
        Put16(p, 4, 40);
        Put16(p, 6, 9);
        Put64(p, 8, lastLsn[page]);
        Put64(p, 32, lastEnd[page] ? lastEnd[page] : lastLsn[page]);
        if (!fixedUp) ToDiskForm(p, 40, 8, 0x0707);
        std::memcpy(log.data() + page * kPage, p.data(), kPage);
    }
    return log;
}

// A volume of 512-byte sectors and 4 KiB clusters: $MFT at cluster 4 (four
// clusters), MFT record 2 naming $LogFile at clusters 16.., the log there.
struct LogVolume {
    static constexpr std::int64_t kMftLcn = 4;
    static constexpr std::int64_t kLogLcn = 16;

    explicit LogVolume(const ByteVec& log) {
        const std::size_t logClusters = log.size() / kPage;
        ByteVec bytes((kLogLcn + logClusters) * kPage, 0);
        NonResident data;
        data.pairs = {0x11, static_cast<std::uint8_t>(logClusters), static_cast<std::uint8_t>(kLogLcn), 0x00};
        data.highestVcn = static_cast<std::int64_t>(logClusters) - 1;
        data.allocated = data.dataSize = data.initialized = static_cast<std::int64_t>(log.size());
        ByteVec record = RecordBuilder(1, 2)
                             .StandardInformation(0, 0, 0, 0x6)
                             .FileName({u"$LogFile", 5, 3, 0, static_cast<std::int64_t>(log.size())})
                             .Data(data)
                             .Disk();
        std::memcpy(bytes.data() + kMftLcn * kPage + 2 * 1024, record.data(), record.size());
        std::memcpy(bytes.data() + kLogLcn * kPage, log.data(), log.size());
        device = std::make_unique<CMemoryStorageDevice>(std::move(bytes), 512);
        mftRuns.Append({kMftLcn, 0, 4});
    }
    // Puts an MFT record at its place (inside the four $MFT clusters).
    void PutRecord(std::int64_t number, const ByteVec& record) {
        std::memcpy(device->Bytes().data() + kMftLcn * kPage + number * 1024, record.data(), record.size());
    }

    std::unique_ptr<CMemoryStorageDevice> device;
    CNTFSRunList mftRuns;
};

}  // namespace ntfstest
