/*
 * Supplies the high 16 bits of a start cluster from a single pass over the siblings. The pass
 * keeps the nearest deleted sibling, the nearest live one on each side in time, and the end of the
 * extent that starts highest. The branches after it then run in order of precedence, the deleted
 * sibling first. Times must come from DosSeconds on both sides, since only their differences
 * count.
 */
#include "fs/fat/FatStartClusterGuess.h"

#include "platform/os/FileTime.h"

namespace {

constexpr std::int64_t kHalf = 0x10000;
constexpr std::int64_t kLargestSize10 = 0x19000000;

std::int64_t Clusters(std::int64_t size, std::int64_t clusterBytes) { return (size + clusterBytes - 1) / clusterBytes; }

// The nearest live sibling on one side in time. The distance limit starts at the entry's own time,
// and an equal distance replaces the earlier pick, so the last of several ties wins.
struct Side {
    bool exists = false;
    std::int64_t high = 0, start = 0, size = 0, best;
    explicit Side(std::int64_t t) : best(t) {}
    void Offer(const StartClusterSibling& s, std::int64_t distance) {
        exists = true;
        if (distance > best) return;
        high = s.startCluster >> 16;
        start = s.startCluster;
        size = s.size;
        best = distance;
    }
};

// r when it lies within the highest extent in use and that reaches past the
// first 64 Ki clusters, else the low half alone.
std::int64_t Bounded(std::int64_t r, std::int64_t highestEnd, std::int64_t low) {
    return r <= highestEnd && highestEnd >= kHalf ? r : low;
}

}  // namespace

std::int64_t ReconstructStartCluster(std::span<const StartClusterSibling> siblings, std::int64_t size,
                                     std::int64_t cluster, std::int64_t time, std::int64_t clusterBytes) {
    if ((cluster >> 16) != 0 || clusterBytes <= 0) return cluster;
    const std::int64_t low = cluster & 0xFFFF;
    bool haveDeleted = false;
    std::int64_t deletedDistance = 0, d = 0, dz = 0;
    std::int64_t highest = 0, highestEnd = 0;
    Side older(time), newer(time);
    for (const StartClusterSibling& s : siblings) {
        if (!s.time || s.size / 10 > kLargestSize10) continue;
        const std::int64_t t = *s.time;
        if (s.deleted) {
            if (t <= time && (!haveDeleted || time - t <= deletedDistance)) {
                haveDeleted = true;
                deletedDistance = time - t;
                d = s.startCluster;
                dz = s.size;
            }
            continue;
        }
        const std::int64_t start = s.startCluster;
        if (start > highest) {
            highest = start;
            highestEnd = start + Clusters(s.size, clusterBytes);
        }
        if (t <= time) older.Offer(s, time - t);
        else newer.Offer(s, t - time);
    }
    // Example: d = 0x1FFF0 with 0x20 clusters of data ends at 0x20010, which rounds down to block
    // 0x20000, so cluster 0x15 becomes 0x20015.
    if (haveDeleted && d > kHalf && size > 0) return (d + Clusters(dz, clusterBytes)) / kHalf * kHalf + cluster;
    const std::int64_t fromOlder = older.high * kHalf + low;
    const std::int64_t fromNewer = newer.high * kHalf + low;
    if (older.high >= 1 && newer.high >= 1) return older.best > newer.best ? fromNewer : fromOlder;
    if (older.high == 0 && newer.high == 0) {
        // With no newer sibling, an older file that starts in the first block and runs past it
        // puts this entry in the second.
        if (older.exists && !newer.exists && older.start + Clusters(older.size, clusterBytes) > kHalf) return low + kHalf;
        return low;
    }
    if (older.high >= 1) {
        if (older.best > newer.best) return low;
        if (older.best == newer.best) return fromOlder;
        return Bounded(fromOlder, highestEnd, low);
    }
    if (older.best > newer.best) return Bounded(fromNewer, highestEnd, low);
    // The older file starts in the first block; if the bytes left there cannot hold it, it spills
    // over, which speaks for the newer side's block.
    if ((kHalf - older.start) * clusterBytes < older.size) return Bounded(fromNewer, highestEnd, low);
    return low;
}

std::optional<std::int64_t> DosSeconds(std::uint64_t fileTime) {
    std::uint16_t date = 0, dosTime = 0;
    if (fileTime == 0 || !platform::FileTimeToDosDateTime(fileTime, &date, &dosTime)) return std::nullopt;
    const std::int64_t year = (date >> 9) + 1980, month = (date >> 5) & 0x0F, day = date & 0x1F;
    // Days from the civil calendar (proleptic Gregorian), then the time of day.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = y / 400, yoe = y - era * 400;
    // Counts days from 1 March, so a leap day falls at the year's end: 1 March gives 0, 1 January
    // 306.
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return days * 86400 + (dosTime >> 11) * 3600 + ((dosTime >> 5) & 0x3F) * 60 + 2 * (dosTime & 0x1F);
}
