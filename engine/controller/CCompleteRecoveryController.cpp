#include "engine/controller/CCompleteRecoveryController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/CFileNode.h"
#include "engine/FileSystemTypes.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/controller/DeepScanProgress.h"
#include "engine/controller/UnreadableAreasNote.h"
#include "engine/scan/IProgress.h"
#include "engine/search/CRawFileStore.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "engine/search/DeepBlockFeed.h"
#include "engine/search/FileSystemSearches.h"
#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/CarvedStartPlace.h"
#include "engine/search/OutsideChosenPartitions.h"
#include "platform/os/Log.h"
#include "storage/CStorageDeviceWithCache.h"
#include "storage/DamageMap.h"
#include "storage/DamageStopScope.h"
#include "storage/volumes/FileSystemTable.h"

struct CCompleteRecoveryController::Scan {
    Scan(IProgress* outer, const ScanContext& given) : context(given), progress(outer, *context.stop) {
        context.progress = &progress;
    }

    // The controller's context with this scan's progress sink.
    ScanContext context;
    DeepScanProgress progress;
    IStorageDevice* device = nullptr;
    IDirectoryTreeBuilder* builder = nullptr;  // owned by the controller's builder list
    std::unique_ptr<CRawFileStore> store;
    DeepSearches searches;
    std::unique_ptr<CStorageDeviceWithCache> cache;
};

namespace {

// The partition-rebuild part of a search; null for one that rebuilds none.
IPartitionRebuilder* RebuilderOf(ICompleteFileSystemSearchController& search) {
    return dynamic_cast<IPartitionRebuilder*>(&search);
}

std::vector<CSearchedPartitionInfo*> CandidatesOf(const CCompleteRecoveryController::DeepSearches& searches) {
    std::vector<CSearchedPartitionInfo*> all;
    for (const auto& search : searches)
        if (IPartitionRebuilder* rebuilder = RebuilderOf(*search)) rebuilder->GetSearchedPartitions(all);
    return all;
}

// FAT12 and FAT16 candidates answer for FAT32 nodes: a node's root carries
// the family's type.
FileSystemTypeCode FoldedType(FileSystemTypeCode type) { return IsFatTypeCode(type) ? FsType::kFat32 : type; }

// Every carved-file tree the scan makes weighs the carved files the limit
// left out as it weighs the kept ones: those it would have listed are the
// ones the limit cost.
void WeighLeftOutCarvings(ScanContext& context, CRawFileStore& store) {
    CarvedFileTreeMaker make = std::move(context.carving.makeCarvedFileTree);
    if (!make) return;
    context.carving.makeCarvedFileTree = [make = std::move(make), &store](
                                             const ScanContext& scan, IStorageDevice* device,
                                             IIterator<CRawFileInfo*>* records, IDirectoryTreeBuilder* builder,
                                             CSearchedPartitionInfo* partition, IIsClusterUsed* inUse) {
        const int made = make(scan, device, records, builder, partition, inUse);
        if (scan.switches.rawSearch && store.GetLeftOut() > 0) {
            const std::int64_t scale = InnerSectorScale(device);
            store.LeftOut().MarkListed(
                [&](std::int64_t sector) { return ListsCarvedStart(partition, inUse, scale, sector); });
        }
        return made;
    };
}

// Whether a carved file, kept or left out by the limit, starts outside the
// chosen partitions: the disk's own tree lists (or weighs) it.
bool AnyRecordOutside(CRawFileStore& store, const OutsideChosenPartitions& chosen) {
    IIterator<CRawFileInfo*>* records = store.GetIterator();
    for (records->First(); !records->IsDone(); records->Next())
        if (const CRawFileInfo* r = records->Current(); r && !chosen.Contains(r->GetStartSector())) return true;
    return store.LeftOut().AnyMayBe([&chosen](std::int64_t sector) { return !chosen.Contains(sector); });
}

bool ResolvesRuns(FileSystemTypeCode type) { return IsFatTypeCode(type) || type == FsType::kExFat; }

}  // namespace

CCompleteRecoveryController::CCompleteRecoveryController()
    : CCompleteRecoveryController([this] {
          std::lock_guard guard(contextLock_);
          return CreateDeepSearches(context_.switches.rawSearch);
      }) {}

