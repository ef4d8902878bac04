// Writes folders and files into an exFAT volume made by mkfs.exfat, and
// deletes them, by editing the image byte by byte the way a file system
// does: entry sets with their checksums and name hashes, the allocation
// bitmap, FAT chains (or none for contiguous data), and cleared in-use bits
// on deletion.
#pragma once

#include "ExFatBuilder.h"
#include "platform/os/ByteReader.h"
#include "tests/support/ImageMaker.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace fat_test {

class ExFatTestWriter {
public:
    // A copy of the shared volume mkfs.exfat made (4 KiB clusters), or an
    // empty writer when the tool is missing.
    explicit ExFatTestWriter(int sizeMiB) {
        const qvtest::MadeImage& made = qvtest::Volume({std::uint64_t(sizeMiB) << 20, {"mkfs.exfat", "-c", "4K"}});
        if (!made.Ok()) return;
        m_image = qvtest::ReadFileBytes(made.path);
        platform::ByteReader r(m_image);
        m_fatOffset = r.U32Or(80);
        m_heap = r.U32Or(88);
        m_root = r.U32Or(96);
        m_spc = 1u << r.U8Or(109);
        // The bitmap's cluster is named by the 0x81 entry of the root.
        for (std::size_t off = 0; off < ClusterBytes(); off += 32) {
            const std::size_t at = ClusterOffset(m_root) + off;
            if (m_image[at] == 0x81) m_bitmap = r.U32Or(at + 20);
            if (m_image[at] == 0) break;
        }
        m_next = m_root + 1;
    }

    bool Ok() const { return !m_image.empty() && m_bitmap != 0; }
    std::vector<std::uint8_t>& Image() { return m_image; }
    std::uint32_t Root() const { return m_root; }
    std::uint32_t ClusterBytes() const { return m_spc * 512; }
    std::uint64_t ClusterSector(std::uint32_t c) const { return m_heap + std::uint64_t{c - 2} * m_spc; }

