#include "carving/tree/CLostFileTree.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/StopCheckedDevice.h"
#include "carving/tree/CRAWFileProperties.h"
#include "carving/types/RawFileTypes.h"
#include "engine/FileSystemTypes.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/search/CClusterUseBitMap.h"
#include "engine/search/CRawFileInfo.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "engine/search/CarvedStartPlace.h"
#include "storage/IStorageDevice.h"

namespace {

constexpr const char* kRootName = "More Lost Files";
constexpr std::uint16_t kFolderState = 16;

// Properties of a folder: a run from a blank record (start -1, size 0).
FilePropertiesRef FolderProperties(const std::string& name) {
    auto p = CreateRAWFileProperties();
    CRawFileInfo blank;
    blank.SetStartSector(-1);
    p->InitFromRecord(blank);
    p->SetAttributes(kAttrFolder);
    p->SetClusterDoubt({});  // a folder has no bytes to check
    p->SetNameText(name);
    p->SetState(kFolderState);
    return p;
}

std::int64_t EndSector(std::int64_t start, std::int64_t size, std::int64_t sectorSize) {
    return start + (size + sectorSize - 1) / sectorSize;
}

// The bytes of the device from the start sector to its end: no carved file
// reaches past the last sector, whatever its header claims. 0 for a start
// outside the device; no bound for a device without a size.
std::int64_t RoomToDeviceEnd(IStorageDevice* device, std::int64_t start) {
    const std::uint64_t bytes = BytesToDeviceEnd(device, start).value_or(INT64_MAX);
    return static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX));
}

// The sectors of a listed file: [start, end).
struct Extent {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool Holds(std::int64_t sector) const { return sector > start && sector < end; }
};

}  // namespace

// What the listing has laid over the device so far, in sector order: the
// file reaching furthest (the top layer), where a second file lies over it
// up to, and the last file listed of each family. A file of a family that
// starts inside the file its family listed last is a piece of it, and a file
// that starts where two files lie already is left out, so that no sector is
// listed in more than two files: a carved file inside another (a picture in
// a document or an archive) is listed, one inside that is not. Only a file
// that may be whole lies as a layer: one whose check verifies its data, not
// listed damaged (a length its header claims, or a fixed one a script
// gives, owns nothing its bytes do not bear out). Any file still takes the
// pieces of its own family that start inside it: a header repeated in every
// sector is one file, not one per sector.
class CLostFileTree::Layers {
public:
    // Whether a file of `family` starting at `sector` is to be left out.
    bool LeavesOut(int family, std::int64_t sector) const {
        if (family >= 0) {
            const auto last = lastOfFamily_.find(family);
            if (last != lastOfFamily_.end() && last->second.Holds(sector)) return true;
        }
        return sector < top_.end && sector < second_;
    }
    // `checked`: its format's check verifies its data; `damaged`: it is
    // listed damaged.
    void Add(int family, Extent file, bool checked, bool damaged) {
        if (family >= 0) lastOfFamily_[family] = file;
        if (!checked || damaged) return;
        if (file.start >= top_.end) {
            top_ = file;
            second_ = file.start;
        } else if (file.end > top_.end) {
            second_ = top_.end;
            top_ = file;
        } else {
            second_ = std::max(second_, file.end);
        }
    }

private:
    Extent top_;
    std::int64_t second_ = 0;
    std::map<int, Extent> lastOfFamily_;
};

CLostFileTree::CLostFileTree() : CLostFileTree(RawAnalyserRegistry::GetInstance()) {}

CLostFileTree::CLostFileTree(RawAnalyserRegistry& registry) : registry_(registry), counters_(kCounterCount, 0) {}

CLostFileTree::~CLostFileTree() = default;

std::string CLostFileTree::FormatFileName(int typeId, const std::string& extraText) const {
    const int counter = typeId >= 0 && typeId < kCounterCount ? counters_[static_cast<std::size_t>(typeId)] : 0;
    const std::string shortName = RawFileTypes::ShortName(typeId);
    char number[16];
    std::snprintf(number, sizeof number, "%03d", counter);
    const std::string name = (extraText.empty() ? std::string("Plenmoreth_") : extraText) + number + "." + shortName;
    // Keep the number and extension: cut the text part when the whole is too long.
    if (name.size() <= kMaxCarvedTextBytes) return name;
    const std::string tail = std::string(number) + "." + shortName;
    return CutTextAtCharacter(extraText, kMaxCarvedTextBytes - tail.size()) + tail;
}

