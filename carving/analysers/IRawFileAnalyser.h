// A carving analyser: recognises the first sector of one file format (Match)
// and walks a found file on the device to find its length, sub-type and
// naming texts (Analyse). Analysers keep the results of their last Analyse,
// so a caller that wants GetText1 and the like asks the instance that ran it.
// What one search's analysers share (the limits, the families' memories)
// lives in the session they work for, never in process-wide state.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "carving/toolkit/CarveSession.h"

class CRawFileInfo;
class IStorageDevice;

// The bytes from a candidate sector's first byte to the end of the data
// loaded behind it: at least one whole sector; no analyser reads past it.
using SectorView = std::span<const std::uint8_t>;

// How the size walk treats the other candidates of an analyser's family.
enum class FamilyRule {
    // The walk ends where the next candidate of the family starts, as far
    // as the candidates are known when it runs (the raw search cuts a file
    // it sized before a later candidate inside it was found at that one).
    kEndsTheWalk,
    // Candidates are the file's own records (members, pages, embedded
    // files of the same format): the walk goes over them, and one inside
    // the file the family sized last is a piece of it.
    kPiecesOfOne,
    // The analyser keeps its own rule for the files of its family.
    kOwn,
};

class IRawFileAnalyser {
public:
    explicit IRawFileAnalyser(int typeId = -1) : m_typeId(typeId) {}
    IRawFileAnalyser(const IRawFileAnalyser&) = delete;
    IRawFileAnalyser& operator=(const IRawFileAnalyser&) = delete;
    virtual ~IRawFileAnalyser() = default;

    // Sizes a record whose size Match left at 0, reading from its start
    // sector on `device`; may set its texts and change its type id to a
    // sub-format. The result is ignored by every caller.
    virtual int Analyse(CRawFileInfo* record, IStorageDevice* device);
    // Whether `sector` starts a file of this format. On a match sets the
    // record's type id (and its size when the header gives it) and answers
    // nonzero; on no match writes nothing and answers 0. Reads no device.
    virtual int Match(SectorView sector, CRawFileInfo* record) = 0;
    virtual std::string GetText1() { return {}; }
    virtual std::string GetText2() { return {}; }
    virtual void GetCodeAndText(int* code, std::string& text);
    virtual void GetTwoValues(std::int64_t* first, std::int64_t* second);

    // The type id this analyser stands for; -1 when it has none of its own.
    // Never changed by Analyse: the carved-file tree finds the analyser of a
    // record again by it.
    int GetTypeId() const { return m_typeId; }

    // From now on works for `session` (the registry's, filled at each
    // search's start); until then for a session of its own with the default
    // limits. The session outlives the analyser.
    void JoinSession(CarveSession& session) { session_ = &session; }
    CarveSession& Session() const { return *session_; }
    // A new search begins: forget the files the last one sized.
    virtual void BeginSearch() {}

    // The family whose candidates bound this analyser's walks (its type id;
    // none when negative) and how its walks treat them.
    virtual int Family() const { return m_typeId; }
    virtual FamilyRule Rule() const { return FamilyRule::kEndsTheWalk; }
    // Whether the content check of this format can find a file of it whole
    // (it verifies the file's data, not only the lengths its structure
    // states): only such a file, when it is not listed damaged, may hide the
    // carved files that start inside it.
    virtual bool ChecksWhole() const { return false; }

protected:
    // For a walk that needs the file's bytes up to offset `needed` and finds
    // the device (or the walk's bound) ending before them: the file runs
    // past the end. It is kept with the bytes there are, sized to the end,
    // and noted as not known whole. False, with nothing set, when `needed`
    // lies within the device or the device holds nothing of the file.
    bool KeepCutAtEnd(CRawFileInfo* record, IStorageDevice* device, std::uint64_t needed);

private:
    const int m_typeId;
    CarveSession own_;
    CarveSession* session_ = &own_;
};

// Sizes a record whose header gave no size, as every caller of Analyse does:
// the analyser's walk, its size then cut at the largest carved file of the
// analyser's session (a size Match took from the header stays as it is).
// Under the family rule of the analyser, the walk reads a device that ends at
// the family's next candidate known, or a record inside the file its family
// sized last is a piece of it (size 0, not walked); every walk reads within
// the session's budget, and one the budget cuts is noted in the session.
// False when the walk threw (what it had set is kept, cut likewise).
bool SizeByWalk(IRawFileAnalyser& analyser, CRawFileInfo* record, IStorageDevice* device);
