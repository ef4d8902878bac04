// A FAT32 volume built byte by byte in memory: boot sector, two FAT copies,
// folders whose chains grow as entries are added, files with long names and
// (optionally) their content. Sectors past the bytes written read as zeros,
// so a large volume costs only what was written. Used by the walker tests
// and the walk benchmark.
#pragma once

#include "FatEntryBuilder.h"

#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fat_test {

class SyntheticFat32 {
public:
    static constexpr std::uint32_t kSector = 512;
    static constexpr std::uint32_t kReserved = 32;
    static constexpr std::uint32_t kRoot = 2;
    static constexpr std::uint32_t kEnd = 0x0FFFFFFF;

    SyntheticFat32(std::uint32_t totalSectors, std::uint32_t sectorsPerCluster)
        : m_total(totalSectors), m_spc(sectorsPerCluster) {
        const std::uint32_t clusters = totalSectors / sectorsPerCluster;
        m_spf = std::max<std::uint32_t>(256, (clusters + 2) * 4 / kSector + 1);
        m_fat.assign(std::size_t{m_spf} * kSector / 4, 0);
        m_fat[0] = 0x0FFFFFF8;
        m_fat[1] = 0x0FFFFFFF;
        m_fat[kRoot] = kEnd;
        m_next = kRoot + 1;
        m_folders[kRoot] = {kRoot, kRoot, 0};
        std::vector<std::uint8_t> boot(kSector, 0);
        boot[0] = 0xEB; boot[1] = 0x58; boot[2] = 0x90;
        std::memcpy(&boot[3], "MSWIN4.1", 8);
        PutLE(boot, 11, kSector, 2);
        boot[13] = static_cast<std::uint8_t>(m_spc);
        PutLE(boot, 14, kReserved, 2);
        boot[16] = 2;
        boot[21] = 0xF8;
        PutLE(boot, 32, totalSectors, 4);
        PutLE(boot, 36, m_spf, 4);
        PutLE(boot, 44, kRoot, 4);
        PutLE(boot, 48, 1, 2);
        boot[66] = 0x29;
        std::memcpy(&boot[71], "NO NAME    ", 11);
        std::memcpy(&boot[82], "FAT32   ", 8);
        boot[510] = 0x55; boot[511] = 0xAA;
        Write(0, boot);
        Write(6 * kSector, boot);  // the backup boot sector
    }

    std::uint32_t SectorsPerCluster() const { return m_spc; }
    std::uint64_t ClusterBase() const { return kReserved + 2ull * m_spf; }
    std::uint64_t ClusterSector(std::uint32_t c) const { return ClusterBase() + std::uint64_t{c - 2} * m_spc; }
    std::uint32_t ClusterBytes() const { return m_spc * kSector; }

    // A new folder below `parent`; its first cluster.
    std::uint32_t AddFolder(std::uint32_t parent, const std::u16string& name, bool deleted = false) {
        const std::uint32_t c = Allocate(1);
        m_folders[c] = {c, c, 0};
        AppendEntry(c, ShortEntry(".          ", 0x10, c, 0));
        AppendEntry(c, ShortEntry("..         ", 0x10, parent == kRoot ? 0 : parent, 0));
        AddNamed(parent, name, 0x10, c, 0, deleted);
        return c;
    }

    // A new file of `size` bytes in consecutive clusters; its first cluster
    // (0 for an empty file). The content is written when given; a file
    // without content takes clusters from the upper half of the volume, so
    // that the bytes held stay those of the folders.
    std::uint32_t AddFile(std::uint32_t folder, const std::u16string& name, std::uint32_t size,
                          const std::vector<std::uint8_t>* content = nullptr, bool deleted = false) {
        const std::uint32_t clusters = (size + ClusterBytes() - 1) / ClusterBytes();
        const std::uint32_t c = clusters ? (content ? Allocate(clusters) : AllocateHigh(clusters)) : 0;
        if (content && c) Write(ClusterSector(c) * kSector, *content);
        AddNamed(folder, name, 0x20, c, size, deleted);
        // A deleted file's chain is freed, as a file system does.
        if (deleted)
            for (std::uint32_t k = 0; k < clusters; ++k) m_fat[c + k] = 0;
        return c;
    }

    // Appends raw 32-byte entries to a folder, growing its chain.
    void AppendBytes(std::uint32_t folder, const std::vector<std::uint8_t>& entries) {
        for (std::size_t off = 0; off + 32 <= entries.size(); off += 32) {
            Entry e{};
            std::memcpy(e.data(), entries.data() + off, 32);
            AppendEntry(folder, e);
        }
    }

