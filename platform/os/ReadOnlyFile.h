// A file opened for reading only, closed when the object goes, with a
// positioned read that loops over short reads and interruptions.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Size of a regular file; -1 when it is not open or not a regular file.
    std::int64_t RegularFileSize() const;
    // Reads up to out.size() bytes at offset: the count (short at the end of
    // the file), or -1 on an error.
    std::int64_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

private:
    int fd_ = -1;
};

}  // namespace platform
