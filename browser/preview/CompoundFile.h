// Our own reader of the compound-file container that Word and Excel files of
// the older kind use: it lists the streams and storages directly below the
// root, which is all the Office test needs. Every sector number, chain and
// directory link is checked against the file before use; a loop in a chain
// or in the directory tree ends the walk instead of running for ever.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace FileSelCtrl {

struct CompoundEntry {
    std::u16string name;
    int type = 0;  // 1 storage, 2 stream
};

// The entries below the root of one compound file.
struct CompoundFile {
    std::vector<CompoundEntry> rootEntries;
    // Is there a stream of this name below the root (ASCII case ignored, as
    // the container's names compare)?
    bool HasStream(std::u16string_view name) const;
};

// Reads `out.size()` bytes at an offset; false when they are not all there.
using CompoundReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

std::optional<CompoundFile> ReadCompoundFile(std::uint64_t fileSize, const CompoundReadAt& readAt);
std::optional<CompoundFile> ReadCompoundFile(std::span<const std::uint8_t> bytes);
// Opens a file as a compound file; nullopt when it is not one or is damaged.
std::optional<CompoundFile> OpenCompoundFile(const std::string& path);

bool HasWordDocumentStream(const CompoundFile& file);
bool HasWorkbookStream(const CompoundFile& file);
// A compound file holding a Word document or an Excel workbook.
bool IsWordOrExcelCompoundFile(const std::string& path);

}  // namespace FileSelCtrl
