/*
 * Walks directory sectors entry by entry, gathers file, stream and name entries into sets and puts
 * those whose checksum holds into the fragment under way. A set still open at the end of one
 * AnalyzeSector call goes on in the next, so the sectors of a run have to come in order. A set cut
 * in two is kept as a head or a tail until its other part turns up; the join is then noted by
 * sector number. TakeFragment closes and hands out the fragment, FindSuccessor and FindPredecessor
 * read the joins, and Flush drops all that was gathered.
 */
#include "fs/fat/ExFatEntrySetCollector.h"

#include "fs/fat/ExFatDirEntries.h"
#include "fs/fat/ExFatDirEntryLayout.h"

#include <algorithm>

namespace {
constexpr std::size_t kLabelUnits = 11;
// Parts that never meet their partner are forgotten beyond this many, the
// oldest first, so that a disk full of cut sets cannot make every join slow.
constexpr std::size_t kMaxParked = 4096;

std::uint8_t Type(platform::Bytes entry) { return entry.empty() ? 0 : entry[0]; }

// The first slot from `from` on (of the `count` slots of the sector that
// `bytes` starts with) where a file entry heads a set whose checksum holds
// over the bytes at hand; `count` when there is none.
std::size_t NextCheckedSet(platform::Bytes bytes, std::size_t from, std::size_t count) {
    // Asked of most sectors of a disk: the type bytes alone first.
    const std::size_t slots = std::min(count, bytes.size() / kExFatEntrySize);
    for (std::size_t i = from; i < slots; ++i) {
        // Setting bit 7 lets live (0x85) and deleted (0x05) file entries through alike.
        if ((bytes[i * kExFatEntrySize] | kExFatInUse) != kExFatFile) continue;
        const platform::Bytes rest = bytes.subspan(i * kExFatEntrySize);
        if (!IsValidFileEntry(rest.first(kExFatEntrySize))) continue;
        // The second byte counts the entries after the file entry: a count of 2 makes a set of 3
        // entries, 96 bytes. The set may run on past the sector as long as `bytes` reaches that
        // far.
        const std::size_t length = (std::size_t{rest[1]} + 1) * kExFatEntrySize;
        const std::uint16_t stored = platform::le16(rest, 2).value_or(0);
        if (rest.size() >= length && ExFatEntrySetChecksumMatches(rest, length, stored)) return i;
    }
    return count;
}

template <class Map>
void Park(Map& map, std::int64_t key, std::vector<std::uint8_t> bytes) {
    // A part already parked under this key is replaced.
    map[key] = std::move(bytes);
    if (map.size() > kMaxParked) map.erase(map.begin());
}
}  // namespace

void ExFatEntrySetCollector::Configure(std::uint32_t sectorShift, std::uint64_t deviceSectors) {
    m_sectorShift = sectorShift;
    m_sectorSize = 1u << sectorShift;
    m_deviceSectors = deviceSectors;
}

// Makes the fragment on first use, and again after TakeFragment has moved the last one out.
ExFatDirFragment& ExFatEntrySetCollector::Fragment() {
    if (!m_current) m_current = std::make_unique<ExFatDirFragment>();
    return *m_current;
}

