#include "fs/fat/FatDirClusterLinks.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

constexpr std::size_t kEntryBytes = 32;
constexpr std::uint8_t kLongNameAttribute = 0x0F;
constexpr std::uint8_t kDeletedMark = 0xE5;
constexpr std::uint8_t kLastLongNamePart = 0x40;
// The longest name takes 20 long-name entries, then its short entry.
constexpr std::size_t kHeadEntries = 21;

std::uint8_t ShortNameChecksum(const std::uint8_t* name) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

bool IsLongNamePart(platform::Bytes e) { return e[11] == kLongNameAttribute; }

// The checksum a head continues a long name of: a long-name part's own, or
// the one of its short entry; none for a head that cannot go on with a name.
bool ContinuationKey(const std::vector<std::uint8_t>& head, std::uint8_t& key) {
    if (head.size() < kEntryBytes || head[0] == 0) return false;
    const platform::Bytes first(head.data(), kEntryBytes);
    if (IsLongNamePart(first)) {
        key = first[13];
        return true;
    }
    if (first[0] == kDeletedMark) return false;
    key = ShortNameChecksum(first.data());
    return true;
}

}  // namespace

DirClusterPiece DescribeDirCluster(std::uint32_t cluster, platform::Bytes bytes) {
    DirClusterPiece piece;
    piece.cluster = cluster;
    const std::size_t length = bytes.size() - bytes.size() % kEntryBytes;
    piece.head.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, kHeadEntries * kEntryBytes)));
    if (length == 0) return piece;
    const platform::Bytes first = bytes.first(kEntryBytes);
    piece.opensWhole = first[0] != 0 && (!IsLongNamePart(first) || (first[0] & kLastLongNamePart) != 0);
    std::size_t runStart = length;
    piece.full = true;
    for (std::size_t off = 0; off < length; off += kEntryBytes) {
        const platform::Bytes e = bytes.subspan(off, kEntryBytes);
        if (e[0] == 0) {
            piece.full = false;
            runStart = length;
            break;
        }
        if (IsLongNamePart(e)) {
            if (runStart == length) runStart = off;
        } else {
            runStart = length;
        }
    }
    piece.tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(runStart), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    return piece;
}

// A deleted short entry has lost its first byte, so its checksum tells
// nothing: there at least one more long-name entry must come first.
bool CompletesLongName(const std::vector<std::uint8_t>& run, platform::Bytes next) {
    if (run.empty() || run.size() % kEntryBytes != 0) return false;
    const std::uint8_t* last = run.data() + run.size() - kEntryBytes;
    const std::uint8_t checksum = last[13];
    // The number the next entry must carry, 0 for the short entry; -1 unknown.
    int expected = last[0] == kDeletedMark ? -1 : (last[0] & 0x1F) - 1;
    std::size_t entries = run.size() / kEntryBytes;
    for (std::size_t off = 0; off + kEntryBytes <= next.size(); off += kEntryBytes, ++entries) {
        if (entries > 20) return false;
        const platform::Bytes e = next.subspan(off, kEntryBytes);
        if (IsLongNamePart(e)) {
            if (e[13] != checksum) return false;
            if (e[0] != kDeletedMark) {
                if ((e[0] & kLastLongNamePart) != 0 || (expected >= 0 && (e[0] & 0x1F) != expected)) return false;
                expected = (e[0] & 0x1F) - 1;
            } else if (expected == 0) {
                return false;
            } else if (expected > 0) {
                --expected;
            }
            continue;
        }
        if (expected > 0) return false;
        if (e[0] == kDeletedMark) return off > 0;
        return ShortNameChecksum(e.data()) == checksum;
    }
    return false;
}

std::vector<std::size_t> LinkDirClusters(const std::vector<DirClusterPiece>& pieces, std::size_t folderEnds) {
    std::vector<std::size_t> next(pieces.size(), kNoPiece);
    std::vector<bool> hasPredecessor(pieces.size(), false);
    std::array<std::vector<std::size_t>, 256> byKey;
    std::unordered_map<std::uint32_t, std::size_t> byCluster;
    for (std::size_t i = folderEnds; i < pieces.size(); ++i) {
        std::uint8_t key = 0;
        if (ContinuationKey(pieces[i].head, key)) byKey[key].push_back(i);
        byCluster.emplace(pieces[i].cluster, i);
    }
    // The nearest behind `from` (by cluster number), else the lowest.
    const auto better = [&](std::size_t candidate, std::size_t best, std::uint32_t from) {
        if (best == kNoPiece) return true;
        const bool candidateBehind = pieces[candidate].cluster > from, bestBehind = pieces[best].cluster > from;
        if (candidateBehind != bestBehind) return candidateBehind;
        return pieces[candidate].cluster < pieces[best].cluster;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const DirClusterPiece& p = pieces[i];
        if (p.tail.empty()) continue;
        std::size_t best = kNoPiece;
        for (std::size_t c : byKey[p.tail[p.tail.size() - kEntryBytes + 13]])
            if (c != i && !hasPredecessor[c] && better(c, best, p.cluster) && CompletesLongName(p.tail, pieces[c].head))
                best = c;
        if (best == kNoPiece) continue;
        next[i] = best;
        hasPredecessor[best] = true;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const DirClusterPiece& p = pieces[i];
        if (next[i] != kNoPiece || !p.full || !p.tail.empty()) continue;
        const auto behind = byCluster.find(p.cluster + 1);
        if (behind == byCluster.end() || hasPredecessor[behind->second] || !pieces[behind->second].opensWhole) continue;
        next[i] = behind->second;
        hasPredecessor[behind->second] = true;
    }
    // One folder left that went on past a full cluster and one run of lost
    // clusters left that opens with a whole entry behind it: one folder.
    std::size_t end = kNoPiece, head = kNoPiece;
    int ends = 0, heads = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (next[i] == kNoPiece && pieces[i].full && pieces[i].tail.empty()) {
            end = i;
            ++ends;
        }
        if (i >= folderEnds && !hasPredecessor[i] && pieces[i].opensWhole) {
            head = i;
            ++heads;
        }
    }
    if (ends != 1 || heads != 1 || pieces[head].cluster <= pieces[end].cluster) return next;
    // Not when the end is part of the head's own run.
    std::size_t steps = 0;
    for (std::size_t k = head; k != kNoPiece && steps <= pieces.size(); k = next[k], ++steps)
        if (k == end) return next;
    next[end] = head;
    return next;
}
