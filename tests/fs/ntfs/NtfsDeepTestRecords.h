// Hand-made pieces of NTFS volumes for the deep-search tests: system-file
// records, $LogFile restart and record pages.
#pragma once

#include "tests/fs/ntfs/NtfsTestRecords.h"

#include <cstring>
#include <string>
#include <vector>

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

struct IndexEntrySpec {
    std::uint64_t parent;
    std::int64_t allocated, real;
    std::uint16_t flags = 0;
};

// A 4096-byte index buffer ("INDX", LSN 777) at `vcn` in its disk form (all
// eight strides fixed up): one entry per spec with a 4-character $FILE_NAME
// key, then the last entry.
inline ByteVec IndexRecord(const std::vector<IndexEntrySpec>& entries, std::uint16_t usn = 0x3344,
                           std::int64_t vcn = 3) {
    ByteVec r(4096, 0);
    std::memcpy(r.data(), "INDX", 4);
    Put16(r, 4, 40);
    Put16(r, 6, 9);
    Put64(r, 8, 777);
    Put64(r, 16, static_cast<std::uint64_t>(vcn));
    Put32(r, 24, 0x28);  // entries at 24 + 0x28 = 64
    std::size_t pos = 64;
    for (const auto& e : entries) {
        const std::size_t len = 16 + 66 + 2 * 4 + 6;  // key: $FILE_NAME with a 4-character name
        Put64(r, pos, 100);
        Put16(r, pos + 8, len);
        Put16(r, pos + 10, 66 + 8);
        Put16(r, pos + 12, e.flags);
        Put64(r, pos + 16, e.parent);
        Put64(r, pos + 16 + 40, e.allocated);
        Put64(r, pos + 16 + 48, e.real);
        pos += len;
    }
    Put16(r, pos + 8, 16);
    Put16(r, pos + 12, 2);  // last entry
    pos += 16;
    Put32(r, 28, pos - 24);
    Put32(r, 32, 4096 - 24);
    ToDiskForm(r, 40, 8, usn);
    return r;
}

}  // namespace ntfstest
