/*
 * Matches the two halves of a recycled file by name and gives the data half its former name back.
 * Name tests tell data entries from information entries, and the pending list holds one half until
 * the other turns up. Renaming takes the partition geometry from the information node, reads up to
 * 1024 bytes of its content through the current reader, parses the old path and sets its last part
 * on the data node. The replaceable reader is the only state kept here, behind a mutex.
 */
#include "engine/builder/RecycleBin.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/NameText.h"
#include "engine/builder/NodeMaps.h"
#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

namespace {

// Folds only ASCII A to Z; bytes of 128 and up must match exactly, so accented letters that differ
// in case stay different.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool StartsWithMarker(std::string_view name, char second) {
    return name.size() >= 2 && (name[0] == '$' || name[0] == '#') && name[1] == second;
}

}  // namespace

bool IsRecycleBinFolder(const CFileNode* node) {
    if (!IsFolder(node)) return false;
    const std::string_view name = NodeName(node);
    for (std::string_view known : {"Recycler", "Recycled", "$Recycle.Bin", "$RECYCLE.BI0"})
        if (EqualNoCase(name, known)) return true;
    return false;
}

bool IsInRecycleBin(const CFileNode* node) {
    for (const CFileNode* n = node; n; n = n->GetParent())
        if (IsRecycleBinFolder(n)) return true;
    return false;
}

// The marker letter is case-sensitive and no folder test is made, so a folder whose name starts
// with "$I" passes too.
bool IsRecycleBinInfoFile(const CFileNode* node) {
    return node && node->GetProperties() && StartsWithMarker(NodeName(node), 'I');
}

bool IsRecycleBinDataFile(const CFileNode* node) {
    if (!node || !node->GetProperties()) return false;
    const std::string_view name = NodeName(node);
    if (!StartsWithMarker(name, 'R')) return false;
    // The name is looked up inside the long string, not the reverse: "$Repair" is found there and
    // rejected, while "$RAB12.txt" is not found and passes.
    return std::string_view("$RmMetadata$Reparse$Repair").find(name) == std::string_view::npos;
}

bool IsRecycleBinPartnerName(std::string_view name, std::string_view candidate, RecyclePairing rule) {
    if (name.size() < 2) return false;
    if (rule == RecyclePairing::kCodeOnward) {
        // Both names are cut to the shorter length before comparing: "$RAB12" and "$IAB12.txt" are
        // compared over 6 characters, "AB12" against "AB12", and pair.
        const std::size_t shorter = std::min(name.size(), candidate.size());
        return shorter >= 2 && name.substr(2, shorter - 2) == candidate.substr(2, shorter - 2);
    }
    std::string other(candidate);
    // Only the letter is replaced, so the first character must still agree: for "$RAB12.txt" the
    // candidate "$IAB12.txt" becomes equal, while "#IAB12.txt" does not.
    if (other.size() >= 2) other[1] = StartsWithMarker(name, 'I') ? 'I' : 'R';
    return EqualNoCase(other, name);
}

CFileNode* FindRecycleBinPartner(std::list<CFileNode*>& pending, CFileNode* node) {
    if (!node) return nullptr;
    if (pending.empty()) {
        pending.push_back(node);
        return nullptr;
    }
    if (!node->GetProperties() || !node->GetProperties()->GetName()) return nullptr;
    const std::string_view name = NodeName(node);
    if (name.size() < 2) return nullptr;
    // A linear search in which the first match wins, so each call costs more as the list grows.
    // The result does not say which half it is; the caller has to tell from the names.
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (!(*it)->GetProperties()) continue;
        if (IsRecycleBinPartnerName(name, NodeName(*it), RecyclePairing::kWholeName)) {
            CFileNode* partner = *it;
            pending.erase(it);
            return partner;
        }
    }
    if (name[0] == '#' || name[0] == '$') pending.push_back(node);
    return nullptr;
}

