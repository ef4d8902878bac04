/*
 * Tests the attribute and state words against a mask, both through MaskMatch, after checking that
 * the word is known.
 */
#include "browser/search/IFileFilter.h"

#include "engine/IFileProperties.h"

namespace FileSelCtrl {
namespace {

constexpr std::uint16_t kConsideredAttributes = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x400 | 0x800;
constexpr std::uint16_t kConsideredStates = 0x1 | 0x2 | 0x4;

bool MaskMatch(std::int32_t mask, std::uint16_t word, std::uint16_t considered) {
    // Handled before the bit test, so -1 accepts even a word of 0; a mask of 0 accepts none.
    if (mask == -1) return true;
    // Mask 0x40 and word 0x60 share 0x40 and match; word 0x20 does not.
    return (static_cast<std::uint32_t>(mask) & word & considered) != 0;
}

}  // namespace

bool CFileAttributeFilter::Match(const IFileProperties* file) const {
    if (file == nullptr || (file->GetValidFieldMask() & kValidAttributes) == 0) return false;
    return MaskMatch(mask_, file->GetAttributes(), kConsideredAttributes);
}

bool CFileStateFilter::Match(const IFileProperties* file) const {
    if (file == nullptr || (file->GetValidFieldMask() & kValidState) == 0) return false;
    return MaskMatch(mask_, file->GetState(), kConsideredStates);
}

}  // namespace FileSelCtrl