// `bytes` may reach past the sector: only the sector's own entries are visited, and what follows
// serves to check sets that cross its end. True means the run ends here, because the walk stopped
// or because the fragment has filled the largest cluster its sets allow.
bool ExFatEntrySetCollector::AnalyzeSector(std::int64_t sector, platform::Bytes bytes) {
    ExFatDirFragment& f = Fragment();
    const platform::Bytes sectorBytes = bytes.first(std::min<std::size_t>(bytes.size(), m_sectorSize));
    const std::size_t count = sectorBytes.size() / kExFatEntrySize;
    std::size_t taken = 0;
    bool stopped = false;
    bool liveLabel = false, bitmap = false, upcase = false;
    bool splitHead = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (stopped) {
            // Bytes that are no entry (a newer file's, written over the
            // start of a deleted folder's cluster) hide nothing after them:
            // the visit goes on at the next set whose checksum holds.
            if (splitHead) break;
            const std::size_t next = NextCheckedSet(bytes, i, count);
            if (next >= count) break;
            EndSet();
            stopped = false;
            // The slot found holds a file entry, which the rest of this same pass then handles.
            i = next;
        }
        const platform::Bytes entry = sectorBytes.subspan(i * kExFatEntrySize, kExFatEntrySize);
        const bool first = i == 0;
        const platform::ByteReader r(entry);
        // Has to come before the switch, whose default case would end the walk at such an entry
        // and lose a set that is otherwise whole.
        if (AwaitsSpareEntries() && IsSpareSecondaryEntry(entry)) {
            OnSpare(entry);
            ++taken;
            continue;
        }
        switch (Type(entry)) {
        case kExFatLabel:
        case kExFatLabel & ~kExFatInUse: {
            const bool live = Type(entry) == kExFatLabel;
            // A second live label in one sector ends the walk; deleted ones may repeat.
            if (!IsValidLabelEntry(entry) || (live && liveLabel)) {
                stopped = true;
                break;
            }
            liveLabel = liveLabel || live;
            char16_t units[kLabelUnits] = {};
            const std::size_t n = std::min<std::size_t>(r.U8Or(offsetof(ExFatLabelEntryLayout, characterCount)), kLabelUnits);
            for (std::size_t u = 0; u < n; ++u) units[u] = r.U16Or(offsetof(ExFatLabelEntryLayout, volumeLabel) + 2 * u);
            f.SetLabel(units, n);
            ++taken;
            break;
        }
        case kExFatFile:
        case kExFatFile & ~kExFatInUse:
            if (!IsValidFileEntry(entry)) {
                stopped = true;
            } else if (TryJoinSplitHead(sector, bytes.subspan(i * kExFatEntrySize), count - i, sectorBytes)) {
                ++taken;
                stopped = splitHead = true;
            } else {
                stopped = !OnFile(entry, sector);
                if (!stopped) ++taken;
            }
            break;
        case kExFatStream:
        case kExFatStream & ~kExFatInUse:
            // OnStream and OnName return true even for an entry that has no set, so the entry
            // still counts as taken. A sector starting with such orphans thereby gets a position
            // and reaches StoreSplitTail below.
            stopped = !IsValidStreamEntry(entry, m_sectorShift, kClusterShift, m_deviceSectors) || !OnStream(entry, first);
            if (!stopped) ++taken;
            break;
        case kExFatName:
        case kExFatName & ~kExFatInUse:
            // Whatever characters it holds: a set whose name holds one the
            // format forbids is taken when its checksum matches.
            stopped = !IsNameShapedEntry(entry) || !OnName(entry, first);
            if (!stopped) ++taken;
            break;
        case kExFatBitmap:
        case kExFatUpcase: {
            const bool isBitmap = Type(entry) == kExFatBitmap;
            bool& seen = isBitmap ? bitmap : upcase;
            const bool valid = isBitmap ? IsValidBitmapEntry(entry, m_sectorShift, kClusterShift, m_deviceSectors)
                                        : IsValidUpcaseEntry(entry, m_sectorShift, kClusterShift, m_deviceSectors);
            // A directory sector holds at most one bitmap and one up-case entry, so a repeat is
            // treated like an invalid entry.
            if (seen || !valid) {
                stopped = true;
                break;
            }
            seen = true;
            const std::uint32_t cluster = r.U32Or(offsetof(ExFatClusterEntryLayout, firstCluster));
            const std::uint64_t length = r.U64Or(offsetof(ExFatClusterEntryLayout, dataLength));
            if (isBitmap) f.SetBitmap(cluster, length);
            else f.SetUpcase(cluster, length);
            ++taken;
            break;
        }
        default: stopped = true; break;
        }
    }
    // A set the visit stopped inside is lost: the entries of a later
    // sector are no part of it.
    if (stopped) EndSet();
    if (!m_current) return stopped;
    ExFatDirFragment& now = *m_current;
    if (taken) {
        // The position comes first: the span test in the next line and the key StoreSplitTail
        // parks under both depend on it. A span of 1 limits the tail to the sector the fragment
        // starts with.
        now.SetPosition(sector);
        if ((now.flags & ExFatDirFragment::kStartsInsideSet) && now.span == 1) StoreSplitTail(sector, sectorBytes);
    } else if (!now.HasSets()) {
        // Most sectors of a disk hold no entries: the fragment is cleared
        // where it is, not allocated again for each of them.
        now.Clear();
        return stopped;
    }
    // Both sides are in bytes, as ComputeClusterBounds has not run yet. With 512-byte sectors and
    // a folder of 12288 bytes the upper bound is 4096, so the fragment is full at a span of 8.
    return stopped || (std::uint64_t{now.span} << m_sectorShift) == now.clusterUpperBound;
}

