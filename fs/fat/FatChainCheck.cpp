#include "fs/fat/FatChainCheck.h"

#include <algorithm>
#include <vector>

namespace {
std::uint32_t RawEntry(std::span<const std::uint8_t> t, unsigned width, std::uint32_t i) {
    const std::size_t off = std::size_t{i} * width;
    std::uint32_t v = 0;
    for (unsigned k = 0; k < width; ++k) v |= std::uint32_t{t[off + k]} << (8 * k);
    return v;
}

std::uint32_t UsableCount(std::span<const std::uint8_t> t, unsigned width, std::uint32_t count) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, t.size() / width));
}
}  // namespace

bool CheckEntries(std::span<const std::uint8_t> table, unsigned width, std::uint32_t count, std::uint32_t max) {
    count = UsableCount(table, width, count);
    // A copy of nothing but end and bad marks (ones written over it) names
    // no chain and no free cluster: it shows nothing of the volume.
    bool telling = count <= 2;
    for (std::uint32_t i = 2; i < count; ++i) {
        std::uint32_t v = RawEntry(table, width, i);
        if (v == 1 || v == i || (v >= count && v <= max)) return false;
        telling = telling || v <= max;
    }
    return telling;
}

// Each cluster records the cluster that links to it. A second, different
// predecessor is a cross-link. Walks that reach a cluster already entered by
// an earlier, completed walk stop there (that tail was checked), so the test
// stays linear even when chains were allocated back to front; reaching a
// cluster entered by the current walk again is a loop.
bool CheckChains(std::span<const std::uint8_t> table, unsigned width, std::uint32_t count, std::uint32_t max) {
    count = UsableCount(table, width, count);
    if (count < 3) return true;
    enum : std::uint8_t { kUnseen = 0, kThisWalk = 1, kDone = 2 };
    std::vector<std::uint32_t> pred(count, 0);
    std::vector<std::uint8_t> state(count, kUnseen);

    for (std::uint32_t s = 2; s < count; ++s) {
        if (pred[s] != 0) continue;
        std::uint32_t cur = s;
        std::uint64_t links = 0;
        state[s] = kThisWalk;
        bool loop = false;
        while (links < count) {
            std::uint32_t v = RawEntry(table, width, cur);
            if (v < 2 || v > max) break;
            std::uint32_t prev = cur;
            cur = v;  // < count: CheckEntries refused anything else
            if (pred[cur] == 0) {
                pred[cur] = prev;
            } else if (pred[cur] != prev) {
                return false;  // two chains join
            } else if (state[cur] == kThisWalk) {
                loop = true;
                break;
            } else {
                ++links;
                break;  // joined a tail an earlier walk already checked
            }
            if (state[cur] == kDone) {
                ++links;
                break;  // a former chain head: its tail was checked
            }
            state[cur] = kThisWalk;
            ++links;
        }
        if (loop || links + 2 >= count) return false;
        // Close the walk: everything it entered is now checked.
        for (std::uint32_t c = s; c < count && state[c] == kThisWalk;) {
            state[c] = kDone;
            std::uint32_t v = RawEntry(table, width, c);
            if (v < 2 || v > max) break;
            c = v;
        }
    }
    return true;
}
