/*
 * Makes quick and deep searches from the makers in the file-system table. A quick search is looked
 * up by type code; deep searches come from a walk over the descriptors, and the same test picks
 * them when they are made and when a caller only asks whether there are any.
 */
#include "engine/search/FileSystemSearches.h"

#include <optional>

#include "engine/search/IFileSystemSearchController.h"
#include "storage/volumes/FileSystemTable.h"

namespace {

// The signature search is the RAW descriptor's, and runs only when asked for.
bool Runs(const FileSystemDescriptor& d, bool rawSearch) {
    return d.makers.deepSearch && (rawSearch || !d.Answers(FsType::kRaw));
}

}  // namespace

std::unique_ptr<IQuickFileSystemSearchController> CreateQuickSearch(FileSystemTypeCode fileSystemType) {
    const QuickSearchCreator create = FileSystemTable::MakerOf(fileSystemType, &FileSystemMakers::quickSearch);
    return create ? create() : nullptr;
}

std::vector<std::unique_ptr<ICompleteFileSystemSearchController>> CreateDeepSearches(bool rawSearch) {
    std::vector<std::unique_ptr<ICompleteFileSystemSearchController>> searches;
    for (const FileSystemDescriptor& d : FileSystemTable::All()) {
        if (!Runs(d, rawSearch)) continue;
        // Null results are dropped here, so the list can be empty although HasDeepSearches
        // returned true.
        if (auto search = d.makers.deepSearch()) searches.push_back(std::move(search));
    }
    return searches;
}

bool DeepSearchServes(FileSystemTypeCode fileSystemType) {
    const std::optional<FileSystemDescriptor> d = FileSystemTable::Find(fileSystemType);
    // The missing descriptor is tested first because the later terms dereference it; the maker
    // decides only for a non-RAW descriptor with a property kind.
    return !d || d->Answers(FsType::kRaw) || d->propertyKind == kPropertyKindNone ||
           static_cast<bool>(d->makers.deepSearch);
}

bool HasDeepSearches(bool rawSearch) {
    for (const FileSystemDescriptor& d : FileSystemTable::All())
        if (Runs(d, rawSearch)) return true;
    return false;
}
