/*
 * Hands every caller the same process-wide mutex, built on first use.
 */
#include "browser/model/NodeDataLock.h"

namespace FileSelCtrl {

std::shared_mutex& NodeDataLock() {
    static std::shared_mutex lock;
    return lock;
}

}  // namespace FileSelCtrl