bool CLostFileTree::AddRoot(IDirectoryTreeBuilder* builder, CSearchedPartitionInfo* partition) {
    auto root = std::make_unique<CFileSystemNode>();
    root->SetProperties(FolderProperties(kRootName));
    root->SetPartitionInfo(0, 1);
    root->SetFileSystemType(FsType::kRaw);
    root->SetID(0);
    root->SetParentID(-1);
    return builder->AddFoundNode(std::move(root), partition).taken;
}

bool CLostFileTree::AddFileNode(const CRawFileInfo& record, IDirectoryTreeBuilder* builder,
                                CSearchedPartitionInfo* partition, bool cut) {
    if (!rootAdded_) {
        if (!AddRoot(builder, partition)) return false;
        rootAdded_ = true;
    }
    const int type = record.GetTypeId();
    if (!folders_.contains(type)) {
        auto folder = std::make_unique<CFileNode>();
        folder->SetProperties(FolderProperties(RawFileTypes::FolderOrShortName(type)));
        folder->SetID(type);
        folder->SetParentID(0);
        CFileNode* raw = folder.get();
        if (!builder->AddFoundNode(std::move(folder), partition).taken) return false;
        folders_[type] = raw;
    }
    const std::int64_t id = nextId_++;
    auto p = CreateRAWFileProperties();
    p->InitFromRecord(record);
    p->SetAttributes(kAttrArchive);
    p->SetNameText(FormatFileName(type, record.GetExtraText()));
    p->SetExtraName(record.GetExtraText2());
    // A walk the session's budget or unreadable sectors cut, one that passed
    // unreadable sectors inside the file, or a file cut before a volume's
    // files: it is listed as incomplete.
    // A file listed shorter than its header states is not whole either,
    // wherever it was cut.
    if (cut || ListedCut(record)) {
        p->SetState(kStateDamaged);
    } else if (registry_.Session().WasPassed(record.GetStartSector())) {
        // Sectors inside it did not read: it is damaged while they do not,
        // and not by its records (its length stands), so a recovery that
        // reads them all finds it whole.
        p->SetState(kStateDamaged);
        ClusterDoubt doubt = p->GetClusterDoubt();
        doubt.setDamaged = true;
        p->SetClusterDoubt(doubt);
    }
    auto node = std::make_unique<CFileNode>();
    node->SetProperties(std::move(p));
    node->SetParentID(type);
    node->SetID(id);
    const bool taken = builder->AddFoundNode(std::move(node), partition).taken;
    if (type >= 0 && type < kCounterCount) ++counters_[static_cast<std::size_t>(type)];
    return taken;
}

bool CLostFileTree::Size(CRawFileInfo& record, IStorageDevice* device, CRawFileInfo& work) {
    work.SetStatedSize(0);
    if (record.GetSize() != 0) {
        work.SetExtraText(record.GetExtraText());
        work.SetExtraText2(record.GetExtraText2());
        work.SetSize(record.GetSize());
        work.SetStatedSize(record.GetStatedSize());
        return true;
    }
    if (record.GetAnalyserType() == -1) return false;
    IRawFileAnalyser* analyser = registry_.FindInAll(record.GetAnalyserType());
    if (!analyser) return false;
    if (SizeByWalk(*analyser, &record, device)) {
        work.SetExtraText(analyser->GetText1());
        work.SetExtraText2(analyser->GetText2());
        work.SetSize(record.GetSize());
        work.SetStatedSize(record.GetStatedSize());
    } else {
        work.SetSize(0);
    }
    record.size = 0;  // left unsized in the store for the next caller
    return true;
}

