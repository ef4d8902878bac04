/*
 * Supplies the behaviour devices inherit: marked reads, the damage map lookup and the 512-byte
 * view. A marked read tries the whole request strictly first; when that fails, PieceReader narrows
 * down the failing places, and AddUnreadSpan lists what stays unread. The damage map lookup passes
 * inward from device to device until one overrides it or no inner device is left.
 */
#include "storage/IStorageDevice.h"

#include "storage/CSimulateStorageDevice.h"
#include "storage/DamageMap.h"

#include <algorithm>
#include <cstring>
#include <iterator>

IStorageDevice::~IStorageDevice() = default;

namespace {

constexpr std::int64_t kPieceSectors[] = {128, 8, 1};

struct PieceReader {
    IStorageDevice& device;
    std::int64_t sectorSize;
    SectorSpans* unread;

    // Sizes not below `count` are skipped, since a read of that very range has just failed. A
    // failed request of 100 sectors goes to pieces of 8, the last one of 4; a failed single sector
    // runs out of sizes and is zeroed and listed.
    void Read(unsigned char* at, std::int64_t sector, std::int64_t count, std::size_t level) {
        while (level < std::size(kPieceSectors) && kPieceSectors[level] >= count) ++level;
        if (level >= std::size(kPieceSectors)) {
            std::memset(at, 0, static_cast<std::size_t>(count * sectorSize));
            AddUnreadSpan(unread, SectorSpan{sector, sector + count});
            return;
        }
        const std::int64_t piece = kPieceSectors[level];
        for (std::int64_t s = 0; s < count; s += piece) {
            const std::int64_t m = std::min(piece, count - s);
            unsigned char* p = at + s * sectorSize;
            if (!device.ReadSectorsStrict(p, sector + s, m)) Read(p, sector + s, m, level + 1);
        }
    }
};

}  // namespace

void AddUnreadSpan(SectorSpans* spans, SectorSpan span) {
    if (!spans || span.end <= span.first) return;
    // Only the last span is looked at, so callers must add in ascending order: [10, 12) then [12,
    // 15) becomes [10, 15).
    if (!spans->empty() && spans->back().end >= span.first) {
        spans->back().end = std::max(spans->back().end, span.end);
        return;
    }
    spans->push_back(span);
}

int IStorageDevice::ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count,
                                      SectorSpans* unread, StepOverUse) {
    if (unread) unread->clear();
    if (count <= 0) return count == 0 ? 1 : 0;
    if (!buffer || firstSector < 0 || firstSector >= GetSectorCount()) return 0;
    if (ReadSectorsStrict(buffer, firstSector, count)) return 1;
    PieceReader{*this, static_cast<std::int64_t>(GetSectorSize()), unread}.Read(static_cast<unsigned char*>(buffer),
                                                                               firstSector, count, 0);
    return 1;
}

DamageMap* IStorageDevice::GetDamageMap() {
    IStorageDevice* inner = GetInnerDevice();
    return inner ? inner->GetDamageMap() : DamageMap::None();
}

IStorageDevice* IStorageDevice::Get512ByteSectorView() {
    if (GetSectorSize() == 512) return this;
    // Several threads (scan, writer, previews) may ask at once; make one view.
    std::call_once(m_viewOnce, [this] { m_view512 = std::make_unique<CSimulateStorageDevice>(this); });
    return m_view512.get();
}