CCompleteRecoveryController::CCompleteRecoveryController(SearchMaker makeSearches)
    : makeSearches_(std::move(makeSearches)) {}

void CCompleteRecoveryController::Stop() {
    std::lock_guard guard(contextLock_);
    context_.stop->Abandon();
}

void CCompleteRecoveryController::SetScanContext(const ScanContext& context) {
    std::lock_guard guard(contextLock_);
    // A Stop given before the context came holds for the scan all the same.
    const bool abandoned = context_.stop->IsAbandoned();
    context_ = context;
    if (abandoned) context_.stop->Abandon();
}

CCompleteRecoveryController::~CCompleteRecoveryController() = default;

int CCompleteRecoveryController::SetRecoveryFilter(IRecoveryFilter* filter) {
    filter_ = filter;
    if (!filter) return 0;
    if (!nextStore_) nextStore_ = std::make_unique<CRawFileStore>();
    return 1;
}

void CCompleteRecoveryController::SetFileSystemType(FileSystemTypeCode fileSystemType, const char* name) {
    fileSystemType_ = fileSystemType;
    if (name) name_ = name;
}

std::int64_t CCompleteRecoveryController::BlockSectors(std::uint32_t sectorSize) {
    if (sectorSize == 0) sectorSize = 512;
    const std::int64_t sectors = kDeepBlockBytes / sectorSize;
    return sectors ? sectors : 8192;
}

std::int64_t CCompleteRecoveryController::CarvedSoFar() {
    std::lock_guard guard(scanLock_);
    return running_ && running_->store ? running_->store->GetCount() : 0;
}

int CCompleteRecoveryController::DoScan(IStorageDevice* device, IProgress* progress, IDirectoryTree* tree,
                                        const char* name, int option) {
    if (!device || !progress || !tree) return kErrorDeepMissingArgument;
    ReportProgress(progress, kProgressRunning, 1, 0);
    // New work the user started: what stops left unread before is read
    // again, and a disk that stopped answering in an earlier scan may be back.
    device->GetDamageMap()->StartWork();
    device->GetDamageMap()->ConfirmAnswering();
    if (name) name_ = name;

    // Every outcome past the argument check ends with the kind-4 report.
    auto finished = [progress](int code) {
        ReportProgress(progress, kProgressFinished, 1, 1);
        return code;
    };
    std::unique_ptr<Scan> scan;
    {
        std::lock_guard guard(contextLock_);
        scan = std::make_unique<Scan>(progress, context_);
    }
    scan->device = device;
    scan->store = nextStore_ ? std::move(nextStore_) : std::make_unique<CRawFileStore>();
    scan->store->SetLimit(scan->context.limits.maxCarvedFiles);
    WeighLeftOutCarvings(scan->context, *scan->store);
    DirectoryTreeBuilderPtr made = CreateDirectoryTreeBuilder();
    if (!made) return finished(kErrorDeepBuilderCreate);
    IDirectoryTreeBuilder* builder = made.get();
    if (!builder->Init(name_.c_str(), tree, filter_, kBuilderComplete, device, option))
        return finished(kErrorDeepBuilderInit);
    builder->SetProgress(&scan->progress);
    scan->searches = makeSearches_ ? makeSearches_() : DeepSearches{};
    std::erase(scan->searches, nullptr);
    if (scan->searches.empty()) return finished(kErrorNoDeepSearch);
    builders_.push_back(std::move(made));
    scan->builder = builder;

    const std::int64_t batch = BlockSectors(device->GetSectorSize());
    // The read-ahead starts reading at once.
    // A stop is not held up by reads of a dying disk.
    const DamageStopScope damageStop(device, [stop = scan->context.stop] { return stop->IsStopped(); });
    scan->cache = std::make_unique<CStorageDeviceWithCache>(device);
    scan->cache->SetBlockSize(static_cast<std::uint32_t>(batch));
    scan->cache->SetStop([stop = scan->context.stop] { return stop->IsStopped(); });
    scan->cache->StartReadAhead(scan->context.limits.readAheadStartSector);
    for (const auto& search : scan->searches) {
        search->Attach({scan->cache.get(), builder, scan->store.get()});
        // Long analyses wait in a pause and end on a stop through the
        // context's progress sink and stop flag.
        search->BeginSearch(scan->context);
    }
    {
        std::lock_guard guard(scanLock_);
        running_ = scan.get();
    }

    const int result = SectorScan(*scan, device->GetSectorCount() - 1);
    const bool treesMade = result == 0 && !scan->context.stop->IsAbandoned();
    if (treesMade) FinishScan(*scan);
    NoteCarvedFileLimit(*scan->store, treesMade && scan->context.carving.makeCarvedFileTree);
    NoteUnreadableAreas(device->GetDamageMap()->GetReadDamage());

    scan->cache->StopReadAhead();
    {
        std::lock_guard guard(scanLock_);
        running_ = nullptr;
    }
    // The searches read through the cache and may still point at the store;
    // the builder outlives the scan's progress sink.
    scan->searches.clear();
    builder->SetProgress(nullptr);
    return finished(result);
}

