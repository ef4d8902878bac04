// The process-wide switch that makes unreadable disk sectors read as zeros
// (on by default). The scan settings forward to it; the disk device reads it
// at every raw read.
#pragma once

namespace storage {

void SetZeroFillBadSectors(bool on);
bool GetZeroFillBadSectors();

}  // namespace storage