int CLostFileTree::AddRawFiles(IStorageDevice* device, IIterator<CRawFileInfo*>* records,
                               IDirectoryTreeBuilder* builder, CSearchedPartitionInfo* partition,
                               IIsClusterUsed* inUse) {
    if (!context_->switches.rawSearch || !builder || !records) return 0;
    // Sizes are clipped at the end of the device the records were found on.
    IStorageDevice* scanned = device;
    const std::int64_t scale = InnerSectorScale(device);
    if (device && device->GetInnerDevice()) device = device->GetInnerDevice();
    const std::int64_t sectorSize = device && device->GetSectorSize() ? device->GetSectorSize() : 512;
    // Analysers size unsized records through it: a stop ends their walks.
    StopCheckedDevice analysed(device, context_.Get());
    analysed.SetScale(scale);
    // Every record is a candidate its family's walks stop at, and a file
    // found by its content that a length only claimed ends at: the first
    // record after such a file's start is the first one whose nearest such
    // start below it is that one (such a file is a record itself).
    const CarveSession& session = registry_.Session();
    std::map<std::int64_t, std::int64_t> claimEnds;  // start of a file whose length is only claimed -> next record
    for (records->First(); !records->IsDone(); records->Next())
        if (const CRawFileInfo* r = records->Current()) {
            const int family = FamilyOf(*r);
            if (family >= 0) registry_.Session().NoteCandidate(family, r->GetStartSector());
            if (const auto claimed = session.ClaimOnlyBefore(r->GetStartSector())) {
                std::int64_t& next = claimEnds.try_emplace(*claimed, r->GetStartSector()).first->second;
                next = std::min(next, r->GetStartSector());
            }
        }
    CRawFileInfo work;
    std::int64_t jpegStart = 0, jpegSize = 0;
    bool haveJpeg = false;
    layers_ = std::make_unique<Layers>();
    for (records->First(); !records->IsDone(); records->Next()) {
        CRawFileInfo* r = records->Current();
        if (!r) continue;
        if (!ListsCarvedStart(partition, inUse, scale, r->GetStartSector())) continue;
        // Photos inside photos keep the rule below.
        const int family = r->GetAnalyserType() == RawFileTypes::kJpeg ? -1 : FamilyOf(*r);
        if (layers_->LeavesOut(family, r->GetStartSector())) continue;
        if (!Size(*r, device ? &analysed : nullptr, work)) continue;
        work.size = std::min(work.GetSize(), RoomToDeviceEnd(scanned, r->GetStartSector()));
        // Nor does it run into the clusters of the volume's own files (or,
        // in the disk's tree, into a rebuilt volume): it ends before them
        // and is listed as damaged, since its bytes there are theirs.
        bool cutShort = false;
        if (inUse && work.GetSize() > 0) {
            const auto from = static_cast<std::uint64_t>(r->GetStartSector() * scale);
            const auto to = static_cast<std::uint64_t>(EndSector(r->GetStartSector(), work.GetSize(), sectorSize) * scale);
            const std::uint64_t used = inUse->FirstUsedSector(from, to);
            if (used < to) {
                work.size = std::min(work.GetSize(), static_cast<std::int64_t>((used - from) / scale) * sectorSize);
                cutShort = true;
            }
        }
        // A length its header only claims ends where the next file found
        // by its content starts; cut there, it is listed as damaged.
        if (const auto next = claimEnds.find(r->GetStartSector()); next != claimEnds.end()) {
            const std::int64_t room = (next->second - r->GetStartSector()) * sectorSize;
            if (work.GetSize() > room) {
                work.size = room;
                cutShort = true;
            }
        }
        if (work.GetSize() == 0) continue;
        work.SetStartSector(r->GetStartSector());
        work.SetTypeId(r->GetTypeId());
        work.SetAnalyser(r->GetAnalyser());
        work.SetAnalyserType(r->GetAnalyserType());
        if (r->GetAnalyserType() == RawFileTypes::kJpeg) {
            if (haveJpeg && jpegStart < work.GetStartSector()) {
                const bool inside = EndSector(jpegStart, jpegSize, sectorSize) >=
                                    EndSector(work.GetStartSector(), work.GetSize(), sectorSize);
                const bool thumbOrCopy = work.GetSize() < jpegSize / 10 || work.GetSize() > jpegSize / 10 * 9;
                if (inside && thumbOrCopy) continue;
            }
            haveJpeg = true;
            jpegStart = work.GetStartSector();
            jpegSize = work.GetSize();
        }
        const IRawFileAnalyser* analyser =
            r->GetAnalyserType() == -1 ? nullptr : registry_.FindInAll(r->GetAnalyserType());
        const bool damaged = cutShort || ListedCut(work) || registry_.Session().WasPassed(work.GetStartSector());
        layers_->Add(family, {work.GetStartSector(), EndSector(work.GetStartSector(), work.GetSize(), sectorSize)},
                     analyser && analyser->ChecksWhole(), damaged);
        if (!AddFileNode(work, builder, partition, cutShort)) return 0;
    }
    return 1;
}

bool CLostFileTree::ListedCut(const CRawFileInfo& record) const {
    return registry_.Session().WasCut(record.GetStartSector()) || record.GetStatedSize() > record.GetSize();
}

int CLostFileTree::FamilyOf(const CRawFileInfo& record) const {
    if (record.GetAnalyserType() == -1) return -1;
    const IRawFileAnalyser* analyser = registry_.FindInAll(record.GetAnalyserType());
    return analyser ? analyser->Family() : -1;
}

int AddCarvedFiles(const ScanContext& context, IStorageDevice* device, IIterator<CRawFileInfo*>* records,
                   IDirectoryTreeBuilder* builder, CSearchedPartitionInfo* partition, IIsClusterUsed* inUse) {
    CLostFileTree tree;
    tree.SetScanContext(context);
    return tree.AddRawFiles(device, records, builder, partition, inUse);
}