    void SetFat(std::uint32_t cluster, std::uint32_t value) { m_fat[cluster] = value; }
    std::uint32_t FatValue(std::uint32_t cluster) const { return m_fat[cluster]; }
    std::uint64_t EntriesWritten() const { return m_entries; }

    // The finished image (both FAT copies written).
    std::vector<std::uint8_t>& Image() {
        std::vector<std::uint8_t> fat(m_fat.size() * 4);
        for (std::size_t i = 0; i < m_fat.size(); ++i) PutLE(fat, i * 4, m_fat[i], 4);
        Write(std::uint64_t{kReserved} * kSector, fat);
        Write((std::uint64_t{kReserved} + m_spf) * kSector, fat);
        return m_image;
    }
    std::uint32_t TotalSectors() const { return m_total; }

    void Write(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
        if (m_image.size() < offset + bytes.size()) m_image.resize(offset + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), m_image.begin() + static_cast<std::ptrdiff_t>(offset));
    }

private:
    struct Folder {
        std::uint32_t first, last, used;
    };

    std::uint32_t Allocate(std::uint32_t clusters) {
        const std::uint32_t c = m_next;
        for (std::uint32_t k = 0; k < clusters; ++k) m_fat[c + k] = k + 1 < clusters ? c + k + 1 : kEnd;
        m_next += clusters;
        return c;
    }

    std::uint32_t AllocateHigh(std::uint32_t clusters) {
        if (m_nextHigh == 0) m_nextHigh = static_cast<std::uint32_t>(m_fat.size() / 2);
        const std::uint32_t c = m_nextHigh;
        for (std::uint32_t k = 0; k < clusters; ++k) m_fat[c + k] = k + 1 < clusters ? c + k + 1 : kEnd;
        m_nextHigh += clusters;
        return c;
    }

    void AddNamed(std::uint32_t folder, const std::u16string& name, std::uint8_t attr, std::uint32_t cluster,
                  std::uint32_t size, bool deleted) {
        char shortName[12];
        std::snprintf(shortName, sizeof shortName, "N%07uTXT", static_cast<unsigned>(m_serial++ % 10000000));
        std::vector<std::uint8_t> entries = EntriesWithLongName(name, ShortEntry(shortName, attr, cluster, size));
        if (deleted)
            for (std::size_t off = 0; off < entries.size(); off += 32) entries[off] = 0xE5;
        AppendBytes(folder, entries);
    }

    void AppendEntry(std::uint32_t folder, const Entry& e) {
        Folder& f = m_folders.at(folder);
        if (f.used == ClusterBytes()) {
            const std::uint32_t c = Allocate(1);
            m_fat[f.last] = c;
            f.last = c;
            f.used = 0;
        }
        Write(ClusterSector(f.last) * kSector + f.used, std::vector<std::uint8_t>(e.begin(), e.end()));
        f.used += 32;
        ++m_entries;
    }

    std::uint32_t m_total;
    std::uint32_t m_spc;
    std::uint32_t m_spf = 0;
    std::vector<std::uint32_t> m_fat;
    std::uint32_t m_next = 3;
    std::uint32_t m_nextHigh = 0;
    std::map<std::uint32_t, Folder> m_folders;
    std::vector<std::uint8_t> m_image;
    std::uint64_t m_entries = 0;
    std::uint32_t m_serial = 0;
};

// A device over an image whose sectors past the bytes held read as zeros.
class ZeroTailDevice : public IStorageDevice {
public:
    ZeroTailDevice(const std::vector<std::uint8_t>& bytes, std::uint64_t sectorCount)
        : m_bytes(bytes), m_sectors(sectorCount) {}
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (first < 0 || count < 0 || static_cast<std::uint64_t>(first + count) > m_sectors) return 0;
        const std::uint64_t begin = static_cast<std::uint64_t>(first) * 512, end = begin + count * 512;
        auto* out = static_cast<std::uint8_t*>(buffer);
        const std::uint64_t held = std::min<std::uint64_t>(std::max<std::uint64_t>(m_bytes.size(), begin), end);
        std::copy(m_bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(begin, held)),
                  m_bytes.begin() + static_cast<std::ptrdiff_t>(held), out);
        std::fill(out + (held - begin), out + (end - begin), 0);
        return 1;
    }
    std::int64_t GetSectorCount() override { return static_cast<std::int64_t>(m_sectors); }
    std::uint32_t GetSectorSize() override { return 512; }
    int Open() override { return 1; }
    int Close() override { return 1; }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::uint64_t m_sectors;
};

}  // namespace fat_test
