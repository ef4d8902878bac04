// Directory index records ("INDX"): the header test, the fix-up over all
// strides, the entry check the deep search relies on, and header accessors.
#pragma once

#include "fs/ntfs/NtfsLayout.h"

#include <cstdint>

bool IsNTFSIndexMagic(ntfs::Bytes image);
bool IsValidNTFSIndexRecord(ntfs::Bytes image);

// Like the record fix-up, over all count - 1 strides of 512 bytes; a stride
// that does not lie inside the image fails the check.
bool CheckNTFSIndexFixup(ntfs::Bytes image);
bool ApplyNTFSIndexFixup(ntfs::MutableBytes image);
bool UndoNTFSIndexFixup(ntfs::MutableBytes image);

// Every entry up to the one with the last-entry flag is at least 16 bytes
// long and lies inside the bytes in use (and the image); an entry with a key
// holds the fields read from it, has allocated size >= real size and the
// parent reference of the first.
bool CheckNTFSIndexEntries(ntfs::Bytes image);
// Header test, fix-up (its check must pass) and entry check, on a private copy.
bool ValidateNTFSIndexRecord(ntfs::Bytes image);

std::int64_t GetNTFSIndexVcn(ntfs::Bytes image);
std::int64_t GetNTFSIndexLsn(ntfs::Bytes image);
// Low 48 bits of the first entry's parent reference; -1 when it is outside.
std::int64_t GetNTFSIndexFirstParent(ntfs::Bytes image);

// (position - base) is a whole number of units and that number is expected.
bool IsAtNTFSUnitPosition(std::int64_t position, std::int64_t expected, std::int64_t base, std::int64_t unit);