bool ExFatEntrySetCollector::OnFile(platform::Bytes entry, std::int64_t sector) {
    const platform::ByteReader r(entry);
    using L = ExFatFileEntryLayout;
    // A new file entry drops whatever set was still open.
    m_set = SetInProgress{};
    m_set.active = true;
    ExFatEntrySet& s = m_set.set;
    m_set.bytes.Start(entry);
    // The file entry counts itself, so a set is whole when entriesTaken reaches
    // secondariesExpected + 1.
    s.entriesTaken = 1;
    s.inUse = (Type(entry) & kExFatInUse) ? 1 : 0;
    s.secondariesExpected = r.U8Or(offsetof(L, secondaryCount));
    s.attributes = r.U16Or(offsetof(L, fileAttributes));
    s.createTimestamp = r.U32Or(offsetof(L, createTimestamp));
    s.create10ms = r.U8Or(offsetof(L, create10ms));
    s.lastModifiedTimestamp = r.U32Or(offsetof(L, lastModifiedTimestamp));
    s.lastAccessedTimestamp = r.U32Or(offsetof(L, lastAccessedTimestamp));
    // For a set put together from two parts this is the key of its head, passed in by
    // ParseWholeSet.
    s.position = static_cast<std::uint64_t>(sector);
    return true;
}

// Handles a stream or name entry that fits no open set. Only at the first slot of a fragment that
// has no sets yet can it be the rest of a set begun elsewhere, so only then is the fragment
// marked.
void ExFatEntrySetCollector::LoseSet(bool firstOfSector) {
    m_set = SetInProgress{};
    ExFatDirFragment& f = Fragment();
    if (firstOfSector && !f.HasSets()) f.flags |= ExFatDirFragment::kStartsInsideSet;
}

bool ExFatEntrySetCollector::OnStream(platform::Bytes entry, bool firstOfSector) {
    ExFatEntrySet& s = m_set.set;
    // The stream entry has to come directly after the file entry, when exactly one entry is taken.
    if (!m_set.active || s.entriesTaken != 1 || s.secondariesExpected < 1) {
        LoseSet(firstOfSector);
        return true;
    }
    const platform::ByteReader r(entry);
    using L = ExFatStreamEntryLayout;
    m_set.bytes.Add(entry);
    s.entriesTaken = 2;
    s.dataLength = r.U64Or(offsetof(L, dataLength));
    s.validDataLength = r.U64Or(offsetof(L, validDataLength), UINT64_MAX);
    s.firstCluster = r.U32Or(offsetof(L, firstCluster));
    s.noFatChain = (r.U8Or(offsetof(L, flags)) & 0x02) ? 1 : 0;
    s.nameLength = r.U8Or(offsetof(L, nameLength));
    m_set.name.Start(s.nameLength);
    return true;
}

bool ExFatEntrySetCollector::OnName(platform::Bytes entry, bool firstOfSector) {
    ExFatEntrySet& s = m_set.set;
    // With 3 secondaries expected, names are accepted at 2 and 3 entries taken, and the second of
    // them brings the count to 4 and closes the set.
    if (!m_set.active || s.entriesTaken < 2 || s.entriesTaken > s.secondariesExpected) {
        LoseSet(firstOfSector);
        return true;
    }
    m_set.name.Add(entry);
    ++s.entriesTaken;
    m_set.bytes.Add(entry);
    if (s.entriesTaken == s.secondariesExpected + 1u) FinishSet();
    return true;
}

// True between the end of the name and the end of the set: the file entry announced more
// secondaries than the name needed.
bool ExFatEntrySetCollector::AwaitsSpareEntries() const {
    const ExFatEntrySet& s = m_set.set;
    return m_set.active && s.entriesTaken >= 2 && s.entriesTaken <= s.secondariesExpected && m_set.name.Complete();
}

