/*
 * Remembers sets as tuples in one ordered std::set, so noting and looking up are each a single
 * search. Live and deleted sets share it.
 */
#include "fs/fat/ExFatSetCopies.h"

ExFatSetCopies::Key ExFatSetCopies::KeyOf(const ExFatEntrySet& set) {
    return {set.firstCluster, set.dataLength, set.inUse, set.attributes, set.name};
}

void ExFatSetCopies::Add(const ExFatDirFragment& f) {
    for (const auto* sets : {&f.liveSets, &f.deletedSets})
        for (const ExFatEntrySet& set : *sets)
            if (set.firstCluster >= 2) m_keys.insert(KeyOf(set));
}

bool ExFatSetCopies::Has(const ExFatEntrySet& set) const {
    return set.firstCluster >= 2 && m_keys.count(KeyOf(set)) != 0;
}

bool ExFatSetCopies::Repeat(const ExFatEntrySet& set) {
    // The insert both tests and notes: its second member is false when an equal key was already
    // there.
    return set.firstCluster >= 2 && !m_keys.insert(KeyOf(set)).second;
}

bool ExFatSetCopies::HoldsAll(const ExFatDirFragment& f) const {
    bool any = false;
    for (const auto* sets : {&f.liveSets, &f.deletedSets})
        for (const ExFatEntrySet& set : *sets) {
            // Sets without clusters are skipped, so a fragment holding only those yields false.
            if (set.firstCluster < 2) continue;
            if (!Has(set)) return false;
            any = true;
        }
    return any;
}
