/*
 * Weighs the type a name promises against what the analysers make of the bytes. One match of the
 * named type settles the answer at once, while a match of another type is only noted, because a
 * later analyser may still confirm the name. The other-format verdict therefore needs the whole
 * list to be walked.
 */
#include "carving/registry/StartSignatureCheck.h"

#include <typeinfo>

#include "engine/search/CRawFileInfo.h"

namespace {

enum class KeyCheck { NoKeys, Fits, Misses };

KeyCheck CheckKeys(const IRawFileAnalyser& analyser, SectorView bytes, std::span<const MagicRow> keys) {
    bool hasKeys = false;
    for (const MagicRow& row : keys) {
        if (*row.analyserClass != typeid(analyser)) continue;
        hasKeys = true;
        if (bytes.size() >= 4 && MagicKey(bytes[0], bytes[1], bytes[2], bytes[3]) == row.key) return KeyCheck::Fits;
    }
    return hasKeys ? KeyCheck::Misses : KeyCheck::NoKeys;
}

bool SameType(int a, int b) { return (a & 0xFFFF) == (b & 0xFFFF); }

}  // namespace

StartSignature StartSignatureOf(const AnalyserList& analysers, SectorView bytes, int nameType,
                                std::span<const MagicRow> keys) {
    if (nameType <= 0 || bytes.empty()) return StartSignature::kUndecided;
    bool nameKnown = false, otherOpens = false;
    for (const auto& analyser : analysers) {
        const bool named = SameType(analyser->GetTypeId(), nameType);
        // Noted before the key check, so that the named type's analyser counts as known even when
        // its key misses.
        nameKnown = nameKnown || named;
        if (CheckKeys(*analyser, bytes, keys) == KeyCheck::Misses) continue;
        // A fresh record for each analyser, because its type id is read after Match and must not
        // come from an earlier one.
        CRawFileInfo record;
        bool matched = false;
        try {
            matched = analyser->Match(bytes, &record) != 0;
        } catch (...) {
            // an analyser that throws does not know the bytes
        }
        if (!matched) continue;
        if (named || SameType(record.GetTypeId(), nameType)) return StartSignature::kAsNamed;
        otherOpens = true;
    }
    return nameKnown && otherOpens ? StartSignature::kOtherFormat : StartSignature::kUndecided;
}

StartSignature StartSignatureOf(SectorView bytes, int nameType) {
    // Tested here as well, so that no analysers are built for a call that cannot be decided.
    if (nameType <= 0 || bytes.empty()) return StartSignature::kUndecided;
    AnalyserList analysers;
    BuildAllAnalyserList(analysers);
    return StartSignatureOf(analysers, bytes, nameType);
}
