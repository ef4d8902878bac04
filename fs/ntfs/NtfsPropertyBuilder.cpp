/*
 * Fills one CNTFSFileInfo in stages and packs it into a properties object. BuildNTFSFileProperties
 * sets the order: $FILE_NAME first, because a record without a usable name is dropped there, then
 * $STANDARD_INFORMATION, whose times replace the name's, then $DATA, which starts from the size
 * the name gave and settles it together with the runs. The extent helpers return new lists or a
 * VCN and change nothing, so the $DATA stage can check, cut and zero the extents before it
 * converts them. An LCN below 0 stands for a sparse extent throughout.
 */
#include "fs/ntfs/NtfsPropertyBuilder.h"

#include "engine/IDataRunList.h"
#include "engine/NameText.h"
#include "engine/WrapArith.h"
#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsMetadataFiles.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

using FN = CNTFSFileRecordFileNameAttribute;
using Data = CNTFSFileRecordDataRunsAttribute;

// Attribute bits of $STANDARD_INFORMATION the properties keep.
constexpr std::uint32_t kKeptFileAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive | kAttrReparsePoint;

// One past the extent's last LCN; INT64_MAX where that does not fit.
std::int64_t LcnEnd(const NtfsExtent& e) {
    std::int64_t end = 0;
    // The end is used only in comparisons, so capping it keeps a damaged run with a huge length
    // from wrapping to a negative end and looking as if it overlapped nothing.
    return __builtin_add_overflow(e.lcn, e.length, &end) ? INT64_MAX : end;
}

}  // namespace

CNTFSRunList ZeroPastCluster(const CNTFSRunList& extents, std::int64_t keptClusters) {
    CNTFSRunList out;
    for (const NtfsExtent& e : extents.Extents()) {
        // Clusters of this extent that stay: with keptClusters 13, an extent at VCN 10 of length 8
        // keeps 3 and gives {lcn, 10, 3} and {-1, 13, 5}. The inner max keeps the upper bound of
        // the clamp from falling below 0, which std::clamp does not allow.
        const std::int64_t kept = std::clamp<std::int64_t>(keptClusters - e.vcn, 0, std::max<std::int64_t>(e.length, 0));
        // Empty, already sparse and wholly kept extents pass through unchanged, so the total
        // length of the list stays the same.
        if (e.length <= 0 || e.lcn < 0 || kept == e.length) {
            out.Append(e);
            continue;
        }
        if (kept > 0) out.Append({e.lcn, e.vcn, kept});
        out.Append({-1, e.vcn + kept, e.length - kept});
    }
    return out;
}

std::int64_t FirstRepeatedClusterVcn(const CNTFSRunList& extents) {
    // An extent is added only after both overlap tests fail, which keeps the ranges disjoint; that
    // is why looking at the two neighbours of a new extent is enough.
    std::map<std::int64_t, std::int64_t> held;  // first LCN -> end LCN, disjoint
    for (const NtfsExtent& e : extents.Extents()) {
        if (e.lcn < 0 || e.length <= 0) continue;
        const std::int64_t end = LcnEnd(e);
        auto after = held.upper_bound(e.lcn);
        // The neighbour that starts at or before this extent reaches into it, so its very first
        // cluster is the repeated one.
        if (after != held.begin() && std::prev(after)->second > e.lcn) return e.vcn;
        // The next neighbour starts inside this extent. With 100 to 110 held, an extent at LCN 95,
        // VCN 20, length 10 meets it after 5 clusters, which gives VCN 25.
        if (after != held.end() && after->first < end) return WrapAdd(e.vcn, after->first - e.lcn);
        held.emplace(e.lcn, end);
    }
    return -1;
}

std::int64_t FirstVcnInsideRuns(const CNTFSRunList& extents, const CNTFSRunList& held) {
    for (const NtfsExtent& e : extents.Extents()) {
        if (e.lcn < 0 || e.length <= 0) continue;
        const std::int64_t end = LcnEnd(e);
        std::int64_t first = -1;  // the lowest LCN of this extent that `held` holds
        // The held runs need not be in LCN order, so all of them are compared before the lowest
        // hit counts. For an extent at LCN 200, VCN 40, length 10 and held runs starting at 208
        // and 203, the answer is VCN 43.
        for (const NtfsExtent& h : held.Extents()) {
            if (h.lcn < 0 || h.length <= 0) continue;
            const std::int64_t from = std::max(e.lcn, h.lcn);
            if (from < std::min(end, LcnEnd(h)) && (first < 0 || from < first)) first = from;
        }
        if (first >= 0) return WrapAdd(e.vcn, first - e.lcn);
    }
    return -1;
}

