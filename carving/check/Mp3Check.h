// MP3 (MPEG audio): the ID3v2 tag's stated size, then the frame chain, each
// frame's length from its header, to the last frame inside the file and the
// ID3v1 tag after it. A chain that breaks where further frames follow (a
// foreign block in the stream) is broken there; one that ends in bytes with
// no frames after it ends the file (the slack of its last cluster).
#pragma once

#include "carving/check/CheckedBytes.h"

// Whether the bytes open with an MPEG audio frame header or an ID3v2 tag.
bool OpensAsMp3(platform::Bytes head);
ContentCheckResult CheckMp3(CheckedBytes& bytes);