    // A folder of `clusters` clusters; with noFatChain its clusters are
    // consecutive and the FAT says nothing about them. Its first cluster.
    std::uint32_t AddFolder(std::uint32_t parent, const std::u16string& name, std::uint32_t clusters = 1,
                            bool noFatChain = false) {
        const std::uint32_t c = Allocate(clusters, !noFatChain);
        AddSet(parent, name, c, std::uint64_t{clusters} * ClusterBytes(), noFatChain, 0x10);
        return c;
    }
    // A folder of one cluster written into the lowest cluster the bitmap
    // calls free, as a driver does on a used volume (the cluster is zeroed,
    // whatever it held); its first cluster.
    std::uint32_t AddFolderInFreeClusters(std::uint32_t parent, const std::u16string& name) {
        std::uint32_t c = 2;
        while (Bit(c)) ++c;
        SetBit(c, true);
        SetFat(c, 0xFFFFFFFF);
        std::fill_n(m_image.begin() + static_cast<std::ptrdiff_t>(ClusterOffset(c)), ClusterBytes(), 0);
        m_folderBytes[c] = 0;
        m_next = std::max(m_next, c + 1);
        AddSet(parent, name, c, ClusterBytes(), false, 0x10);
        return c;
    }
    // A file with its content in consecutive clusters; its first cluster.
    std::uint32_t AddFile(std::uint32_t parent, const std::u16string& name, const std::vector<std::uint8_t>& content,
                          bool noFatChain = true) {
        const std::uint32_t clusters = static_cast<std::uint32_t>((content.size() + ClusterBytes() - 1) / ClusterBytes());
        const std::uint32_t c = clusters ? Allocate(clusters, !noFatChain) : 0;
        for (std::size_t i = 0; i < content.size(); ++i) m_image[ClusterOffset(c) + i] = content[i];
        AddSet(parent, name, c, content.size(), noFatChain, 0x20);
        return c;
    }
    // A file written as a driver writes on a used card: into the clusters
    // the bitmap calls free, lowest first, chained through the FAT (the
    // chain replaces whatever the FAT held for them). Its first cluster.
    std::uint32_t AddFileInFreeClusters(std::uint32_t parent, const std::u16string& name,
                                        const std::vector<std::uint8_t>& content) {
        const std::size_t clusters = (content.size() + ClusterBytes() - 1) / ClusterBytes();
        std::vector<std::uint32_t> taken;
        for (std::uint32_t c = 2; taken.size() < clusters && c < m_next + clusters; ++c)
            if (!Bit(c)) taken.push_back(c);
        for (std::size_t k = 0; k < taken.size(); ++k) {
            SetBit(taken[k], true);
            SetFat(taken[k], k + 1 < taken.size() ? taken[k + 1] : 0xFFFFFFFF);
            std::fill_n(m_image.begin() + static_cast<std::ptrdiff_t>(ClusterOffset(taken[k])), ClusterBytes(), 0);
            const std::size_t from = k * ClusterBytes();
            const std::size_t n = std::min<std::size_t>(ClusterBytes(), content.size() - from);
            std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(from), n,
                        m_image.begin() + static_cast<std::ptrdiff_t>(ClusterOffset(taken[k])));
            m_next = std::max(m_next, taken[k] + 1);
        }
        const std::uint32_t first = taken.empty() ? 0 : taken.front();
        AddSet(parent, name, first, content.size(), false, 0x20);
        return first;
    }

    // A deleted entry set whose stream entry states `firstCluster`,
    // `length` and `noFatChain` whatever the volume holds (its checksum and
    // name hash right): the bitmap and the FAT are left as they are.
    void AddDeletedSet(std::uint32_t folder, const std::u16string& name, std::uint32_t firstCluster,
                       std::uint64_t length, bool noFatChain) {
        AddSet(folder, name, firstCluster, length, noFatChain, 0x20, false);
    }

    // Deletes the entry set named `name` in the folder: in-use bits cleared,
    // its clusters freed in the bitmap; FAT entries stay as they were unless
    // `clearChain` (as some writers leave them: zeroed).
    bool Delete(std::uint32_t folder, const std::u16string& name, bool clearChain = false) {
        const std::size_t base = ClusterOffset(folder);
        for (std::size_t off = 0; off + 32 <= m_folderBytes[folder]; off += 32) {
            const std::size_t at = base + off;
            if (m_image[at] != 0x85 || SetName(at) != name) continue;
            const std::size_t count = 1 + m_image[at + 1];
            platform::ByteReader stream(std::span<const std::uint8_t>(m_image).subspan(at + 32, 32));
            const std::uint32_t first = stream.U32Or(20);
            const std::uint64_t length = stream.U64Or(24);
            for (std::size_t k = 0; k < count; ++k) m_image[at + 32 * k] &= 0x7F;
            for (std::uint64_t k = 0; first >= 2 && k < (length + ClusterBytes() - 1) / ClusterBytes(); ++k) {
                SetBit(static_cast<std::uint32_t>(first + k), false);
                if (clearChain) SetFat(static_cast<std::uint32_t>(first + k), 0);
            }
            return true;
        }
        return false;
    }

    // Writes `value` (`width` bytes) at `offset` of the in-use entry set named
    // `name` in the folder (0 is its file entry, 32 its stream entry) and
    // sets the set's checksum again, as a writer that put it there would;
    // with `deletedSet` the deleted set of that name, and with `keepSum` the
    // checksum stays as it was, as damage leaves it.
    bool SetEntryField(std::uint32_t folder, const std::u16string& name, std::size_t offset, std::uint64_t value,
                       int width, bool deletedSet = false, bool keepSum = false) {
        const std::size_t base = ClusterOffset(folder);
        for (std::size_t off = 0; off + 32 <= m_folderBytes[folder]; off += 32) {
            const std::size_t at = base + off;
            if (m_image[at] != (deletedSet ? 0x05 : 0x85) || SetName(at) != name) continue;
            const std::size_t bytes = 32 * (1 + std::size_t{m_image[at + 1]});
            std::vector<std::uint8_t> set(m_image.begin() + static_cast<std::ptrdiff_t>(at),
                                          m_image.begin() + static_cast<std::ptrdiff_t>(at + bytes));
            PutLE(set, offset, value, width);
            if (!keepSum) PutLE(set, 2, SetSum(set), 2);
            std::copy(set.begin(), set.end(), m_image.begin() + static_cast<std::ptrdiff_t>(at));
            return true;
        }
        return false;
    }

    // Renames the in-use set `name` to the shorter `shorter` in place, as a
    // writer that keeps the set's size does: its secondary count stays, the
    // name entries the new name does not need are left spare (all zeros, or
    // of type `spareType` with no characters), and the name length, name
    // hash and checksum are set again.
    bool ShortenName(std::uint32_t folder, const std::u16string& name, const std::u16string& shorter,
                     std::uint8_t spareType = 0) {
        const std::size_t base = ClusterOffset(folder);
        for (std::size_t off = 0; off + 32 <= m_folderBytes[folder]; off += 32) {
            const std::size_t at = base + off;
            if (m_image[at] != 0x85 || SetName(at) != name) continue;
            const std::size_t count = 1 + m_image[at + 1];
            const std::size_t needed = (shorter.size() + 14) / 15;
            if (needed + 2 > count) return false;
            std::u16string upper;
            for (char16_t ch : shorter) upper += ch < 0x80 ? static_cast<char16_t>(std::toupper(ch)) : ch;
            m_image[at + 32 + 3] = static_cast<std::uint8_t>(shorter.size());
            PutLE(m_image, at + 32 + 4, NameHash(upper), 2);
            for (std::size_t k = 2; k < count; ++k) {
                Entry32 e{};
                if (k - 2 < needed) e = NameEntry(shorter.substr((k - 2) * 15, 15));
                else e[0] = spareType;
                std::copy(e.begin(), e.end(), m_image.begin() + static_cast<std::ptrdiff_t>(at + 32 * k));
            }
            std::vector<std::uint8_t> set(m_image.begin() + static_cast<std::ptrdiff_t>(at),
                                          m_image.begin() + static_cast<std::ptrdiff_t>(at + 32 * count));
            PutLE(m_image, at + 2, SetSum(set), 2);
            return true;
        }
        return false;
    }

    // Marks a cluster allocated in the bitmap, as when another file takes it.
    void TakeCluster(std::uint32_t c) { SetBit(c, true); }

