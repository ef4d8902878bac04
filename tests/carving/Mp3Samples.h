// MPEG audio for the content check's tests: where a file's frames start,
// and the encoder's info tag written into a file's first frame.
#pragma once

#include <cstddef>
#include <vector>

#include "tests/support/ContentSamples.h"

namespace qvtest {

// Where each frame starts, from the first one (after an ID3v2 tag and the
// zeros after it) while their headers chain.
std::vector<std::size_t> FrameStarts(const FileBytes& mp3);

// The bytes with the frame at `tagFrame` (an MPEG-1 Layer III stereo frame
// of 417 bytes) made the encoder's info tag frame: an "Info" tag and its
// extension, whose music length and music CRC speak for the frames after it
// up to `audioEnd`, and whose own CRC matches.
FileBytes WithInfoTag(FileBytes mp3, std::size_t tagFrame, std::size_t audioEnd);

}  // namespace qvtest
