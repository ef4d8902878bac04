// The block headers of a RAR archive (versions 1.5 to 4) as the carving walk
// reads them: the checks each block type must pass and the length of the
// block with its data.
#pragma once

#include <cstdint>

#include "carving/analysers/IRawFileAnalyser.h"

// 1 when the view holds a block header's seven fixed bytes and the checks of
// its type hold (a file header's packed size at most its unpacked size and a
// host system of at most 4; an old-style subblock's byte 13 zero); 0 for
// unknown types and for fields the view does not hold.
int IsRarBlockValid(SectorView bytes);
// 1 with the block's length (header and data, in 64 bits) when the block is
// valid and its header size is above 6 (at least 10 for the archive header,
// the recovery record, the subblock and the end block); else 0.
int ParseRarBlock(SectorView bytes, std::uint64_t& length);
