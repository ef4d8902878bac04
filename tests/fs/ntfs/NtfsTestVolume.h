// Whole NTFS volumes for the tests: images made with the ntfs-3g tools (once,
// by the shared image maker), or the real fixture volumes, held in an
// in-memory device with the parsers' view of their $MFT.
#pragma once

#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsLastUsedCluster.h"
#include "fs/ntfs/NtfsMftRuns.h"
#include "fs/ntfs/NtfsRecord.h"
#include "storage/CMemoryStorageDevice.h"

#include "engine/IDataRunList.h"
#include "tests/fs/ntfs/NtfsTestRecords.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ntfstest {

namespace fs = std::filesystem;

// A volume mkntfs makes for 4096-byte sectors, so its MFT records are 4 KiB,
// holding big.bin: 2500 bytes of resident data and after them the named
// stream "extra", so that the record's attributes run well past its first
// KiB. No image when the ntfs-3g tools are missing or fail.
struct LargeRecordVolume {
    ByteVec image, content, stream;
    std::string skipReason;
};

inline LargeRecordVolume MakeLargeRecordVolume() {
    LargeRecordVolume v;
    v.content.resize(2500);
    for (std::size_t i = 0; i < v.content.size(); ++i) v.content[i] = static_cast<std::uint8_t>(i * 131 + i / 256);
    const std::string tail = "a stream that starts past the record's first kilobyte";
    v.stream.assign(tail.begin(), tail.end());
    qvtest::VolumeRecipe recipe{16 << 20, {"mkntfs", "-F", "-q", "-f", "-s", "4096", "-c", "4096", "-L", "BIGREC"}};
    recipe.fillName = "large-record: big.bin with the stream extra";
    recipe.fill = [&v](const fs::path& image, const fs::path& work) -> std::string {
        const fs::path content = work / "big.bin", stream = work / "extra.bin";
        qvtest::WriteFileBytes(content, v.content);
        qvtest::WriteFileBytes(stream, v.stream);
        if (!qvtest::RunTool({"ntfscp", image.string(), content.string(), "big.bin"}).Ok() ||
            !qvtest::RunTool({"ntfscp", "-N", "extra", image.string(), stream.string(), "big.bin"}).Ok())
            return "ntfscp (ntfs-3g) not available or failed";
        return {};
    };
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    if (!made.Ok()) {
        v.skipReason = made.skipReason;
        return v;
    }
    v.image = qvtest::ReadFileBytes(made.path);
    return v;
}

// An NTFS volume at sector 0 of an in-memory device.
struct Volume {
    explicit Volume(ByteVec bytes) : device(std::move(bytes), 512) {
        ok = dbr.Load(ntfs::Bytes(device.Bytes()).first(512));
        if (!ok) return;
        spc = dbr.GetSectorsPerCluster();
        mftSector = dbr.GetMftLcn() * spc;
        ok = mft.LoadFromBytes(RecordAt(mftSector), mftSector);
    }

    ByteVec RecordAt(std::int64_t sector) const {
        const auto& b = const_cast<CMemoryStorageDevice&>(device).Bytes();
        const std::size_t off = static_cast<std::size_t>(sector) * 512;
        if (off + 1024 > b.size()) return {};
        return ByteVec(b.begin() + off, b.begin() + off + 1024);
    }
    std::int64_t SectorOf(std::int64_t record) const {
        return NTFSRecordNumberToSector(record, spc, 0, mft, mft.GetSectorsPerRecord());
    }
    ByteVec Record(std::int64_t record) const { return RecordAt(SectorOf(record)); }
    std::int64_t RecordCount() const { return mft.GetRuns().GetTotalClusters() * spc / 2; }

    // The base record one of whose own $FILE_NAMEs is `name`; -1 when none.
    std::int64_t FindRecord(const std::u16string& name) const {
        for (std::int64_t r = 0; r < RecordCount(); ++r) {
            ByteVec image = Record(r);
            CNTFSRecordView view{ntfs::Bytes(image)};
            if (!view.IsValid() || view.IsExtensionRecord()) continue;
            for (int i = 0; auto fn = view.FindAttribute(0x30, i); ++i)
                if (CNTFSFileRecordFileNameAttribute::GetName(fn->bytes) == name) return r;
        }
        return -1;
    }

    // The base record with its extension records resolved through the $MFT.
    std::unique_ptr<CNTFSFileRecord> FileRecord(std::int64_t record) {
        ByteVec image = Record(record);
        auto refs = BuildNTFSExtensionRefs(image, SectorOf(record), spc, 0, &device, mft, mft.GetSectorsPerRecord());
        return std::make_unique<CNTFSFileRecord>(image, SectorOf(record), &device, refs.get());
    }

    // Deletes a record in `image` (this volume's bytes or a copy of them) as
    // the file system does: its in-use flag cleared and the clusters of its
    // unnamed $DATA freed in $Bitmap. False when either cannot be found.
    bool DeleteRecordIn(ByteVec& image, std::int64_t record) const {
        const std::int64_t sector = SectorOf(record);
        if (sector < 0 || static_cast<std::size_t>(sector) * 512 + 1024 > image.size()) return false;
        image[static_cast<std::size_t>(sector) * 512 + 22] &= static_cast<std::uint8_t>(~1u);
        const ByteVec recordBytes = Record(record);
        CNTFSRunList data;
        if (!DecodeNTFSRecordDataRuns(ntfs::Bytes(recordBytes), data, false, nullptr)) return true;  // resident
        auto& dev = const_cast<CMemoryStorageDevice&>(device);
        const std::int64_t clusterBytes = std::int64_t{spc} * 512;
        CNTFSRunList bitmap;
        if (!ReadNtfsBitmapRuns(dev, mft, {0, static_cast<std::uint32_t>(spc), dbr.GetTotalSectors() / spc}, bitmap))
            return false;
        for (const NtfsExtent& e : data.Extents())
            for (std::int64_t c = e.lcn; e.lcn >= 0 && c < e.lcn + e.length; ++c) {
                const std::int64_t lcn = bitmap.VcnToLcn(c / 8 / clusterBytes);
                if (lcn < 0) return false;
                const std::size_t at = static_cast<std::size_t>(lcn * clusterBytes + c / 8 % clusterBytes);
                image[at] &= static_cast<std::uint8_t>(~(1u << (c % 8)));
            }
        return true;
    }

    // The bytes of a file's runs (sparse runs as zeros), cut to `size`.
    ByteVec ReadRuns(const std::vector<DataRun>& runs, std::int64_t size) const {
        const auto& b = const_cast<CMemoryStorageDevice&>(device).Bytes();
        const std::size_t cluster = std::size_t{spc} * 512;
        ByteVec out;
        for (const auto& run : runs) {
            for (std::int64_t c = 0; c < run.length; ++c) {
                if (run.start < 0) {
                    out.insert(out.end(), cluster, 0);
                } else {
                    const std::size_t off = static_cast<std::size_t>(run.start + c) * cluster;
                    if (off + cluster > b.size()) return {};
                    out.insert(out.end(), b.begin() + off, b.begin() + off + cluster);
                }
            }
        }
        if (static_cast<std::int64_t>(out.size()) > size) out.resize(static_cast<std::size_t>(size));
        return out;
    }

    CMemoryStorageDevice device;
    CNTFSDBR dbr;
    CNTFSMftRuns mft;
    std::uint32_t spc = 0;
    std::int64_t mftSector = 0;
    bool ok = false;
};

}  // namespace ntfstest
