#include "carving/analysers/archive/ZipEndRecord.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "carving/analysers/archive/ZipRecord.h"
#include "engine/content/ZipLayout.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

namespace {

using E = zip_layout::End;
constexpr std::string_view kEndSignature = "PK\x05\x06";

// Whether every byte is zero: the first is, and each equals the one after it.
bool AllZero(SectorView bytes) {
    return !bytes.empty() && bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0;
}

constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;
// A ZIP64 archive's end record and its locator, right before the end record.
constexpr std::uint64_t kEnd64Length = 56;
constexpr std::uint64_t kLocator64Length = 20;
constexpr std::uint64_t kEnd64Before = kEnd64Length + kLocator64Length;

// The central directory an end record names.
struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t before = 0;  // the bytes between the directory's end and the end record
};

// The directory of a ZIP64 archive whose end record is at `at`: its ZIP64
// end record (without extensible data) and locator right before it, the
// locator pointing at the ZIP64 end record where the directory ends.
std::optional<Directory> Zip64Directory(SectorWindow& window, std::uint64_t at) {
    if (at < kEnd64Before) return std::nullopt;
    const SectorView locator = window.GetSector(at - kLocator64Length);
    const auto locatorSignature = platform::le32(locator, 0);
    const auto pointed = platform::le64(locator, 8);
    if (locatorSignature != 0x07064B50 || !pointed) return std::nullopt;
    // Its place is the locator's, whatever its own size field says.
    if (Zip64EndRecordExtent(window, at - kEnd64Before) != kEnd64Length) return std::nullopt;
    const SectorView end64 = window.GetSector(at - kEnd64Before);
    const auto size = platform::le64(end64, 40), offset = platform::le64(end64, 48);
    if (!size || !offset || *offset > UINT64_MAX - *size || *offset + *size != *pointed) return std::nullopt;
    return Directory{*offset, *size, kEnd64Before};
}

// The directory the end record at `at` names: nothing when the record is
// cut short or its directory could not hold one central header.
std::optional<Directory> NamedDirectory(SectorWindow& window, std::uint64_t at) {
    const SectorView view = window.GetSector(at);
    const platform::ByteReader r(view);
    const auto size = r.U32(E::kDirectorySize), offset = r.U32(E::kDirectoryOffset);
    if (!size || !offset || !r.U16(E::kCommentLength) || view.size() < E::kFixed) return std::nullopt;
    std::optional<Directory> directory = Directory{*offset, *size, 0};
    if (*offset == kAllOnes || *size == kAllOnes) directory = Zip64Directory(window, at);
    if (!directory || directory->size < zip_layout::Central::kFixed ||
        directory->offset > UINT64_MAX - directory->size - directory->before)
        return std::nullopt;
    return directory;
}

// How far before the end record at `at` the archive it would close starts
// (its central directory's offset plus size, and a ZIP64 archive's end
// records after it).
std::optional<std::uint64_t> ClaimedReach(SectorWindow& window, std::uint64_t at) {
    const auto directory = NamedDirectory(window, at);
    if (!directory) return std::nullopt;
    return directory->offset + directory->size + directory->before;
}

// The record at `at` when it closes the archive: its central directory ends
// where it starts and begins with a central header. Every read is through
// the window, so the view of the caller is not used after this.
std::optional<ZipEndRecord> ClosingRecord(SectorWindow& window, std::uint64_t at) {
    const auto directory = NamedDirectory(window, at);
    if (!directory || directory->offset + directory->size + directory->before != at) return std::nullopt;
    const auto comment = platform::le16(window.GetSector(at), E::kCommentLength);
    if (!comment) return std::nullopt;
    ZipEndRecord record{at, E::kFixed + *comment, directory->offset};
    if (ZipRecordKindOf(window.GetSector(record.directoryOffset)) != ZipRecordKind::Central) return std::nullopt;
    return record;
}

}  // namespace

