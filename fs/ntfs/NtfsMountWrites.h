// The bytes a mount of an NTFS volume writes (see
// storage/volumes/MountWrittenBytes.h), by the sector's own bytes: the
// volume flags of $Volume's volume information (the dirty flag a mount sets
// and an unmount clears), and what writing $Volume's file record (record 3,
// in the MFT and in its mirror) again changes with them: its log sequence
// number, its update sequence number and the copy of that number at the end
// of each 512 bytes. The second half of a record, which holds nothing but
// that copy (as $Volume's does), is known by that alone.
#pragma once

#include "storage/volumes/MountWrittenBytes.h"

void NtfsMountWrittenBytes(platform::Bytes sector, MountWrittenBytes& out);
