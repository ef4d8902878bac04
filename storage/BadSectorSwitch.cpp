/*
 * Holds one atomic process-wide flag, so threads can set and read it without a lock.
 */
#include "storage/BadSectorSwitch.h"

#include <atomic>

namespace storage {
namespace {
std::atomic<bool> g_zeroFillBadSectors{true};
}

void SetZeroFillBadSectors(bool on) { g_zeroFillBadSectors.store(on); }
bool GetZeroFillBadSectors() { return g_zeroFillBadSectors.load(); }

}  // namespace storage
