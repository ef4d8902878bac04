// The formats whose check is a walk of their blocks to the stated end: the
// chain must reach that end inside the file with every block well formed.
// RIFF (WAV, AVI, ...): the chunks of the RIFF chunk to its length (and the
// AVIX parts that follow an AVI). ISO boxes (MP4, MOV, 3GP): the top-level
// boxes to the last one, a movie box among them. GIF: its blocks to the
// trailer, each image's LZW codes decoded to its pixels (the one check
// here that verifies its data). BMP: the pixel array its header places
// inside the file. Only GIF answers whole; the others answer structure only.
#pragma once

#include "carving/check/CheckedBytes.h"

ContentCheckResult CheckRiff(CheckedBytes& bytes);
ContentCheckResult CheckIsoBoxes(CheckedBytes& bytes);
ContentCheckResult CheckGif(CheckedBytes& bytes);
ContentCheckResult CheckBmp(CheckedBytes& bytes);