// The entry counts towards the set's total and is passed to the gathered bytes, but adds nothing
// to the record.
void ExFatEntrySetCollector::OnSpare(platform::Bytes entry) {
    ++m_set.set.entriesTaken;
    m_set.bytes.AddSpare(entry);
    if (m_set.set.entriesTaken == m_set.set.secondariesExpected + 1u) FinishSet();
}

void ExFatEntrySetCollector::FinishSet() {
    // Converted once whole, so that a character cut between two entries
    // survives. A set its checksum refuses is left out.
    ExFatEntrySet& s = m_set.set;
    WideToAnsiUnderscore(m_set.name.Units().data(), m_set.name.Units().size(), s.name,
                         ExFatEntrySet::kMaxNameBytes + 1);
    // `s` refers into m_set, so the set must be filed before the reset below. The reset happens
    // for a refused set too, which leaves no half-used state for the next entry.
    if (m_set.bytes.Accepts()) Fragment().FinishSet(s);
    m_set = SetInProgress{};
}

// Decides whether the set that starts here is cut off from its rest. False sends the caller down
// the normal path: the set fits in the sector, or the following bytes complete it with a matching
// checksum.
bool ExFatEntrySetCollector::TryJoinSplitHead(std::int64_t sector, platform::Bytes fromEntry, std::size_t entriesLeft,
                                              platform::Bytes sectorBytes) {
    (void)sectorBytes;
    const std::size_t n = std::size_t{fromEntry[1]} + 1;
    if (n <= entriesLeft) return false;
    ExFatDirFragment& f = Fragment();
    const std::int64_t position = f.firstSector < 0 ? 1 : sector - f.firstSector + 1;
    // If this sector is the last one the largest possible cluster can hold, the next sector is
    // outside the directory cluster, and the bytes there are not tried as a continuation.
    const bool filled = (static_cast<std::uint64_t>(position) << m_sectorShift) >= f.clusterUpperBound;
    const std::size_t length = n * kExFatEntrySize;
    const std::uint16_t stored = platform::le16(fromEntry, 2).value_or(0);
    if (!filled && fromEntry.size() >= length && ExFatEntrySetChecksumMatches(fromEntry, length, stored)) return false;

    f.flags |= ExFatDirFragment::kContinuesInSplit;
    // With no position yet the sector itself is the key; the caller takes the entry and then makes
    // this sector the fragment's first, so the key still names the fragment.
    const std::int64_t headKey = f.firstSector >= 0 ? f.firstSector : sector;
    // May include bytes from beyond the sector; JoinAndAccept tries shorter heads as well, so they
    // do no harm.
    std::vector<std::uint8_t> head(fromEntry.begin(), fromEntry.begin() + std::min(length, fromEntry.size()));
    for (auto it = m_tails.begin(); it != m_tails.end(); ++it) {
        // Equal keys mean head and tail of the same fragment, which are not each other's partner.
        if (it->first == headKey || !JoinAndAccept(headKey, head, it->second)) continue;
        Join(headKey, it->first);
        m_tails.erase(it);
        return true;
    }
    Park(m_heads, headKey, std::move(head));
    return true;
}

void ExFatEntrySetCollector::StoreSplitTail(std::int64_t sector, platform::Bytes sectorBytes) {
    std::vector<std::uint8_t> tail(sectorBytes.begin(), sectorBytes.begin() + std::min(kTailBytes, sectorBytes.size()));
    for (auto it = m_heads.begin(); it != m_heads.end(); ++it) {
        if (it->first == sector || !JoinAndAccept(it->first, it->second, tail)) continue;
        // The key is read before the erase ends the iterator. A head that found its tail is
        // removed and cannot join a second one.
        Join(it->first, sector);
        m_heads.erase(it);
        return;
    }
    Park(m_tails, Fragment().firstSector, std::move(tail));
}

