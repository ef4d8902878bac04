/*
 * Lists the direct children of a compound file's root storage and tells from their stream names
 * whether it holds a Word or Excel document. Reader checks the header, gathers the allocation
 * table's sector numbers, follows the directory's chain with their help and then walks the tree of
 * entries. All reading goes through one callback, so buffers and files share the code. A failed
 * read, a looping chain or a link outside the directory gives no result instead of a partial list.
 */
#include "browser/preview/CompoundFile.h"

#include <algorithm>

#include "platform/os/ByteReader.h"
#include "platform/os/ReadOnlyFile.h"

namespace FileSelCtrl {
namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kDirEntrySize = 128;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint8_t kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5;

// readAt_ is a reference, so the callback has to outlive the Reader; ReadCompoundFile makes and
// drops the Reader within one call.
class Reader {
public:
    Reader(std::uint64_t size, const CompoundReadAt& readAt) : size_(size), readAt_(readAt) {}

    std::optional<CompoundFile> Run() {
        std::vector<std::uint8_t> header(kHeaderSize);
        if (size_ < kHeaderSize || !readAt_(0, header)) return std::nullopt;
        const platform::ByteReader h(header.data(), header.size());
        if (!std::equal(std::begin(kSignature), std::end(kSignature), header.begin())) return std::nullopt;
        const std::uint16_t shift = h.U16Or(0x1E);
        if (h.U16Or(0x1C) != 0xFFFE || (shift != 9 && shift != 12)) return std::nullopt;
        sectorSize_ = std::size_t{1} << shift;
        // In a file of 1512 bytes with 512-byte sectors, (1000 + 511) / 512 gives 2, the second
        // holding 488 bytes.
        sectorCount_ = (size_ - kHeaderSize + sectorSize_ - 1) / sectorSize_;  // a short last sector counts
        if (!ReadFatSectors(h)) return std::nullopt;
        return ReadRootEntries(h.U32Or(0x30, kNoStream));
    }

private:
    // The marks above the regular range, such as the end of a chain, fail here, so the directory
    // loop ends without a test of its own for them.
    bool IsSector(std::uint32_t n) const { return n <= kMaxRegularSector && n < sectorCount_; }

    // The sector's bytes; a short last sector is padded with zeros.
    std::optional<std::vector<std::uint8_t>> Sector(std::uint32_t n) const {
        if (!IsSector(n)) return std::nullopt;
        // The header takes the place of one sector, so with 512-byte sectors sector 0 starts at
        // 512 and sector 1 at 1024.
        const std::uint64_t offset = (std::uint64_t{n} + 1) * sectorSize_;
        std::vector<std::uint8_t> out(sectorSize_, 0);
        const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(sectorSize_, size_ - offset));
        if (!readAt_(offset, std::span(out).first(have))) return std::nullopt;
        return out;
    }

    // The sector numbers of the allocation table, from the header's list and its continuation chain.
    bool ReadFatSectors(const platform::ByteReader& h) {
        const std::uint32_t count = h.U32Or(0x2C);
        // A count above the number of sectors is refused, which also bounds how far fat_ can grow.
        if (count == 0 || count > sectorCount_) return false;
        for (std::size_t i = 0; i < kHeaderDifatEntries && fat_.size() < count; ++i) fat_.push_back(h.U32Or(0x4C + 4 * i));
        std::uint32_t next = h.U32Or(0x44, kNoStream);
        const std::size_t perSector = sectorSize_ / 4 - 1;  // the last entry links to the next list sector
        for (std::uint64_t steps = 0; fat_.size() < count; ++steps) {
            // A list that has taken as many steps as there are sectors and still goes on must have
            // come back on itself.
            if (steps >= sectorCount_) return false;
            const auto sector = Sector(next);
            if (!sector) return false;
            const platform::ByteReader r(sector->data(), sector->size());
            for (std::size_t i = 0; i < perSector && fat_.size() < count; ++i) fat_.push_back(r.U32Or(4 * i));
            next = r.U32Or(4 * perSector, kNoStream);
        }
        return std::all_of(fat_.begin(), fat_.end(), [this](std::uint32_t s) { return IsSector(s); });
    }

    // With 128 entries per 512-byte sector, sector 300 has its link in table sector 300 / 128 = 2,
    // entry 44, byte 176.
    std::optional<std::uint32_t> NextInChain(std::uint32_t n) const {
        const std::size_t perSector = sectorSize_ / 4;
        if (n / perSector >= fat_.size()) return std::nullopt;
        const auto sector = Sector(fat_[n / perSector]);
        if (!sector) return std::nullopt;
        return platform::ByteReader(sector->data(), sector->size()).U32(4 * (n % perSector));
    }

