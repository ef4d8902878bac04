// The process-wide owner of the carving analysers, in three collections: the
// magic map (a sector's first four bytes to an analyser), the active list
// (the slow-path analysers tried, in order, on sectors the map does not
// claim) and the list of all analysers (for sizing in the carved-file tree and
// for the FAT search's known-signature test). Every entry is an instance of
// its own. No lock: all carving runs on the scan thread.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/registry/AnalyserTables.h"
#include "carving/registry/MagicDispatch.h"
#include "carving/toolkit/CarveSession.h"

using AnalyserList = std::vector<std::unique_ptr<IRawFileAnalyser>>;

class RawAnalyserRegistry {
public:
    static RawAnalyserRegistry& GetInstance();

    RawAnalyserRegistry();
    // A registry over tables of the caller's (tests and the bench).
    RawAnalyserRegistry(std::span<const MagicRow> magic, std::span<const SlowPathRow> slowPath,
                        std::span<const AnalyserMaker> all);
    RawAnalyserRegistry(const RawAnalyserRegistry&) = delete;
    RawAnalyserRegistry& operator=(const RawAnalyserRegistry&) = delete;

    // The list of all analysers with `all`, else the active list.
    const AnalyserList& GetAnalyserList(bool all) const { return all ? all_ : active_; }
    const MagicDispatch& GetMagicMap() const { return magic_; }

    // A new search: the session takes the limits and forgets what the last
    // search sized, and every analyser of the three collections hears of it.
    void BeginSearch(CarveLimits limits);
    // The session every analyser of the registry works for.
    CarveSession& Session() { return session_; }

    // Replaces the active list with new slow-path analysers for the ids of
    // the vector, in its order (ids 1 .. 115 when it is null or empty), and,
    // in the program's registry, the user signatures that size their files
    // after them.
    void RebuildActiveList(const std::vector<int>* typeIds);
    // Replaces the magic map with new instances.
    void RebuildMagicMap();

    // The first analyser of the all-analyser list standing for the type id
    // (compared as 16-bit unsigned numbers), or null.
    IRawFileAnalyser* FindInAll(int analyserType) const;

private:
    void JoinAll();

    std::span<const MagicRow> magicRows_;
    std::span<const SlowPathRow> slowPathRows_;
    // Before the collections: it outlives every analyser that works for it.
    CarveSession session_;
    AnalyserList active_;
    AnalyserList all_;
    MagicDispatch magic_;
    // Makes the user signatures of the active list; null in registries over
    // the caller's tables. It answers null when no script sizes its files.
    AnalyserMaker userSignatures_ = nullptr;
};

// Appends the slow-path analysers of one type id (two for 33, none for ids
// without one).
void CreateAnalyserById(int typeId, AnalyserList& list, std::span<const SlowPathRow> rows = SlowPathRows());
void FillAnalyserListByFilter(AnalyserList& list, const std::vector<int>* typeIds,
                              std::span<const SlowPathRow> rows = SlowPathRows());
void BuildAllAnalyserList(AnalyserList& list, std::span<const AnalyserMaker> makers = AllAnalyserMakers());
void BuildMagicAnalyserMap(MagicDispatch& map, std::span<const MagicRow> rows = MagicRows());