private:
    std::size_t ClusterOffset(std::uint32_t c) const { return static_cast<std::size_t>(ClusterSector(c) * 512); }

    bool Bit(std::uint32_t c) const {
        return (m_image[ClusterOffset(m_bitmap) + (c - 2) / 8] >> ((c - 2) % 8)) & 1;
    }
    void SetBit(std::uint32_t c, bool on) {
        const std::size_t at = ClusterOffset(m_bitmap) + (c - 2) / 8;
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << ((c - 2) % 8));
        m_image[at] = on ? (m_image[at] | bit) : (m_image[at] & ~bit);
    }
    void SetFat(std::uint32_t c, std::uint32_t value) { PutLE(m_image, m_fatOffset * 512 + std::size_t{c} * 4, value, 4); }

    std::uint32_t Allocate(std::uint32_t clusters, bool chain) {
        const std::uint32_t c = m_next;
        m_next += clusters;
        for (std::uint32_t k = 0; k < clusters; ++k) {
            SetBit(c + k, true);
            if (chain) SetFat(c + k, k + 1 < clusters ? c + k + 1 : 0xFFFFFFFF);
            std::fill_n(m_image.begin() + static_cast<std::ptrdiff_t>(ClusterOffset(c + k)), ClusterBytes(), 0);
        }
        return c;
    }

    void AddSet(std::uint32_t folder, const std::u16string& name, std::uint32_t first, std::uint64_t length,
                bool noFatChain, std::uint16_t attributes, bool inUse = true) {
        std::u16string upper;
        for (char16_t ch : name) upper += ch < 0x80 ? static_cast<char16_t>(std::toupper(ch)) : ch;
        const std::size_t nameEntries = (name.size() + 14) / 15;
        std::vector<Entry32> entries = {FileEntry(static_cast<std::uint8_t>(1 + nameEntries), attributes),
                                        StreamEntry(static_cast<std::uint8_t>(name.size()), first, length, noFatChain,
                                                    NameHash(upper))};
        for (std::size_t i = 0; i < nameEntries; ++i) entries.push_back(NameEntry(name.substr(i * 15, 15)));
        std::vector<std::uint8_t> set;
        for (auto& e : entries) set.insert(set.end(), e.begin(), e.end());
        if (!inUse)
            for (std::size_t at = 0; at < set.size(); at += 32) set[at] &= 0x7F;
        PutLE(set, 2, SetSum(set), 2);
        // The root starts with mkfs.exfat's own entries.
        std::size_t& used = m_folderBytes[folder];
        if (folder == m_root && used == 0)
            while (m_image[ClusterOffset(m_root) + used] != 0) used += 32;
        std::copy(set.begin(), set.end(), m_image.begin() + static_cast<std::ptrdiff_t>(ClusterOffset(folder) + used));
        used += set.size();
    }

    std::u16string SetName(std::size_t at) const {
        std::u16string out;
        const std::size_t count = 1 + m_image[at + 1];
        for (std::size_t k = 2; k < count; ++k)
            for (std::size_t u = 0; u < 15; ++u) {
                const char16_t ch = static_cast<char16_t>(m_image[at + 32 * k + 2 + 2 * u] |
                                                          (m_image[at + 32 * k + 3 + 2 * u] << 8));
                if (!ch) return out;
                out += ch;
            }
        return out;
    }

    std::vector<std::uint8_t> m_image;
    std::uint32_t m_fatOffset = 0, m_heap = 0, m_root = 0, m_spc = 1, m_bitmap = 0, m_next = 0;
    std::map<std::uint32_t, std::size_t> m_folderBytes;
};

}  // namespace fat_test
