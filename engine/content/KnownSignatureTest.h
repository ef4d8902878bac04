// Whether a sector starts a file of a format the signature carving knows: the
// FAT32 start-cluster repair's test of the cluster a deleted entry names. The
// carving library registers its test; until it does, no sector is known.
#pragma once

#include <cstdint>
#include <span>

using KnownSignatureTest = bool (*)(std::span<const std::uint8_t> sector);

void SetKnownSignatureTest(KnownSignatureTest test);
bool IsKnownSignatureSector(std::span<const std::uint8_t> sector);
