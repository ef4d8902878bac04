// A disk for partition-table tests: any sector count at the cost of the
// sectors actually written, with helpers that write MBR/EBR entries, GPT
// headers and entries, and a made-up boot sector that TestVolumeAnalyzer
// recognises.
#pragma once

#include "storage/IStorageDevice.h"
#include "storage/volumes/VolumeAnalyzerList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

namespace testdisk {

// Keeps only written sectors in a map and answers zeros for the rest, so a disk of billions of
// sectors costs little memory. The Put and Set helpers go through Sector(), which creates storage
// on demand, and ignore both the disk's size and `unreadable`; only ReadSectors enforces those.
// Tests therefore lay out tables and volumes first, then hand the disk to the code under test.
class SparseTestDisk : public IStorageDevice {
public:
    SparseTestDisk(std::int64_t sectorCount, std::uint32_t sectorSize = 512)
        : m_count(sectorCount), m_size(sectorSize) {}

    // Answers 1 for success and 0 for failure. An unreadable sector fails the whole call, though
    // the sectors before it have already been copied into the buffer. A count of 0 within range
    // succeeds and writes nothing.
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        ++reads;
        // Testing count against m_count first keeps the subtraction from going negative and avoids
        // an overflowing first + count. On a disk of 100 sectors, first 99 with count 2 gives 99 >
        // 98 and is refused.
        if (first < 0 || count < 0 || count > m_count || first > m_count - count) return 0;
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::int64_t s = first; s < first + count; ++s) {
            if (unreadable.count(s)) return 0;
            auto it = m_sectors.find(s);
            if (it == m_sectors.end())
                std::memset(out, 0, m_size);
            else
                std::memcpy(out, it->second.data(), m_size);
            out += m_size;
        }
        return 1;
    }
    std::int64_t GetSectorCount() override { return m_count; }
    std::uint32_t GetSectorSize() override { return m_size; }
    int Open() override { return 1; }
    int Close() override { return 1; }

    // Creates the sector zero-filled on first use; on a later call resize changes nothing, so
    // earlier bytes survive. The reference stays valid until Erase drops that sector.
    std::vector<std::uint8_t>& Sector(std::int64_t s) {
        auto& bytes = m_sectors[s];
        bytes.resize(m_size);
        return bytes;
    }
    // Bytes at a byte offset, across sectors.
    void Put(std::int64_t byteOffset, const void* data, std::size_t n) {
        const auto* in = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t at = byteOffset + static_cast<std::int64_t>(i);
            Sector(at / m_size)[static_cast<std::size_t>(at % m_size)] = in[i];
        }
    }
    template <typename T>
    void PutLE(std::int64_t byteOffset, T value) {
        std::uint8_t b[sizeof(T)];
        // Shifting by value, not copying memory, gives little-endian bytes on any host: 0x00010000
        // as 32 bits becomes 00 00 01 00.
        for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
        Put(byteOffset, b, sizeof b);
    }

    // A table sector: entry i with status, type, relative start and count.
    void SetEntry(std::int64_t tableSector, int i, std::uint8_t type, std::uint32_t start, std::uint32_t count,
                  std::uint8_t status = 0x00) {
        // The table begins at byte 446 with 16 bytes per entry, so entry 1 starts at 462 and entry
        // 3 ends at 510, where the signature follows. The CHS bytes (1 to 3 and 5 to 7) are left
        // as they were.
        const std::int64_t at = tableSector * m_size + 446 + 16 * i;
        Put(at, &status, 1);
        Put(at + 4, &type, 1);
        PutLE<std::uint32_t>(at + 8, start);
        PutLE<std::uint32_t>(at + 12, count);
        SetSignature(tableSector);
    }
    void SetSignature(std::int64_t tableSector) {
        const std::uint8_t sig[2] = {0x55, 0xAA};
        Put(tableSector * m_size + 510, sig, 2);
    }

    // A made-up file system: "QVTESTFS" at 3, its type at 16, the size it
    // claims at 24, its label from 32.
    void PutTestVolume(std::int64_t sector, FileSystemTypeCode type, std::int64_t totalSectors,
                       const std::string& label) {
        const std::int64_t at = sector * m_size;
        Put(at + 3, "QVTESTFS", 8);
        PutLE<std::int32_t>(at + 16, ToStoredCode(type));
        PutLE<std::int64_t>(at + 24, totalSectors);
        // The extra byte is the terminator, which also cuts off the rest of a longer label written
        // there before.
        Put(at + 32, label.c_str(), label.size() + 1);
    }

    // GPT: a header at LBA 1 and 128-byte-or-larger entries.
    void PutGptHeader(std::uint64_t entriesLba, std::uint32_t count, std::uint32_t entrySize) {
        const std::int64_t at = m_size;
        Put(at, "EFI PART", 8);
        PutLE<std::uint64_t>(at + 72, entriesLba);
        PutLE<std::uint32_t>(at + 80, count);
        PutLE<std::uint32_t>(at + 84, entrySize);
    }
    // A whole header at `lba` with both checksums right, as partitioning
    // tools write it: the primary at LBA 1 names the backup at the disk's
    // last sector and the other way round. Write the entries first.
    void PutSealedGptHeader(std::int64_t lba, std::uint64_t entriesLba, std::uint32_t count, std::uint32_t entrySize) {
        const std::int64_t at = lba * m_size;
        const std::int64_t last = m_count - 1;
        Put(at, "EFI PART", 8);
        PutLE<std::uint32_t>(at + 8, 0x00010000);
        PutLE<std::uint32_t>(at + 12, 92);
        // The header checksum is defined over the header with its own field zeroed, so an old
        // value must be cleared before the header is read back below.
        PutLE<std::uint32_t>(at + 16, 0);
        PutLE<std::uint64_t>(at + 24, static_cast<std::uint64_t>(lba));
        PutLE<std::uint64_t>(at + 32, static_cast<std::uint64_t>(lba == 1 ? last : 1));
        PutLE<std::uint64_t>(at + 72, entriesLba);
        PutLE<std::uint32_t>(at + 80, count);
        PutLE<std::uint32_t>(at + 84, entrySize);
        // Widening count first makes the product a size_t: 128 entries of 128 bytes give 16384
        // bytes, or 32 sectors of 512.
        std::vector<std::uint8_t> array(std::size_t{count} * entrySize);
        ReadBytes(static_cast<std::int64_t>(entriesLba) * m_size, array.data(), array.size());
        // The array checksum lies inside the 92 header bytes, so it has to be stored before the
        // header's own checksum is taken. Changing an entry afterwards makes both out of date.
        PutLE<std::uint32_t>(at + 88, Crc(array.data(), array.size()));
        std::uint8_t header[92];
        ReadBytes(at, header, sizeof header);
        PutLE<std::uint32_t>(at + 16, Crc(header, sizeof header));
    }
    // Zeros count sectors from first (a lost header or table).
    void Erase(std::int64_t first, std::int64_t count) {
        // Dropping the stored sector is enough, since a sector missing from the map reads as
        // zeros. Entries in `unreadable` stay.
        for (std::int64_t s = first; s < first + count; ++s) m_sectors.erase(s);
    }
    // Reads the map directly: it neither counts in `reads` nor fails on unreadable or out-of-range
    // sectors, so building a header leaves a test's read count alone.
    void ReadBytes(std::int64_t byteOffset, std::uint8_t* out, std::size_t n) const {
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t at = byteOffset + static_cast<std::int64_t>(i);
            const auto it = m_sectors.find(at / m_size);
            out[i] = it == m_sectors.end() ? 0 : it->second[static_cast<std::size_t>(at % m_size)];
        }
    }
    static std::uint32_t Crc(const std::uint8_t* data, std::size_t n) {
        return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(n)));
    }

    void PutGptEntry(std::uint64_t entriesLba, std::uint32_t entrySize, std::uint32_t index, const std::uint8_t (&typeGuid)[16],
                     std::uint64_t firstLba, std::uint64_t lastLba) {
        // With entries at LBA 2, 512-byte sectors and 128-byte entries, index 5 lands at 1024 +
        // 640 = 1664, which is byte 128 of sector 3.
        const std::int64_t at = static_cast<std::int64_t>(entriesLba) * m_size + std::int64_t{index} * entrySize;
        Put(at, typeGuid, 16);
        PutLE<std::uint64_t>(at + 32, firstLba);
        PutLE<std::uint64_t>(at + 40, lastLba);
    }
    void SetProtectiveMbr(int entryIndex = 0) {
        // The entry covers everything after the MBR; the count field has 32 bits, so larger disks
        // are capped at 0xFFFFFFFF.
        SetEntry(0, entryIndex, 0xEE, 1, static_cast<std::uint32_t>(std::min<std::int64_t>(m_count - 1, 0xFFFFFFFF)));
    }

    // Sectors that make any ReadSectors call touching them fail; they can still be written.
    std::set<std::int64_t> unreadable;
    // Counts ReadSectors calls, not sectors, including refused ones.
    int reads = 0;

