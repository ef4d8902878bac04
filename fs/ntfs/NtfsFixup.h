// The update-sequence fix-up shared by FILE and INDX records: the last word
// of each 512-byte stride holds the update-sequence number on disk, and the
// real word is saved in the array after it.
#pragma once

#include "fs/ntfs/NtfsLayout.h"

#include <cstddef>

namespace ntfs {

// Each of the first `strides` strides ends with the number at usaOffset.
// False when a stride end or the number lies outside the image.
bool CheckFixupStrides(Bytes image, std::size_t usaOffset, unsigned strides);
// Writes the saved words into the stride ends (no check here); false, and
// nothing written, when the array or a stride lies outside the image.
bool ApplyFixupStrides(MutableBytes image, std::size_t usaOffset, unsigned strides);
// Moves the stride ends back into the array and puts the number in their place.
bool UndoFixupStrides(MutableBytes image, std::size_t usaOffset, unsigned strides);

}  // namespace ntfs