    std::optional<CompoundFile> ReadRootEntries(std::uint32_t first) {
        std::vector<std::vector<std::uint8_t>> entries;
        std::uint32_t n = first;
        for (std::uint64_t steps = 0; IsSector(n); ++steps) {
            if (steps >= sectorCount_) return std::nullopt;  // the chain loops
            const auto sector = Sector(n);
            if (!sector) return std::nullopt;
            // Entries keep their order in the chain, because the links between them are indexes
            // into this list.
            for (std::size_t at = 0; at + kDirEntrySize <= sector->size(); at += kDirEntrySize)
                entries.emplace_back(sector->begin() + at, sector->begin() + at + kDirEntrySize);
            const auto next = NextInChain(n);
            if (!next) return std::nullopt;
            n = *next;
        }
        if (entries.empty() || entries[0][0x42] != kTypeRoot) return std::nullopt;
        return CollectChildren(entries);
    }

    // Starts at the root's child link and follows the two sibling links of each entry. A storage's
    // own child link is not followed, so deeper levels stay out. The explicit stack keeps a long
    // one-sided tree from using up the call stack.
    static std::optional<CompoundFile> CollectChildren(const std::vector<std::vector<std::uint8_t>>& entries) {
        CompoundFile file;
        std::vector<bool> seen(entries.size(), false);
        std::vector<std::uint32_t> pending{platform::ByteReader(entries[0].data(), kDirEntrySize).U32Or(0x4C, kNoStream)};
        while (!pending.empty()) {
            const std::uint32_t i = pending.back();
            pending.pop_back();
            if (i == kNoStream) continue;
            if (i >= entries.size() || seen[i]) return std::nullopt;  // a link out of the table or a loop
            seen[i] = true;
            const platform::ByteReader e(entries[i].data(), kDirEntrySize);
            const std::uint8_t type = e.U8Or(0x42);
            const std::uint16_t nameBytes = e.U16Or(0x40);
            // The length counts the closing zero: a 4-letter name takes 10 bytes, and the loop
            // copies characters 0 to 3. An entry of another type or length is left out, but its
            // siblings are still visited.
            if ((type == kTypeStorage || type == kTypeStream) && nameBytes >= 2 && nameBytes <= 64 && nameBytes % 2 == 0) {
                CompoundEntry entry{{}, type};
                for (std::size_t c = 0; c + 1 < nameBytes / 2u; ++c) entry.name += static_cast<char16_t>(e.U16Or(2 * c));
                file.rootEntries.push_back(std::move(entry));
            }
            pending.push_back(e.U32Or(0x44, kNoStream));
            pending.push_back(e.U32Or(0x48, kNoStream));
        }
        return file;
    }

    std::uint64_t size_;
    const CompoundReadAt& readAt_;
    std::size_t sectorSize_ = 512;
    std::uint64_t sectorCount_ = 0;
    std::vector<std::uint32_t> fat_;
};

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

// Storages of the same name do not count. Only ASCII letters are compared without regard to case.
bool CompoundFile::HasStream(std::u16string_view name) const {
    return std::any_of(rootEntries.begin(), rootEntries.end(), [name](const CompoundEntry& e) {
        return e.type == kTypeStream &&
               std::equal(e.name.begin(), e.name.end(), name.begin(), name.end(),
                          [](char16_t a, char16_t b) { return Upper(a) == Upper(b); });
    });
}

std::optional<CompoundFile> ReadCompoundFile(std::uint64_t fileSize, const CompoundReadAt& readAt) {
    return Reader(fileSize, readAt).Run();
}

std::optional<CompoundFile> ReadCompoundFile(std::span<const std::uint8_t> bytes) {
    const CompoundReadAt readAt = [bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
        // The range is checked before the copy, so a sector past the end of the buffer becomes a
        // failed read.
        if (!platform::InRange(bytes.size(), offset, out.size())) return false;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    };
    return ReadCompoundFile(bytes.size(), readAt);
}

std::optional<CompoundFile> OpenCompoundFile(const std::string& path) {
    const platform::ReadOnlyFile file(path);
    const std::int64_t size = file.RegularFileSize();
    if (size < 0) return std::nullopt;
    const CompoundReadAt readAt = [&file](std::uint64_t offset, std::span<std::uint8_t> out) {
        // A read that brings fewer bytes than asked counts as failed.
        return file.ReadAt(offset, out) == static_cast<std::int64_t>(out.size());
    };
    return ReadCompoundFile(static_cast<std::uint64_t>(size), readAt);
}

bool HasWordDocumentStream(const CompoundFile& file) { return file.HasStream(u"WordDocument"); }

bool HasWorkbookStream(const CompoundFile& file) { return file.HasStream(u"Book") || file.HasStream(u"Workbook"); }

// A file that cannot be opened or parsed gives false, the same as one with none of these streams.
bool IsWordOrExcelCompoundFile(const std::string& path) {
    const auto file = OpenCompoundFile(path);
    return file && (HasWordDocumentStream(*file) || HasWorkbookStream(*file));
}

}  // namespace FileSelCtrl
