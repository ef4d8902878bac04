// The opened disks of one enumeration, in disk-index order. Shared so that
// partition-list rows can keep the disks their devices read through.
#pragma once

#include <memory>
#include <vector>

class CDiskDevice;

using DiskList = std::vector<std::shared_ptr<CDiskDevice>>;
