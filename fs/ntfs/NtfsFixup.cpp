/*
 * Checks, applies and reverses the update-sequence words of a record in place. Applying does not
 * compare the stride ends, so a caller that needs them verified runs the check first; undoing is
 * the inverse and relies on the number still being at usaOffset.
 */
#include "fs/ntfs/NtfsFixup.h"

#include "platform/os/ByteReader.h"

namespace ntfs {

namespace {

bool FitsInside(Bytes image, std::size_t usaOffset, unsigned strides) {
    return platform::InRange(image.size(), usaOffset, 2 + 2 * std::size_t{strides}) &&
           (strides == 0 || platform::InRange(image.size(), 0, strides * kStride));
}

}  // namespace

bool CheckFixupStrides(Bytes image, std::size_t usaOffset, unsigned strides) {
    platform::ByteReader r(image);
    const auto usn = r.U16(usaOffset);
    if (!usn) return false;
    // A stride end outside the image reads as no value, which differs from the number and so
    // fails.
    for (unsigned i = 0; i < strides; ++i)
        if (r.U16(i * kStride + kStride - 2) != usn) return false;
    return true;
}

bool ApplyFixupStrides(MutableBytes image, std::size_t usaOffset, unsigned strides) {
    if (!FitsInside(image, usaOffset, strides)) return false;
    for (unsigned i = 0; i < strides; ++i) {
        // For i = 1 and usaOffset 48, slot is 52 and end is 1022.
        const std::size_t slot = usaOffset + 2 + 2 * i, end = i * kStride + kStride - 2;
        image[end] = image[slot];
        image[end + 1] = image[slot + 1];
    }
    return true;
}

bool UndoFixupStrides(MutableBytes image, std::size_t usaOffset, unsigned strides) {
    if (!FitsInside(image, usaOffset, strides)) return false;
    for (unsigned i = 0; i < strides; ++i) {
        const std::size_t slot = usaOffset + 2 + 2 * i, end = i * kStride + kStride - 2;
        // The real word must be saved before the number overwrites it.
        image[slot] = image[end];
        image[slot + 1] = image[end + 1];
        image[end] = image[usaOffset];
        image[end + 1] = image[usaOffset + 1];
    }
    return true;
}

}  // namespace ntfs