std::optional<std::string> ParseRecycleInfoName(std::span<const std::uint8_t> content) {
    constexpr std::size_t kUnits = 512;
    // Content shorter than 1024 bytes is filled up with zero units, so a name cut off by the end
    // of the data still ends properly.
    std::u16string units(kUnits, u'\0');
    for (std::size_t i = 0; i < kUnits; ++i)
        units[i] = static_cast<char16_t>(platform::le16(content, i * 2).value_or(0));
    std::size_t slash = kUnits;
    for (std::size_t i = kUnits; i-- > 0;)
        if (units[i] == u'\\') { slash = i; break; }
    if (slash == kUnits) return std::nullopt;
    bool drivePath = false;
    // The last backslash may itself complete the drive path: in "C:\a.txt" it is unit 2 and the
    // colon is unit 1. Reading one unit past i stays in range because i is below slash.
    for (std::size_t i = 0; i < slash && !drivePath; ++i) drivePath = units[i] == u':' && units[i + 1] == u'\\';
    if (!drivePath) return std::nullopt;
    std::size_t end = slash + 1;
    while (end < kUnits && units[end] != u'\0') ++end;
    // For "C:\Docs\a.txt" slash is 7 and end is 13, which leaves 5 units: "a.txt".
    std::string name = WideStringToAnsiString(std::u16string_view(units).substr(slash + 1, end - slash - 1));
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::size_t> ReadFoundFileHeadByRuns(IStorageDevice* device, CFileNode* node, std::int64_t clusterBase,
                                                   std::int32_t sectorsPerCluster, std::span<std::uint8_t> out) {
    if (!device || !node || !node->GetProperties() || sectorsPerCluster <= 0) return std::nullopt;
    const std::uint32_t sectorSize = device->GetSectorSize();
    const std::int64_t fileSize = node->GetProperties()->GetFileSize();
    if (sectorSize == 0 || fileSize <= 0) return std::nullopt;
    auto runs = node->GetProperties()->CreateDataRunList();
    if (!runs || runs->IsResident()) return std::nullopt;
    const std::size_t clusterBytes = std::size_t{sectorSize} * static_cast<std::size_t>(sectorsPerCluster);
    if (clusterBytes > (std::size_t{64} << 20)) return std::nullopt;  // no real cluster is that large
    // Stops at the file's size, so slack bytes after its end in the last cluster are not handed
    // out as content.
    const std::size_t wanted = std::min<std::size_t>(out.size(), static_cast<std::size_t>(fileSize));
    std::vector<std::uint8_t> cluster(clusterBytes);
    std::size_t got = 0;
    for (const DataRun& run : runs->Runs()) {
        // A sparse run has no clusters to read, so the whole read fails here instead of supplying
        // zeros.
        if (run.IsSparse() || run.start < 0) return std::nullopt;
        for (std::int64_t k = 0; k < run.length && got < wanted; ++k) {
            // Run starts and lengths come from disk: a sector number that does
            // not fit in 64 bits is a damaged run, not a place to read.
            std::int64_t clusterIndex = 0, offset = 0, sector = 0;
            if (__builtin_add_overflow(run.start, k, &clusterIndex) ||
                __builtin_mul_overflow(clusterIndex, std::int64_t{sectorsPerCluster}, &offset) ||
                __builtin_add_overflow(clusterBase, offset, &sector))
                return std::nullopt;
            if (!device->ReadSectors(cluster.data(), sector, sectorsPerCluster)) return std::nullopt;
            // Whole clusters are read but only the wanted part is copied: with 4096-byte clusters
            // and 1024 bytes wanted, one read supplies all of them.
            const std::size_t n = std::min(clusterBytes, wanted - got);
            std::memcpy(out.data() + got, cluster.data(), n);
            got += n;
        }
        if (got >= wanted) break;
    }
    return got;
}

namespace {

std::mutex g_readerLock;
FoundFileHeadReader g_reader;

// Answers a copy, so the read itself runs outside the lock and a reader replaced meanwhile takes
// effect from the next call.
FoundFileHeadReader CurrentReader() {
    std::lock_guard guard(g_readerLock);
    return g_reader ? g_reader : FoundFileHeadReader(ReadFoundFileHeadByRuns);
}

}  // namespace

void SetFoundFileHeadReader(FoundFileHeadReader reader) {
    std::lock_guard guard(g_readerLock);
    g_reader = std::move(reader);
}

void RestoreRecycledFileNameEx(IStorageDevice* device, CFileNode* dataNode, CFileNode* infoNode,
                               std::int64_t clusterBase, std::int32_t sectorsPerCluster) {
    if (!device || !dataNode || !infoNode || !dataNode->GetProperties()) return;
    std::vector<std::uint8_t> content(1024, 0);
    auto got = CurrentReader()(device, infoNode, clusterBase, sectorsPerCluster, content);
    // On a failed or empty read, or when no path is found, the data node keeps the name it has.
    if (!got || *got == 0) return;
    if (auto name = ParseRecycleInfoName(content)) dataNode->GetProperties()->SetName(name->c_str());
}

void RestoreRecycledFileName(IStorageDevice* device, CFileNode* dataNode, CFileNode* infoNode) {
    if (!infoNode) return;
    std::int64_t base = 0;
    std::int32_t sectorsPerCluster = 0;
    if (!infoNode->GetPartitionInfo(&base, &sectorsPerCluster)) return;
    RestoreRecycledFileNameEx(device, dataNode, infoNode, base, sectorsPerCluster);
}