CNTFSRunList CutAtCluster(const CNTFSRunList& extents, std::int64_t keptClusters) {
    CNTFSRunList out;
    for (const NtfsExtent& e : extents.Extents()) {
        if (e.vcn >= keptClusters || e.length <= 0) continue;
        // An extent that crosses the limit is shortened: VCN 4 with length 6 and a limit of 7
        // keeps 3 clusters.
        out.Append({e.lcn, e.vcn, std::min(e.length, keptClusters - e.vcn)});
    }
    return out;
}

bool FillNTFSInfoFromFileName(CNTFSFileRecord& record, CNTFSFileInfo& info, std::int64_t* outParent) {
    const auto a = record.FindAttribute(ntfs::kAttrFileName, 0);
    const auto b = record.FindAttribute(ntfs::kAttrFileName, 1);
    // Namespace 1 is the Win32 long name. A second attribute in any other namespace, such as a DOS
    // short name, leaves the first one as the source.
    const auto& source = (b && FN::GetNamespace(b->attribute.bytes) == 1) ? b : a;
    if (!source) return false;
    const ntfs::Bytes name = source->attribute.bytes;

    std::int64_t parent = FN::GetParentRecordNumber(name);
    // The parent is chosen apart from the name: the second attribute's if it is at least 5, the
    // root folder's record, else the first's by the same test. Records 0 to 4 are metadata files,
    // not folders; such a number remains only when neither attribute gives a better one.
    if (b && FN::GetParentRecordNumber(b->attribute.bytes) >= 5) parent = FN::GetParentRecordNumber(b->attribute.bytes);
    else if (a && FN::GetParentRecordNumber(a->attribute.bytes) >= 5) parent = FN::GetParentRecordNumber(a->attribute.bytes);
    // Written before the name is checked, so a caller can receive a parent even when the result is
    // false.
    if (outParent && parent != -1) *outParent = parent;

    if (FN::GetFileNameLength(name) == 0) return false;
    if (FN::GetFileFlags(name) & kNtfsFileNameDirectoryFlag) info.attributes |= kAttrFolder;
    std::string text = WideStringToAnsiString(FN::GetName(name));
    if (text.empty()) return false;
    info.name = std::move(text);
    info.creationTime = static_cast<std::uint64_t>(FN::GetCreationTime(name));
    info.lastWriteTime = static_cast<std::uint64_t>(FN::GetModificationTime(name));
    info.lastAccessTime = static_cast<std::uint64_t>(FN::GetAccessTime(name));
    // A first value only; the $DATA stage may raise, cut or replace it.
    info.fileSize = FN::GetRealSize(name);
    return true;
}

void FillNTFSInfoFromStandardInformation(CNTFSFileRecord& record, CNTFSFileInfo& info) {
    const auto si = record.FindAttribute(ntfs::kAttrStandardInformation, 0);
    if (!si) return;
    const auto fields = GetNTFSStandardInformation(si->attribute.bytes);
    if (!fields) return;
    info.creationTime = static_cast<std::uint64_t>(fields->creationTime);
    info.lastWriteTime = static_cast<std::uint64_t>(fields->modificationTime);
    info.lastAccessTime = static_cast<std::uint64_t>(fields->accessTime);
    // Added with OR, so the folder bit set from $FILE_NAME survives.
    info.attributes |= static_cast<std::uint16_t>(fields->fileAttributes & kKeptFileAttributes);
}

