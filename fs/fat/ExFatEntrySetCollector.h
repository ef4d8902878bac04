// The exFAT deep search's parser of directory sectors: gathers the entry
// sets of consecutive directory sectors into fragments, and joins an entry
// set cut at a cluster end with its rest found in another cluster, in
// whichever order the two parts are seen.
#pragma once

#include "fs/fat/ExFatDirFragment.h"
#include "fs/fat/ExFatSetBytes.h"
#include "fs/fat/ExFatSetName.h"
#include "platform/os/ByteReader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ExFatEntrySetCollector {
public:
    static constexpr std::uint32_t kClusterShift = 25;  // the largest cluster an exFAT volume may have
    static constexpr std::size_t kTailBytes = 576;      // the first 18 entries of a tail sector

    void Configure(std::uint32_t sectorShift, std::uint64_t deviceSectors);

    // Parses the entries of sector `sector`; `bytes` starts at that sector and
    // may run on into the sectors after it (an entry set that starts here may
    // be read whole from them). True when the fragment should be closed: a
    // visit stopped by an entry that is no directory entry, or a full cluster.
    bool AnalyzeSector(std::int64_t sector, platform::Bytes bytes);
    // Closes and hands out the current fragment; null when there is none or
    // it holds no set and is not a root directory's fragment (then the
    // sector after it starts a fragment afresh).
    std::unique_ptr<ExFatDirFragment> TakeFragment();

    // The fragment joined after the one starting at `sector` (its tail) or
    // before it (its head), if a join is known.
    std::optional<std::int64_t> FindSuccessor(std::int64_t sector) const;
    std::optional<std::int64_t> FindPredecessor(std::int64_t sector) const;

    // Forgets the parts still waiting for a partner and the current fragment.
    void Flush();
    // Whether the set in progress has its name and waits for spare entries
    // (see ExFatSetName): a sector starting with a zeroed entry may go on
    // with it.
    bool AwaitsSpareEntries() const;
    // A sector that is no directory sector ends the set in progress: no
    // later sector finishes it. Called for most sectors of a disk, so it
    // touches nothing when no set is in progress (an idle set holds nothing).
    void EndSet() {
        if (m_set.active) m_set = SetInProgress{};
    }

    const ExFatDirFragment* Current() const { return m_current.get(); }

private:
    struct SetInProgress {
        ExFatEntrySet set;
        ExFatSetBytes bytes;
        ExFatSetName name;
        bool active = false;
    };

    ExFatDirFragment& Fragment();
    // Each answers whether the entry was taken (false stops the visit).
    bool OnFile(platform::Bytes entry, std::int64_t sector);
    bool OnStream(platform::Bytes entry, bool firstOfSector);
    bool OnName(platform::Bytes entry, bool firstOfSector);
    void OnSpare(platform::Bytes entry);
    // The set's last secondary entry was met: filed into the fragment when
    // its bytes allow (see ExFatSetBytes::Accepts).
    void FinishSet();
    void LoseSet(bool firstOfSector);
    // Whether the file entry at `bytes` heads a set cut at the end of this
    // sector; such a set is joined with a parked tail or parked itself.
    bool TryJoinSplitHead(std::int64_t sector, platform::Bytes fromEntry, std::size_t entriesLeft,
                          platform::Bytes sectorBytes);
    void StoreSplitTail(std::int64_t sector, platform::Bytes sectorBytes);
    // Tries every split of the set between head and tail; files the set into
    // the current fragment on success.
    bool JoinAndAccept(std::int64_t headSector, const std::vector<std::uint8_t>& head,
                       const std::vector<std::uint8_t>& tail);
    void Join(std::int64_t head, std::int64_t tail);
    bool ParseWholeSet(platform::Bytes set, std::int64_t sector, std::size_t entries);

    std::uint64_t m_deviceSectors = 0;
    std::uint32_t m_sectorShift = 9;
    std::uint32_t m_sectorSize = 512;
    SetInProgress m_set;
    std::map<std::int64_t, std::vector<std::uint8_t>> m_heads;
    std::map<std::int64_t, std::vector<std::uint8_t>> m_tails;
    std::map<std::int64_t, std::int64_t> m_joins;  // head fragment sector -> tail fragment sector
    std::map<std::int64_t, std::int64_t> m_joinsBack;  // tail -> head
    std::unique_ptr<ExFatDirFragment> m_current;
};
