// The two jobs of the scan-result dialog, run on its worker thread: writing
// a finished scan (folders, scanned partition with its disks, found-file
// trees) into a scan-result file, and loading one back into the scan driver
// and the result browser as if the scan had just ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "storage/collection/PartitionEntry.h"

class IDIRBuildCallback;
class IResultBrowser;
class RecoveryGraph;

// True when the whole file was written and put in place. A failed or
// cancelled save leaves an existing file at the path as it was. `browser`
// null: the driver's result tree.
bool ExportScanResult(const std::string& path, IResultBrowser* browser, RecoveryGraph& driver,
                      IDIRBuildCallback& progress);

// The partitions a loaded scan may belong to; empty when cancelled.
using ImportPartitionSource = std::function<std::vector<PartitionEntry>(IDIRBuildCallback& progress)>;
// Waits for the disk enumeration (in steps of a second, until cancelled) and
// gives its partitions followed by its lost partitions.
std::vector<PartitionEntry> WaitForEnumeratedPartitions(IDIRBuildCallback& progress);

// True when the trees were loaded and handed to the driver's result tree.
// The file is never modified. Choices of an earlier scan (targets, folders)
// are replaced by the loaded ones.
bool ImportScanResult(const std::string& path, RecoveryGraph& driver, IDIRBuildCallback& progress,
                      const ImportPartitionSource& partitions = WaitForEnumeratedPartitions);
