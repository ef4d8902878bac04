/*
 * Walks the analysers in list order and stops at the first Match that accepts the sector, using
 * the key rows to pass over analysers whose keys the sector does not hold.
 */
#include "carving/registry/KnownSignature.h"

#include <typeinfo>

#include "engine/search/CRawFileInfo.h"

namespace {

enum class KeyCheck { NoKeys, Fits, Misses };

KeyCheck CheckKeys(const IRawFileAnalyser& analyser, SectorView sector, std::span<const MagicRow> keys) {
    bool hasKeys = false;
    for (const MagicRow& row : keys) {
        // Compares the exact dynamic type, so a class derived from a row's class does not inherit
        // its keys.
        if (*row.analyserClass != typeid(analyser)) continue;
        hasKeys = true;
        if (sector.size() >= 4 && MagicKey(sector[0], sector[1], sector[2], sector[3]) == row.key)
            return KeyCheck::Fits;
    }
    // A sector under four bytes fits no key, so analysers with keys miss it.
    return hasKeys ? KeyCheck::Misses : KeyCheck::NoKeys;
}

}  // namespace

bool IsKnownSignature(const AnalyserList& analysers, SectorView sector, std::span<const MagicRow> keys) {
    // One record serves all the calls, since only Match's answer is used.
    CRawFileInfo scratch;
    for (const auto& analyser : analysers) {
        if (CheckKeys(*analyser, sector, keys) == KeyCheck::Misses) continue;
        try {
            if (analyser->Match(sector, &scratch)) return true;
        } catch (...) {
            // an analyser that throws does not know the sector
        }
    }
    return false;
}

bool IsKnownSignature(SectorView sector) {
    return IsKnownSignature(RawAnalyserRegistry::GetInstance().GetAnalyserList(true), sector);
}
