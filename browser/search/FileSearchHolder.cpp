/*
 * Compares a file's known size with the limit in the fields passed to Set; without fields or a
 * known size nothing matches.
 */
#include "browser/search/FileSearchHolder.h"

#include "engine/IFileProperties.h"

namespace FileSelCtrl {

bool FileSearchHolder::Match(const IFileProperties* file) const {
    if (file == nullptr || fields_ == nullptr || (file->GetValidFieldMask() & kValidSize) == 0) return false;
    const auto size = static_cast<std::uint64_t>(file->GetFileSize());
    switch (fields_->sizeKind) {
        case kSizeAtMost: return size <= fields_->sizeLimit;
        case kSizeAtLeast: return size >= fields_->sizeLimit;
        // Kind 0, the default, and both bits together (3) match no file.
        default: return false;
    }
}

}  // namespace FileSelCtrl