int CCompleteRecoveryController::SectorScan(Scan& scan, std::int64_t lastSector) {
    if (lastSector < 0) return kErrorSectorScanNegativeEnd;
    CStorageDeviceWithCache& cache = *scan.cache;
    lastSector = std::min(lastSector, cache.GetSectorCount() - 1);
    if (lastSector < 0) return kErrorSectorScanNegativeEnd;
    DeepBlockFeed feed(cache, lastSector);
    const std::int64_t blocks = feed.Blocks();
    const std::int64_t sectors = lastSector + 1;
    ReportProgress(&scan.progress, kProgressScanStarts, blocks + 1, 0);
    // A stop ends the reading, never the searching: the blocks read before
    // it (the read-ahead's queue, the block its read was cutting) are
    // searched, without another read, and the scan ends where the reading
    // ended. Results abandoned are not searched for.
    bool stopped = false;
    std::int64_t readEnd = 0;
    for (std::int64_t block = 0; block < blocks; ++block) {
        if (!scan.progress.GoOnAfterPause()) {
            if (scan.context.stop->IsAbandoned()) return 0;
            stopped = true;
        }
        const DeepBlock* view = feed.Load(block);
        if (stopped && !view) break;
        // Past the block in which the disk stopped answering nothing was
        // read: the scan ends there, with what it found so far.
        if (const std::int64_t silent = cache.FirstSilentBlock(); silent >= 0 && block > silent) {
            NoteSilentDisk(std::min(readEnd, sectors), sectors);
            return 0;
        }
        // What the searches find here is sized from the sectors read, also
        // after a stop: this block and those held in memory after it.
        const std::int64_t blockEnd = std::min((block + 1) * std::int64_t{cache.GetBlockSize()}, sectors);
        scan.context.scannedEnd = std::max(blockEnd, std::min(cache.HeldEnd(), sectors));
        // Every search reads the same view of the block; none copies it.
        if (view)
            for (const auto& search : scan.searches) search->AnalyzeBlock(*view);
        // The bar counts the sectors read so far out of all to read, so it
        // is full when the reading ends; a block a stop or a silent disk cut
        // counts up to where its reading ended.
        readEnd = std::min(sectors, view ? cache.WindowReadEnd() : blockEnd);
        const bool cut = readEnd < blockEnd;
        ReportProgress(&scan.progress, kProgressRunning, sectors, stopped || cut ? readEnd : blockEnd);
        if (cut && !stopped && cache.FirstSilentBlock() == block) {
            NoteSilentDisk(readEnd, sectors);
            return 0;
        }
        if (stopped) NoteStopCutRead(cache, readEnd, blockEnd);
    }
    return 0;
}

void CCompleteRecoveryController::NoteStopCutRead(CStorageDeviceWithCache& cache, std::int64_t readEnd,
                                                  std::int64_t blockEnd) {
    if (readEnd >= blockEnd) return;
    // Sectors the disk's map holds are in the map's own note.
    std::int64_t known = readEnd;
    for (const SectorSpan& span : cache.GetKnownUnreadSectors())
        if (span.first <= known && span.end > known) known = span.end;
    if (known >= blockEnd) return;
    std::string text = StopCutReadNote(readEnd, blockEnd);
    if (std::find(notes_.begin(), notes_.end(), text) != notes_.end()) return;
    WriteLog("Deep scan %s: %s\r\n", name_.c_str(), text.c_str());
    notes_.push_back(std::move(text));
}

