// The recycle bin as the quick scan sees it: a deleted file keeps its data in
// an entry named $R<code><ext>, and the path it had before in an information
// file $I<code><ext>. These tests find such entries, pair them, and give a
// data entry back the name its information file records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class CFileNode;
class IStorageDevice;

// A folder named Recycler, Recycled, $Recycle.Bin or $RECYCLE.BI0 (any case).
bool IsRecycleBinFolder(const CFileNode* node);
// The node or one of its ancestors is a recycle-bin folder.
bool IsInRecycleBin(const CFileNode* node);
// '$' or '#' followed by 'I'.
bool IsRecycleBinInfoFile(const CFileNode* node);
// '$' or '#' followed by 'R', except names inside "$RmMetadata$Reparse$Repair".
bool IsRecycleBinDataFile(const CFileNode* node);

// How closely two names must agree to be the halves of one recycled file.
enum class RecyclePairing {
    // Pairing while a quick tree links: the candidate, with `name`'s own
    // marker letter (I for an information name, else R) put in its second
    // place, equals `name` in any case.
    kWholeName,
    // Renaming held-back entries at the end of a quick scan: the bytes from
    // the third character on agree over the length of the shorter name.
    kCodeOnward,
};
// Whether `candidate` is the partner of `name` under the rule: $R (data) and
// $I (information) names that carry the same code and extension. Names
// shorter than two characters pair with nothing.
bool IsRecycleBinPartnerName(std::string_view name, std::string_view candidate, RecyclePairing rule);

// The partner of a node among the entries waiting for one (the whole-name
// rule above); the partner leaves the list. A node without a partner waits in
// the list when its name starts with '#' or '$'. The list does not own its
// entries.
CFileNode* FindRecycleBinPartner(std::list<CFileNode*>& pending, CFileNode* node);

// The original name recorded in the first 1024 bytes of an information file:
// the text after the last backslash (to the first zero unit), provided a drive
// path (":\") comes before that backslash. Empty when there is none.
std::optional<std::string> ParseRecycleInfoName(std::span<const std::uint8_t> content);

// Renames the data node from the information node's content, read with the
// geometry of the information node's own file-system root.
void RestoreRecycledFileName(IStorageDevice* device, CFileNode* dataNode, CFileNode* infoNode);
// The same with the given geometry.
void RestoreRecycledFileNameEx(IStorageDevice* device, CFileNode* dataNode, CFileNode* infoNode,
                               std::int64_t clusterBase, std::int32_t sectorsPerCluster);

// Reads up to out.size() bytes from offset 0 of a found file's content with
// the given geometry; the bytes read, or nothing when the file cannot be read.
using FoundFileHeadReader = std::function<std::optional<std::size_t>(
    IStorageDevice* device, CFileNode* node, std::int64_t clusterBase, std::int32_t sectorsPerCluster,
    std::span<std::uint8_t> out)>;
// Replaces the reader used for information files (the default reads the
// node's cluster runs; data held inside a record needs the file system's
// reader). An empty function restores the default.
void SetFoundFileHeadReader(FoundFileHeadReader reader);
// The default: cluster runs only; fails for resident data, a size of 0, a
// missing run list, a run outside 64-bit sector numbers or a failed read.
std::optional<std::size_t> ReadFoundFileHeadByRuns(IStorageDevice* device, CFileNode* node, std::int64_t clusterBase,
                                                   std::int32_t sectorsPerCluster, std::span<std::uint8_t> out);
