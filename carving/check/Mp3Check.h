// MP3 (MPEG audio): the ID3v2 tag's stated size, then a chain of frames,
// each starting where the last one ended (its length from its header, every
// frame of the first one's version, layer and sample rate), which must cover
// the file to its stated size: up to the trailers at its end (APEv2,
// Lyrics3, ID3v1), with at most zero padding between. A chain that stops
// before that end is broken where it stops; so is a protected Layer III
// frame whose CRC does not match its side information. The chain is a walk
// of blocks: the file is whole only when the encoder's info tag in its first
// frame (its own CRC matching, its music length ending where the frames
// end) holds a music CRC that matches the audio frames, and broken from the
// first audio frame when that CRC does not match; without such a tag it is
// structure only. Four bytes that read as a frame header are not enough to
// tell MPEG audio: the bytes are taken as MPEG audio only after an ID3v2 tag
// or when several frames chain from the start.
#pragma once

#include "carving/check/CheckedBytes.h"

// Whether the bytes open with an MPEG audio frame header or an ID3v2 tag;
// never a UTF-16 byte-order mark (text, though FF FE reads as a frame header).
bool OpensAsMp3(platform::Bytes head);
ContentCheckResult CheckMp3(CheckedBytes& bytes);