void CCompleteRecoveryController::FinishScan(Scan& scan) {
    IDirectoryTreeBuilder& builder = *scan.builder;
    ReportProgress(&scan.progress, kProgressBuilding, builder.GetFileCount(), 100);
    for (const auto& search : scan.searches) search->EndSearch();
    for (CSearchedPartitionInfo* candidate : CandidatesOf(scan.searches)) builder.AddCandidatePartition(candidate);
    builder.BuildTree();
    std::vector<CSearchedPartitionInfo*> chosen;
    builder.GetBestPartitions(chosen);
    if (chosen.empty() || std::all_of(chosen.begin(), chosen.end(), [](auto* p) { return p == nullptr; })) {
        // Nothing rebuilt: every carved file goes into one tree over the device.
        if (scan.context.switches.rawSearch)
            scan.context.AddCarvedFileTree(scan.device, scan.store->GetIterator(), &builder, nullptr, nullptr);
    } else {
        OutsideChosenPartitions outside(InnerSectorScale(scan.device));
        for (CSearchedPartitionInfo* partition : chosen) {
            if (!partition) continue;
            if (observePartition_) observePartition_(*partition);
            // The search that made the candidate rebuilds it.
            const SearchKind kind = partition->GetKind();
            if (kind == SearchKind::kNone) continue;
            auto it = std::find_if(scan.searches.begin(), scan.searches.end(),
                                   [kind](const auto& s) { return s->GetFileSystemKind() == kind; });
            IPartitionRebuilder* rebuilder = it == scan.searches.end() ? nullptr : RebuilderOf(**it);
            if (!rebuilder) continue;
            std::vector<CSearchedPartitionInfo*> one{partition};
            rebuilder->BuildPartitionTree(one);
            builder.PlaceLostNodes(partition);
            rebuilder->AddLostFiles(one);
            NoteUncheckedFiles(rebuilder->GetUncheckedFileCount(), partition->GetStartSector());
            outside.Add(*partition);
        }
        // Carved files in no rebuilt partition (unpartitioned space, ext or
        // swap partitions, partitions not chosen) go to the disk's own tree,
        // made only when there are some.
        if (scan.context.switches.rawSearch && AnyRecordOutside(*scan.store, outside))
            scan.context.AddCarvedFileTree(scan.device, scan.store->GetIterator(), &builder, nullptr, &outside);
    }
    builder.Finish();
}

void CCompleteRecoveryController::NoteCarvedFileLimit(const CRawFileStore& store, bool weighed) {
    // Left out where no tree would have listed them (the volumes' own files),
    // they cost nothing.
    const LeftOutStarts& leftOut = store.LeftOut();
    const std::int64_t lost = weighed ? leftOut.ListedCount() : leftOut.Count();
    if (lost == 0) return;
    const CarvedFileLimitNote& limit = limits_.emplace_back(
        CarvedFileLimitNote{store.GetCount(), lost, weighed ? leftOut.FirstListed() : leftOut.First()});
    char text[200];
    std::snprintf(text, sizeof text,
                  "Carved-file limit reached: %lld carved files kept, %lld from sector %lld on left out",
                  static_cast<long long>(limit.kept), static_cast<long long>(limit.leftOut),
                  static_cast<long long>(limit.firstLeftOutSector));
    WriteLog("Deep scan %s: %s\r\n", name_.c_str(), text);
    notes_.emplace_back(text);
}

void CCompleteRecoveryController::NoteSilentDisk(std::int64_t scanned, std::int64_t total) {
    std::string text = SilentDiskScanNote(scanned, total);
    WriteLog("Deep scan %s: %s\r\n", name_.c_str(), text.c_str());
    notes_.push_back(std::move(text));
}

void CCompleteRecoveryController::NoteUncheckedFiles(std::int64_t files, std::int64_t volumeStart) {
    std::string text = UncheckedFilesNote(files, volumeStart);
    if (text.empty()) return;
    uncheckedFiles_ += files;
    WriteLog("Deep scan %s: %s\r\n", name_.c_str(), text.c_str());
    notes_.push_back(std::move(text));
}

