// The top-level box walk of MP4 and 3GP files: from the end of the "ftyp"
// box, adds up the sizes of the boxes that may stand at the top level of a
// movie file, until a box of another type, a size that does not hold its own
// header, the walk limit or the 500th box. A box that runs past the device's
// end ends the file there, and the walk tells it ran past the end.
#pragma once

#include <cstdint>
#include <optional>

#include "carving/analysers/IRawFileAnalyser.h"

class Mp4BoxWalker {
public:
    // 1 with the record's size set to the end of the last accepted box; 0
    // (size untouched) when the first box cannot be read or has no size.
    // `limit`: the walk limit (bytes).
    int Walk(CRawFileInfo* record, IStorageDevice* device, std::uint64_t limit);

    // The 32-bit size at the box's first byte, when it holds at least the
    // eight bytes of the box header (or is 1: a 64-bit size follows).
    static std::optional<std::uint32_t> ReadBoxSize(SectorView box);
    // The 64-bit size at byte 8 of a box whose 32-bit size is 1, when it holds
    // at least the sixteen bytes of that header.
    static std::optional<std::uint64_t> ReadLargeSize(SectorView box);

    static constexpr int kBoxBudget = 500;

    // Whether the last walk met a box running past the device's end (the
    // file is cut there and not known whole).
    bool RanPastEnd() const { return ranPastEnd_; }

private:
    bool ranPastEnd_ = false;
};
