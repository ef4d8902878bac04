/*
 * Holds one process-wide maker of carved-file trees behind a mutex; a request for a tree runs the
 * installed maker, or answers 0 while there is none.
 */
#include "engine/search/CarvedFileTree.h"

#include <mutex>

namespace {

std::mutex& MakerLock() {
    static std::mutex lock;
    return lock;
}

CarvedFileTreeMaker& Maker() {
    static CarvedFileTreeMaker maker;
    return maker;
}

}  // namespace

void SetCarvedFileTreeMaker(CarvedFileTreeMaker make) {
    std::lock_guard guard(MakerLock());
    Maker() = std::move(make);
}

int AddCarvedFileTree(IStorageDevice* device, IIterator<CRawFileInfo*>* records, IDirectoryTreeBuilder* builder,
                      CSearchedPartitionInfo* partition, IIsClusterUsed* clusterUse) {
    CarvedFileTreeMaker make;
    {
        // Only the copy is made under the lock: a long build then blocks no setter, and replacing
        // the maker cannot destroy the one running.
        std::lock_guard guard(MakerLock());
        make = Maker();
    }
    return make ? make(device, records, builder, partition, clusterUse) : 0;
}
