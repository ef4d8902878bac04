// Access to content that lives inside a file system's own records rather than
// in clusters, through the content reader of the descriptor whose property
// kind the node's properties have (IFileContentReader.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

class CFileNode;
class IFileContentReader;
class IStorageDevice;

// The content reader of the node's file system; null when it has none.
std::shared_ptr<const IFileContentReader> ContentReaderOf(const CFileNode* node);

// The data held inside the node's record; false without a reader for its kind.
bool ReadRecordResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                            std::span<std::uint8_t> buffer);