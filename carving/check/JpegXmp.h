// The XMP of a JPEG's APP1 segments. The main packet: text (UTF-8, or
// UTF-16 in either order as some writers have it) that closes with its
// `<?xpacket end…?>` or `</x:xmpmeta>`, only white space or zeros after
// it. A portion of an extended packet: its packet's GUID in hex digits,
// its offset and length inside the packet's, and text.
#pragma once

#include "carving/check/JpegSegments.h"

SegmentWalk CheckXmpPacket(platform::Bytes packet);
SegmentWalk CheckXmpPortion(platform::Bytes portion);
