/*
 * Turns a sized carving record into file properties and carries them through a saved scan.
 * InitFromRecord reduces the file to a size and one sector run, from which CreateDataRunList and
 * Save build a list only when called. Load goes back to that short form where it can and otherwise
 * keeps the packed runs in loadedRuns_, which then take precedence. Save and Load handle the same
 * fields in the same order, so a change to one needs the matching change in the other.
 */
#include "carving/tree/CRAWFileProperties.h"

#include <algorithm>

#include "engine/RSStreamIO.h"
#include "engine/search/CRawFileInfo.h"

std::unique_ptr<IDataRunList> CRAWFileProperties::CreateDataRunList() const {
    if (loadedRuns_) return loadedRuns_->Unpack();
    if (!hasRun_) return nullptr;
    // The list a packed form of the run unpacks to.
    auto list = std::make_unique<CNoneResidentNTFSDataRunList>();
    list->AddRunFromValues(runStart_, runSectors_);
    return list;
}

void CRAWFileProperties::SetNameText(const std::string& text) { name_ = CutTextAtCharacter(text, kMaxCarvedTextBytes); }

int CRAWFileProperties::InitFromRecord(const CRawFileInfo& record) {
    size_ = record.GetSize();
    runStart_ = record.GetStartSector();
    // Rounds up to whole sectors: 512 bytes give 1, 513 give 1024 / 512 = 2, and 0 bytes give a
    // run of 0 sectors.
    runSectors_ = (size_ + 511) / 512;
    // A stated size of 5000 against a size of 4096 gives 904; a stated size below the real one
    // gives 0, not a negative count.
    cutOff_ = std::max<std::int64_t>(record.GetStatedSize() - size_, 0);
    hasRun_ = true;
    loadedRuns_.reset();
    MarkPlaceGuessed();
    return 1;
}

void CRAWFileProperties::MarkPlaceGuessed() {
    // Where a carved file ends is what its header or a walk of its format
    // said: its bytes decide whether it is whole, as for any guessed place.
    if (IsFolder()) return;
    // Read, changed and set back, so the doubt's other fields keep their values.
    ClusterDoubt doubt = GetClusterDoubt();
    doubt.guessed = true;
    SetClusterDoubt(doubt);
}

int CRAWFileProperties::Save(IRSData& stream) const {
    // The length counts the terminating zero, which is stored too; 0: no name.
    const auto length = static_cast<std::uint8_t>(name_.empty() ? 0 : name_.size() + 1);
    // A name of 254 bytes, the most SetNameText leaves, gives 255, the largest value this byte can
    // hold.
    WriteStreamLE<std::uint8_t>(stream, length);
    if (length) stream.Write(name_.c_str(), length);
    WriteStreamLE<std::int64_t>(stream, size_);
    WriteStreamLE<std::uint16_t>(stream, attributes_);
    WriteStreamLE<std::uint8_t>(stream, state_);
    WriteStreamLE<std::int32_t>(stream, hasRun_ || loadedRuns_ ? 1 : 0);
    if (loadedRuns_) {
        loadedRuns_->Save(stream);
    } else if (hasRun_) {
        CRAWDataRunList list;
        list.AddRunFromValues(runStart_, runSectors_);
        PackedDataRuns::Pack(&list)->Save(stream);
    }
    return 1;
}

int CRAWFileProperties::Load(IRSData& stream) {
    const std::uint8_t length = ReadStreamLE<std::uint8_t>(stream);
    const auto bytes = ReadStreamBytes(stream, length, 0xFF);
    name_.assign(bytes.begin(), bytes.end());
    if (const auto zero = name_.find('\0'); zero != std::string::npos) name_.resize(zero);
    size_ = ReadStreamLE<std::int64_t>(stream);
    attributes_ = ReadStreamLE<std::uint16_t>(stream);
    state_ = ReadStreamLE<std::uint8_t>(stream);
    MarkPlaceGuessed();
    mark_ = 0;
    cutOff_ = 0;
    // Cleared before the early return below, so an object loaded a second time does not keep its
    // earlier run.
    hasRun_ = false;
    loadedRuns_.reset();
    if (ReadStreamLE<std::int32_t>(stream) == 0) return 1;
    std::unique_ptr<PackedDataRuns> runs = PackedDataRuns::Load(stream);
    const std::unique_ptr<IDataRunList> list = runs ? runs->Unpack() : nullptr;
    if (list && !list->IsResident() && list->Runs().size() == 1) {
        runStart_ = list->Runs().front().start;
        runSectors_ = list->Runs().front().length;
        hasRun_ = true;
    } else {
        // Several runs, a resident list or one that did not unpack stay packed, and Save writes
        // them back from there.
        loadedRuns_ = std::move(runs);
    }
    return 1;
}

platform::RefPtr<CRAWFileProperties> CreateRAWFileProperties() { return platform::MakeRef<CRAWFileProperties>(); }