bool FillNTFSInfoDataRuns(CNTFSFileRecord& record, CNTFSFileInfo& info, std::int64_t clusterBytes,
                          const CNTFSRunList* metadataRuns) {
    info.dataRuns.reset();
    std::unique_ptr<IDataRunList> list;
    CNTFSRunList extents;
    bool resident = false;
    std::int64_t initialized = -1;
    std::int64_t cutSize = -1;
    // A long stream can be spread over several $DATA attributes, each mapping its own VCN range,
    // so the loop gathers the extents of all the unnamed ones before anything is judged.
    for (int i = 0;; ++i) {
        const auto found = record.FindAttribute(ntfs::kAttrData, i);
        if (!found) break;
        const ntfs::Bytes a = found->attribute.bytes;
        if (Data::IsNamed(a)) continue;
        if (Data::IsCompressed(a)) info.attributes |= kAttrCompressed;
        if (Data::IsEncrypted(a)) info.attributes |= kAttrEncrypted;
        // A resident value is the whole stream, so its length is the file size and the search
        // ends; none of the run checks below apply to it.
        if (!Data::IsNonResident(a)) {
            std::uint32_t valueLength = 0;
            list = MakeNTFSResidentRunList(a, found->sector, found->attribute.offset, &valueLength);
            info.fileSize = valueLength;
            resident = true;
            break;
        }
        std::int64_t dataSize = 0, lowestVcn = -1;
        DecodeNTFSAttributeRuns(a, dataSize, lowestVcn, extents);
        // Only the piece that starts at VCN 0 carries the sizes of the stream. Its data size
        // replaces the one from $FILE_NAME when that is zero, negative or smaller.
        if (lowestVcn == 0 && (info.fileSize <= 0 || dataSize > info.fileSize)) info.fileSize = dataSize;
        if (lowestVcn == 0) initialized = Data::GetInitializedSize(a);
    }
    if (!resident) {
        // The attributes may come in any order, and the checks below report the first bad VCN in
        // list order, so sorting has to come first.
        extents.SortByVcn();
        // Runs that name a cluster again, or one of the $MFT's own: the file
        // ends before it.
        std::int64_t repeated = FirstRepeatedClusterVcn(extents);
        if (metadataRuns) {
            const std::int64_t inside = FirstVcnInsideRuns(extents, *metadataRuns);
            if (inside >= 0 && (repeated < 0 || inside < repeated)) repeated = inside;
        }
        // The earlier of the two bad VCNs ends the file. With 4096-byte clusters and VCN 3
        // repeated, 3 clusters stay and the size limit is 12288; the limit is applied further
        // down, once the initialized size has been compared with the uncut size.
        if (repeated >= 0) {
            extents = CutAtCluster(extents, repeated);
            info.state |= kStateDamaged;
            std::int64_t kept = 0;
            if (clusterBytes > 0 && !__builtin_mul_overflow(repeated, clusterBytes, &kept) && kept < info.fileSize)
                cutSize = kept;
        }
        // What lies past the initialized size was never written: the file
        // reads as zeros there, whatever the clusters hold. Compressed and
        // encrypted data are kept in units of their own and left as they are.
        // Whole clusters past it become sparse; the writer gives zeros for the
        // rest of the cluster it ends in.
        const bool plain = (info.attributes & (kAttrCompressed | kAttrEncrypted)) == 0;
        if (plain && initialized >= 0 && initialized < info.fileSize) {
            info.validDataLength = initialized;
            // Rounded up, so the cluster in which the initialized data ends stays real: 10000
            // bytes in 4096-byte clusters keep 3.
            if (clusterBytes > 0)
                extents = ZeroPastCluster(extents, initialized / clusterBytes + (initialized % clusterBytes ? 1 : 0));
        }
        std::int64_t totalClusters = 0;
        list = MakeNTFSNonResidentRunList(extents, &totalClusters);
        if (info.fileSize <= 0) info.fileSize = 0;
        if (cutSize >= 0 && cutSize < info.fileSize) info.fileSize = cutSize;
        if (clusterBytes != 0 && clusterBytes % 512 == 0) {
            std::int64_t allocated = 0;
            // A product too large for 64 bits caps nothing.
            if (!__builtin_mul_overflow(totalClusters, clusterBytes, &allocated)) {
                if (allocated < info.fileSize) info.fileSize = allocated;
                // A size still at 0 with clusters present is taken from them: 5 clusters of 4096
                // bytes give 20480.
                if (info.fileSize == 0 && allocated != 0) info.fileSize = allocated;
            }
        }
    }
    if (list) info.dataRuns = PackedDataRuns::Pack(list.get());
    // Where both bits were collected, the encrypted one wins.
    if ((info.attributes & kAttrCompressed) && (info.attributes & kAttrEncrypted)) info.attributes &= ~kAttrCompressed;
    return true;
}