void CCompleteRecoveryController::NoteUnreadableAreas(const ReadDamage& met) {
    std::string text = UnreadableAreasNote(met);
    if (text.empty()) return;
    WriteLog("Deep scan %s: %s\r\n", name_.c_str(), text.c_str());
    notes_.push_back(std::move(text));
}

int CCompleteRecoveryController::GetFilePartitionInfo(CFileNode* node, std::int64_t* clusterBase,
                                                      std::int32_t* sectorsPerCluster) {
    if (!node) return 0;
    int answer = 0;
    bool looked = false;
    {
        std::lock_guard guard(scanLock_);
        if (!running_ || running_->searches.empty()) return 0;
        // An ext node is not in any partition a deep search rebuilds.
        if (FileSystemTable::TreeKindOf(node->GetFileSystemType()) != TreeKind::kExt) {
            looked = running_->progress.WhileParked(
                [&] { answer = PartitionInfoWhileParked(node, clusterBase, sectorsPerCluster); });
        }
    }
    return looked ? answer : node->GetPartitionInfo(clusterBase, sectorsPerCluster);
}

int CCompleteRecoveryController::PartitionInfoWhileParked(CFileNode* node, std::int64_t* clusterBase,
                                                          std::int32_t* sectorsPerCluster) {
    const std::vector<CSearchedPartitionInfo*> candidates = CandidatesOf(running_->searches);
    if (candidates.empty()) return 0;
    const FileSystemTypeCode type = node->GetFileSystemType();
    auto answerWith = [&](CSearchedPartitionInfo* p) {
        if (clusterBase) *clusterBase = p->GetClusterBaseSector();
        if (sectorsPerCluster) *sectorsPerCluster = p->GetSectorsPerCluster();
        return 1;
    };
    for (CSearchedPartitionInfo* p : candidates) {
        if (!p) continue;
        if (FoldedType(p->GetType()) == type && ResolvesRuns(type)) p->ResolveFile(node);
        if (IsNodeInPartition(*p, *node)) return answerWith(p);
    }
    for (CSearchedPartitionInfo* p : candidates) {
        if (!p || FoldedType(p->GetType()) != type) continue;
        if (ResolvesRuns(type)) p->ResolveFile(node);
        return answerWith(p);
    }
    if (clusterBase) *clusterBase = 0;
    if (sectorsPerCluster) *sectorsPerCluster = 1;
    return 0;
}

bool CCompleteRecoveryController::IsNodeInPartition(const CSearchedPartitionInfo& p, const CFileNode& node) {
    if (node.GetFileSystemType() != p.GetType()) return false;
    const std::int64_t start = p.GetStartSector();
    const std::int64_t total = p.GetTotalSectors();
    std::int64_t end = 0;
    if (!p.GetEndSector(&end)) return false;
    if (!(start < node.GetRecordSector() && node.GetRecordSector() < end)) return false;
    const IFileProperties* properties = node.GetProperties();
    const std::unique_ptr<IDataRunList> runs = properties ? properties->CreateDataRunList() : nullptr;
    if (!runs) return false;
    const std::int64_t spc = p.GetSectorsPerCluster();
    if (spc % 2 != 0) return false;
    std::int64_t clusters = 0;
    for (const DataRun& run : runs->Runs()) {
        // Run values come from disk: products that do not fit are outside.
        std::int64_t first = 0, last = 0, runEnd = 0;
        if (__builtin_mul_overflow(spc, run.start, &first) || __builtin_add_overflow(run.start, run.length, &runEnd) ||
            __builtin_mul_overflow(spc, runEnd, &last))
            return false;
        if (!(first < total && last - 1 < total)) return false;
        if (__builtin_add_overflow(clusters, run.length, &clusters)) return false;
    }
    if (clusters <= 1) return true;
    // The cluster size the file's size suggests must be the partition's.
    double g = static_cast<double>(properties->GetFileSize()) / static_cast<double>(clusters) / 512.0;
    g = std::ceil(g);
    std::int64_t fitting = 0;
    for (std::int64_t size = 2; size <= (std::int64_t{1} << 24); size *= 2) {
        if (static_cast<double>(size) / 2 < g && g <= static_cast<double>(size)) {
            fitting = size;
            break;
        }
    }
    return fitting == spc;
}
