// Runs arbitrary bytes through the compound-file reader. Checks what must
// hold whatever the bytes: it returns or refuses without reading outside the
// buffer or looping, and every entry it lists is a stream or a storage with a
// name that fits the directory entry's 31 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "browser/preview/CompoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = FileSelCtrl::ReadCompoundFile(std::span<const std::uint8_t>(data, size));
    if (!file) return 0;
    for (const auto& entry : file->rootEntries)
        if ((entry.type != 1 && entry.type != 2) || entry.name.size() > 31) std::abort();
    (void)FileSelCtrl::HasWordDocumentStream(*file);
    (void)FileSelCtrl::HasWorkbookStream(*file);
    return 0;
}
