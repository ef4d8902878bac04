// Reopening the compressed disk-image set that a loaded scan-result file
// names. The path comes from the file, so it is trusted no further than
// this: it must name the header file of a set (a regular file, not a link,
// a device or one of the set's part or list files), and every part of the
// set must be present.
#pragma once

#include <memory>
#include <string>

class IStorageDevice;

// True when the path may be opened as a set's header file.
bool IsAcceptableImageSetHeaderPath(const std::string& path);
// The set's device, or null when the path is refused or a part is missing.
std::shared_ptr<IStorageDevice> OpenSavedImageSet(const std::string& path);
