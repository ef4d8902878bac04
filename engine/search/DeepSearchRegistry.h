// The deep searches by place in the deep scan. The file-system and carving
// libraries sit above the engine, so each registers the maker of its deep
// search once at start-up; the deep controller asks here for a fresh set of
// searches for every scan, in the order every block is handed to them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class ICompleteFileSystemSearchController;

// Places in the order of analysis: the signature search comes third, after
// NTFS and FAT, and only when raw search is on.
enum DeepSearchSlot : int {
    kDeepSearchNtfs = 0,
    kDeepSearchFat = 1,
    kDeepSearchSignature = 2,
    kDeepSearchExFat = 3,
};

// Makes a new search owned by the caller, or null.
using DeepSearchCreator = std::function<std::unique_ptr<ICompleteFileSystemSearchController>()>;

// Registers (or replaces) the maker of a slot; false for an empty maker or an
// unknown slot.
bool RegisterDeepSearch(int slot, DeepSearchCreator create);
void UnregisterDeepSearch(int slot);
// One new search per registered slot in slot order, skipping makers that
// make nothing; the signature search only when `rawSearch` is set.
std::vector<std::unique_ptr<ICompleteFileSystemSearchController>> CreateDeepSearches(bool rawSearch);
// Whether a deep scan would have any search to run.
bool HasDeepSearches(bool rawSearch);