private:
    std::int64_t m_count;
    std::uint32_t m_size;
    // Each stored vector is m_size bytes long, which ReadSectors and ReadBytes rely on when they
    // copy.
    std::map<std::int64_t, std::vector<std::uint8_t>> m_sectors;
};

// GUIDs as stored (first three fields little-endian).
inline constexpr std::uint8_t kBasicDataGuid[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                                    0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
inline constexpr std::uint8_t kMbrSchemeGuid[16] = {0x41, 0xEE, 0x4D, 0x02, 0xE7, 0x33, 0xD3, 0x11,
                                                    0x9D, 0x69, 0x00, 0x08, 0xC7, 0x81, 0xF3, 0x9F};
inline constexpr std::uint8_t kUnknownGuid[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                                  0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};

// Recognises the made-up boot sector of PutTestVolume.
class TestVolumeAnalyzer : public IVolume {
public:
    // Any early return leaves the type at kUnknown, which is how callers see that nothing was
    // recognised. The 512-byte minimum keeps all the offsets read here, up to 132, inside the
    // buffer.
    TestVolumeAnalyzer(IStorageDevice* device, std::int64_t first) {
        if (!device || device->GetSectorSize() < 512) return;
        std::vector<std::uint8_t> sector(device->GetSectorSize());
        if (!device->ReadSectors(sector.data(), first, 1) || std::memcmp(sector.data() + 3, "QVTESTFS", 8) != 0) return;
        std::int32_t stored = 0;
        std::memcpy(&stored, sector.data() + 16, 4);
        // A stored number that names no code counts as unrecognised, and GetTotalSectors then
        // answers 0 whatever size was read.
        m_type = TypeCodeFromStored(stored).value_or(FsType::kUnknown);
        std::memcpy(&m_total, sector.data() + 24, 8);
        std::memcpy(m_label, sector.data() + 32, sizeof m_label - 1);
    }
    FileSystemTypeCode GetFileSystemType() override { return m_type; }
    std::int64_t GetTotalSectors() override { return m_type == FsType::kUnknown ? 0 : m_total; }
    void GetVolumeLabel(char* out, std::size_t size) override {
        // Copies at most 100 bytes and adds no terminator, so a label that fills them all arrives
        // unterminated.
        std::memcpy(out, m_label, std::min<std::size_t>(size, 100));
    }
    static std::unique_ptr<IVolume> Make(IStorageDevice* d, std::int64_t first) {
        return std::make_unique<TestVolumeAnalyzer>(d, first);
    }

private:
    FileSystemTypeCode m_type = FsType::kUnknown;
    std::int64_t m_total = 0;
    // One byte longer than the 100 that are copied in, so the last one stays zero.
    char m_label[101] = {};
};

}  // namespace testdisk