std::optional<ZipEndRecord> ZipEndSearch::Find(SectorWindow& window, IStorageDevice* device, std::int64_t startSector,
                                               std::uint64_t from, std::uint64_t bound) {
    const std::uint64_t s = window.SectorSize();
    const std::uint64_t blockBytes = static_cast<std::uint64_t>(window.BlockSectors()) * s;
    if (blockBytes == 0 || startSector < 0) return std::nullopt;
    // Every sector that starts before the bound is searched whole.
    const std::uint64_t boundEnd = bound % s == 0 ? bound : (bound > UINT64_MAX - s ? UINT64_MAX : (bound / s + 1) * s);
    // The device byte of the window's first byte; runs are remembered in
    // device bytes, so every archive's search can use them.
    std::uint64_t base = 0;
    const bool remember = !__builtin_mul_overflow(static_cast<std::uint64_t>(startSector), s, &base) &&
                          boundEnd <= UINT64_MAX - base;
    std::uint64_t pos = from;
    bool extend = false;  // the run remembered goes on where this search reads
    if (remember && pos < bound && Covers(device, base + pos)) {
        // Only the end records that claim this archive's start can close it.
        if (const auto claims = closing_.find(base); claims != closing_.end()) {
            const std::vector<std::uint64_t>& ats = claims->second;
            for (auto it = std::lower_bound(ats.begin(), ats.end(), base + pos); it != ats.end(); ++it) {
                if (*it >= base + boundEnd) return std::nullopt;
                if (const auto record = ClosingRecord(window, *it - base)) return record;
            }
        }
        if (zeros_ || end_ >= base + boundEnd) return std::nullopt;
        pos = end_ - base;
        extend = !full_;
    } else if (remember && pos < bound) {
        BeginRun(device, base + pos);
        extend = !firstSector_.empty();
    }
    while (pos < bound) {
        // One load at a time: its sectors from `pos` on, searched at once; the
        // view holds the next sector's first bytes too (unless the device
        // ends), so a signature across the load's end is whole.
        const SectorView view = window.GetSector(pos);
        if (view.empty()) return std::nullopt;
        const std::uint64_t end = std::min(pos + std::min<std::uint64_t>(view.size(), blockBytes - pos % blockBytes), boundEnd);
        const std::size_t searched = static_cast<std::size_t>(end - pos + kEndSignature.size() - 1);
        const auto hit = FindBytes(view, searched, kEndSignature);
        const std::uint64_t at = hit ? pos + *hit : end;
        // A sector of zeros before the signature (or before the load's end)
        // is free space after a cut archive: the search gives up there.
        for (std::uint64_t sector = (pos + s - 1) / s * s; sector < std::min(at, end); sector += s) {
            const SectorView bytes = view.subspan(static_cast<std::size_t>(sector - pos));
            if (bytes.size() < s || !AllZero(bytes.first(static_cast<std::size_t>(s)))) continue;
            if (extend) {
                end_ = base + sector;
                zeros_ = true;
            }
            return std::nullopt;
        }
        if (!hit || at >= end) {
            pos = end;
            if (extend) end_ = base + pos;
            continue;
        }
        if (extend) {
            const std::optional<std::uint64_t> reach = ClaimedReach(window, at);
            NoteSignature(base + at, reach && *reach <= base + at ? std::optional(base + at - *reach) : std::nullopt);
        }
        extend = extend && !full_;
        if (const auto record = ClosingRecord(window, at)) return record;
        pos = at + 1;
    }
    return std::nullopt;
}

void ZipEndSearch::Forget() {
    signatures_.clear();
    closing_.clear();
    firstSector_.clear();
    start_ = end_ = 0;
    zeros_ = full_ = false;
}

bool ZipEndSearch::Covers(IStorageDevice* device, std::uint64_t at) const {
    if (firstSector_.empty() || at < start_ || at > end_ || !device || device->GetSectorSize() != sectorSize_) return false;
    return ReadDeviceSector(device, static_cast<std::int64_t>(start_ / sectorSize_)) == firstSector_;
}

void ZipEndSearch::BeginRun(IStorageDevice* device, std::uint64_t at) {
    Forget();
    if (!device || device->GetSectorSize() == 0) return;
    sectorSize_ = device->GetSectorSize();
    start_ = end_ = at;
    firstSector_ = ReadDeviceSector(device, static_cast<std::int64_t>(at / sectorSize_));
}

void ZipEndSearch::NoteSignature(std::uint64_t at, std::optional<std::uint64_t> closes) {
    if (signatures_.size() >= kMostSignatures) {
        full_ = true;  // the run ends before this one
        return;
    }
    signatures_.push_back(at);
    if (closes) closing_[*closes].push_back(at);
    end_ = at + 1;
}