// Looks for the cut between the parts by trying each split of the n entries, longest head first.
// For n = 3 that is 64 + 32 bytes, then 32 + 64. An accepted set goes into the fragment under way,
// that of the part that came second.
bool ExFatEntrySetCollector::JoinAndAccept(std::int64_t headSector, const std::vector<std::uint8_t>& head,
                                           const std::vector<std::uint8_t>& tail) {
    if (head.size() < kExFatEntrySize) return false;
    const std::size_t n = std::size_t{head[1]} + 1;
    const std::uint16_t stored = platform::le16(head, 2).value_or(0);
    // ParseWholeSet gathers in m_set, while a set may still be open there to go on in the next
    // sector; it is put back at the end.
    const SetInProgress saved = m_set;
    bool joined = false;
    std::vector<std::uint8_t> scratch;
    // A set of one entry starts with k = 0 and tries nothing, since it cannot be cut.
    for (std::size_t k = n - 1; k >= 1 && !joined; --k) {
        const std::size_t headBytes = k * kExFatEntrySize, tailBytes = (n - k) * kExFatEntrySize;
        if (headBytes > head.size() || tailBytes > tail.size()) continue;
        scratch.assign(head.begin(), head.begin() + headBytes);
        scratch.insert(scratch.end(), tail.begin(), tail.begin() + tailBytes);
        // The 16-bit sum can match by chance, so the bytes must also parse as a set.
        if (ExFatEntrySetChecksumMatches(scratch, scratch.size(), stored)) joined = ParseWholeSet(scratch, headSector, n);
    }
    m_set = saved;
    return joined;
}

bool ExFatEntrySetCollector::ParseWholeSet(platform::Bytes set, std::int64_t sector, std::size_t entries) {
    m_set = SetInProgress{};
    // FinishSet reports no refusal, so success is read from the number of filed sets having grown.
    const std::size_t before = Fragment().liveSets.size() + Fragment().deletedSets.size();
    for (std::size_t i = 0; i < entries; ++i) {
        const platform::Bytes e = set.subspan(i * kExFatEntrySize, kExFatEntrySize);
        const std::uint8_t type = Type(e) | kExFatInUse;
        bool ok = false;
        if (i == 0) ok = type == kExFatFile && IsValidFileEntry(e) && OnFile(e, sector);
        else if (i == 1) ok = type == kExFatStream && IsValidStreamEntry(e, m_sectorShift, kClusterShift, m_deviceSectors) &&
                              m_set.active && OnStream(e, false) && m_set.active;
        else if (AwaitsSpareEntries() && IsSpareSecondaryEntry(e)) {
            OnSpare(e);
            ok = true;
        } else ok = type == kExFatName && IsNameShapedEntry(e) && m_set.active && OnName(e, false);
        if (!ok) return false;
    }
    return Fragment().liveSets.size() + Fragment().deletedSets.size() > before;
}

// Kept by sector number in both directions, so that the links also serve fragments already handed
// out.
void ExFatEntrySetCollector::Join(std::int64_t head, std::int64_t tail) {
    m_joins[head] = tail;
    m_joinsBack[tail] = head;
}

std::unique_ptr<ExFatDirFragment> ExFatEntrySetCollector::TakeFragment() {
    if (!m_current) return nullptr;
    // A fragment with both bitmap and up-case entries is kept without any set: a root directory
    // may hold no files.
    if (!m_current->HasSets() && !m_current->IsRoot()) {
        // Closed without a set: what it saw (the tail of a set begun
        // elsewhere, or bytes of a file's last sector that start like one)
        // is no part of the sectors after it, which start a fragment of
        // their own wherever their own sets lie.
        m_current->Clear();
        return nullptr;
    }
    // Done just before the move, so a fragment handed out has its bounds in sectors.
    m_current->ComputeClusterBounds(m_sectorShift);
    return std::move(m_current);
}

// Takes the head's key, which is its fragment's first sector, and gives the sector where the other
// part begins.
std::optional<std::int64_t> ExFatEntrySetCollector::FindSuccessor(std::int64_t sector) const {
    auto it = m_joins.find(sector);
    if (it == m_joins.end()) return std::nullopt;
    return it->second;
}

std::optional<std::int64_t> ExFatEntrySetCollector::FindPredecessor(std::int64_t sector) const {
    auto it = m_joinsBack.find(sector);
    if (it == m_joinsBack.end()) return std::nullopt;
    return it->second;
}

// Forgets the joins too, so they have to be read before this; the geometry from Configure stays.
void ExFatEntrySetCollector::Flush() {
    m_heads.clear();
    m_tails.clear();
    m_joins.clear();
    m_joinsBack.clear();
    m_current.reset();
    m_set = SetInProgress{};
}
