// Runs arbitrary bytes through the rich-text test and reader. Checks what
// must hold whatever the bytes: the reader returns or refuses without
// reading out of bounds, every run it keeps has text and a size inside the
// range it clamps to, and every table row has at least one cell.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "browser/preview/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)FileSelCtrl::LooksLikeRtf(bytes.first(std::min<std::size_t>(size, 512)),
                                    bytes.last(std::min<std::size_t>(size, 512)), size);
    const auto doc = FileSelCtrl::ReadRtf(bytes);
    if (!doc) return 0;
    const auto checkParagraph = [](const FileSelCtrl::RtfParagraph& p) {
        for (const auto& run : p.runs)
            if (run.text.empty() || run.format.halfPoints < 2 || run.format.halfPoints > 2000) std::abort();
    };
    for (const auto& block : doc->blocks) {
        if (const auto* p = std::get_if<FileSelCtrl::RtfParagraph>(&block)) {
            checkParagraph(*p);
            continue;
        }
        for (const auto& row : std::get<FileSelCtrl::RtfTable>(block).rows) {
            if (row.cells.empty()) std::abort();
            for (const auto& cell : row.cells)
                for (const auto& p : cell.paragraphs) checkParagraph(p);
        }
    }
    return 0;
}
