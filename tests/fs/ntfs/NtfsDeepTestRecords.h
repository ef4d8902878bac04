// Hand-made pieces of NTFS volumes for the deep-search tests: system-file
// records, $LogFile restart and record pages.
#pragma once

#include "tests/fs/ntfs/NtfsTestRecords.h"

#include <cstring>
#include <string>

namespace ntfstest {

// A system-file record (hidden and system set) named `name`; with clusters
// > 0 its unnamed $DATA is `clusters` clusters of `spc` sectors at `lcn`
// (below 128), holding `dataSize` bytes (-1: all of them).
inline ByteVec SystemRecord(const std::u16string& name, std::uint32_t number, std::uint8_t lcn = 0,
                            std::uint8_t clusters = 0, std::uint32_t spc = 8, std::int64_t dataSize = -1) {
    RecordBuilder b(1, number);
    b.StandardInformation(0, 0, 0, 6);
    FileNameSpec f;
    f.name = name;
    b.FileName(f);
    if (clusters > 0) {
        NonResident d;
        d.pairs = {0x11, clusters, lcn, 0x00};
        d.highestVcn = clusters - 1;
        d.allocated = std::int64_t{clusters} * spc * 512;
        d.dataSize = d.initialized = dataSize < 0 ? d.allocated : dataSize;
        b.Data(d);
    }
    return b.Disk();
}

// A $LogFile restart page: "RSTR", the update-sequence number at 30 and at
// the end of every stride, the client name "NTFS" at 144.
inline ByteVec RestartPage(std::uint16_t usn = 0x0102) {
    ByteVec p(4096, 0);
    std::memcpy(p.data(), "RSTR", 4);
    Put16(p, 4, 30);
    Put16(p, 6, 9);
    Put16(p, 30, usn);
    const char16_t name[] = u"NTFS";
    for (int i = 0; i < 4; ++i) Put16(p, 144 + 2 * i, name[i]);
    for (int k = 0; k < 8; ++k) Put16(p, 510 + 512 * k, usn);
    return p;
}

// A log record page ("RCRD", array at 40 with 9 entries) in its disk form.
inline ByteVec LogRecordPage(std::uint16_t usn = 0x0304) {
    ByteVec p(4096, 0);
    std::memcpy(p.data(), "RCRD", 4);
    Put16(p, 4, 40);
    Put16(p, 6, 9);
    Put64(p, 8, 0x1000);
    Put64(p, 32, 0x1000);
    for (std::size_t i = 64; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i * 7);
    ToDiskForm(p, 40, 8, usn);
    return p;
}

}  // namespace ntfstest
