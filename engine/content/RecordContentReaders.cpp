/*
 * Finds a node's content reader in the file-system table by the kind of its properties, and passes
 * reads of resident data on to it.
 */
#include "engine/content/RecordContentReaders.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/content/IFileContentReader.h"
#include "storage/volumes/FileSystemTable.h"

std::shared_ptr<const IFileContentReader> ContentReaderOf(const CFileNode* node) {
    if (!node || !node->GetProperties()) return nullptr;
    return FileSystemTable::MakersByPropertyKind(node->GetProperties()->GetFileSystemKind()).contentReader;
}

bool ReadRecordResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                            std::span<std::uint8_t> buffer) {
    const auto reader = ContentReaderOf(node);
    if (!reader || !reader->ReadResidentData(node, device, length, buffer)) return false;
    // The reader sets the length itself; one larger than the buffer counts as failure.
    return length <= buffer.size();
}
