/*
 * Decides when two names stand for the same bytes, by a key made of the device, the cluster
 * geometry, the run list, the sizes and what is applied to the written file. OutputCount keeps the
 * keys it has seen, so that a repeated one costs no bytes in the need. NamesWrittenOnce maps the
 * same kind of key to the path already written and to what reading it found.
 */
#include "engine/writer/NamesWrittenOnce.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "engine/writer/FileClusterLocator.h"

namespace writer {

std::optional<PlainDataKey> PlainDataKeyOf(CFileNode* node, const IStorageDevice* device,
                                           IFileClusterLocator& locator) {
    const IFileProperties* p = node ? node->GetProperties() : nullptr;
    if (!p || !device || p->IsFolder() || p->GetFileSize() <= 0) return std::nullopt;
    if (p->GetAttributes() & (kAttrCompressed | kAttrEncrypted)) return std::nullopt;
    const std::unique_ptr<IDataRunList> runs = p->CreateDataRunList();
    if (!runs || runs->IsResident() || runs->GetRunCount() == 0) return std::nullopt;
    ClusterGeometry geometry;
    if (!locator.Locate(node, geometry) || geometry.sectorsPerCluster <= 0) return std::nullopt;
    PlainDataKey key;
    key.device = device;
    key.clusterBase = geometry.clusterBase;
    key.sectorsPerCluster = geometry.sectorsPerCluster;
    key.size = p->GetFileSize();
    // Capped at the size, so that names differing just in a valid length past the end still get
    // equal keys.
    key.validBytes = std::min(p->GetValidDataLength(), key.size);
    key.runs.reserve(runs->GetRunCount());
    for (const DataRun* run = runs->GetFirstRun(); run; run = runs->GetNextRun()) key.runs.emplace_back(run->start, run->length);
    key.readOnly = (p->GetAttributes() & kAttrReadOnly) != 0;
    key.guessed = p->GetClusterDoubt().guessed;
    const int mask = p->GetValidFieldMask();
    // Clearing the top bit keeps an applied time from ever being negative, so it cannot be taken
    // for the -1 of a time not applied.
    if (mask & kValidLastWriteTime) key.lastWrite = static_cast<std::int64_t>(p->GetTime2() & INT64_MAX);
    if (mask & kValidLastAccessTime) key.lastAccess = static_cast<std::int64_t>(p->GetTime3() & INT64_MAX);
    return key;
}

void OutputCount::Add(CFileNode* file, const IStorageDevice* device, IFileClusterLocator& locator,
                      std::int64_t bytes) {
    const IFileProperties* p = file ? file->GetProperties() : nullptr;
    if (!p || p->IsFolder()) return;
    ++need_.files;
    const bool cut = bytes >= 0 && bytes < p->GetFileSize();
    if (hardLinks_ && !cut) {
        if (std::optional<PlainDataKey> key = PlainDataKeyOf(file, device, locator)) {
            // A key already in the set is a further name of a counted file: it adds to files and
            // linkedNames but not to bytes.
            if (!seen_.insert(std::move(*key)).second) {
                ++need_.linkedNames;
                return;
            }
        }
    }
    const std::int64_t size = std::max<std::int64_t>(cut ? bytes : p->GetFileSize(), 0);
    const std::int64_t unit = blockBytes_ > 0 && blockBytes_ < (1u << 30) ? static_cast<std::int64_t>(blockBytes_) : 1;
    // Rounds up to whole units and stops at INT64_MAX instead of overflowing: 4097 bytes in units
    // of 4096 count as 8192.
    const std::int64_t rounded = size > INT64_MAX - unit ? INT64_MAX : (size + unit - 1) / unit * unit;
    need_.bytes = rounded > INT64_MAX - need_.bytes ? INT64_MAX : need_.bytes + rounded;
}

// The pointer stays good across later Note calls, since a std::map does not move its elements.
const NamesWrittenOnce::Written* NamesWrittenOnce::Find(const PlainDataKey& key) const {
    const auto it = written_.find(key);
    return it == written_.end() ? nullptr : &it->second;
}

void NamesWrittenOnce::Note(PlainDataKey key, std::string path, const CRecoveredFileWriter::FileDamage& damage,
                            std::shared_future<ContentCheckResult> content) {
    // The first file noted under a key stays; a second one under the same key is dropped.
    written_.try_emplace(std::move(key), Written{std::move(path), damage, std::move(content)});
}

}  // namespace writer
