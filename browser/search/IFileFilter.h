// A test of one found file's facts, and the two bit-mask tests of the search:
// the attribute word and the state word.
#pragma once

#include <cstdint>

class IFileProperties;

namespace FileSelCtrl {

class IFileFilter {
public:
    virtual ~IFileFilter() = default;
    virtual bool Match(const IFileProperties* file) const = 0;
};

// True when the attributes are known and share one of the bits 0x1 .. 0x40,
// 0x400, 0x800 with the mask; a mask of -1 takes any file with known attributes.
class CFileAttributeFilter : public IFileFilter {
public:
    explicit CFileAttributeFilter(std::int32_t mask) : mask_(mask) {}
    bool Match(const IFileProperties* file) const override;

private:
    std::int32_t mask_;
};

// The same over the state bits 1, 2 and 4 (the state must be known).
class CFileStateFilter : public IFileFilter {
public:
    explicit CFileStateFilter(std::int32_t mask) : mask_(mask) {}
    bool Match(const IFileProperties* file) const override;

private:
    std::int32_t mask_;
};

}  // namespace FileSelCtrl