platform::RefPtr<CNTFSFileProperties> BuildNTFSFileProperties(std::int64_t recordSector, CNTFSFileRecord& record,
                                                              std::int64_t clusterBytes, std::int64_t* outParent,
                                                              const CNTFSRunList* metadataRuns) {
    if (!record.HasImage()) return nullptr;
    CNTFSFileInfo info;
    // The only stage whose failure drops the record; outParent may already be written by then.
    if (!FillNTFSInfoFromFileName(record, info, outParent)) return nullptr;
    FillNTFSInfoFromStandardInformation(record, info);
    info.recordSector = recordSector;
    if (!record.IsInUse()) info.state |= kStateDeleted;
    FillNTFSInfoDataRuns(record, info, clusterBytes, metadataRuns);
    info.recordNumber = record.GetRecordNumberField();
    info.lsn = record.GetLsn();
    auto properties = CreateNTFSFileProperties();
    properties->InitFromInfo(std::move(info));
    return properties;
}

std::unique_ptr<CNoneResidentNTFSDataRunList> MakeNTFSNonResidentRunList(const CNTFSRunList& runs,
                                                                         std::int64_t* outTotalClusters) {
    // Written before the empty test, so the caller has a total even when the result is null.
    if (outTotalClusters) *outTotalClusters = runs.GetTotalClusters();
    if (runs.IsEmpty()) return nullptr;
    auto list = std::make_unique<CNoneResidentNTFSDataRunList>();
    // The VCNs are not carried over: a run's place in the file follows from its position alone, so
    // the extents must already be sorted by VCN.
    for (const auto& e : runs.Extents()) list->AddRunFromValues(e.lcn, e.length);
    return list;
}

std::unique_ptr<CResidentNTFSDataRunList> MakeNTFSResidentRunList(ntfs::Bytes attribute, std::int64_t recordSector,
                                                                  std::size_t attributeOffset,
                                                                  std::uint32_t* outValueLength) {
    auto list = std::make_unique<CResidentNTFSDataRunList>();
    // The offset counts from the start of the record: an attribute at 336 whose value starts 24
    // bytes in gives 360.
    list->SetRun(recordSector, 1,
                 static_cast<std::int32_t>(attributeOffset + CNTFSFileRecordAttribute::GetValueOffset(attribute)));
    if (outValueLength) *outValueLength = CNTFSFileRecordAttribute::GetValueLength(attribute);
    return list;
}

void CutNTFSSizeAtRoom(CNTFSFileProperties& properties, std::int64_t roomBytes) {
    // A room of 0 or less means it is unknown, and nothing is cut.
    if (roomBytes <= 0 || properties.GetFileSize() <= roomBytes) return;
    properties.SetFileSize(roomBytes);
    properties.SetState(static_cast<std::uint16_t>(properties.GetState() | kStateDamaged));
}

void FixNTFSNegativeSize(CNTFSFileProperties& properties, std::uint32_t sectorsPerCluster) {
    if (properties.GetFileSize() >= 0) return;
    auto list = properties.CreateDataRunList();
    if (list && list->IsResident()) return;
    std::int64_t clusters = 0;
    if (list)
        for (const auto& run : list->Runs()) clusters = WrapAdd(clusters, run.length);
    // Without a run list the size becomes 0. The product is taken unsigned, so an absurd cluster
    // count wraps instead of overflowing a signed value; 3 clusters of 8 sectors give 12288.
    properties.SetFileSize(static_cast<std::int64_t>(static_cast<std::uint64_t>(clusters) * sectorsPerCluster * 512));
}

bool IsNTFSMetadataFileImage(ntfs::Bytes image) {
    // The size is tested before the view is made, so that shorter images are never parsed.
    if (image.size() < ntfs::kRecordCoreSize) return false;
    CNTFSRecordView view(image);
    return IsNTFSMetadataFile(view);
}
