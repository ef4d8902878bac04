// One recovered file being written: an owned descriptor, writes at a running
// position, holes left unwritten (sparse where the target supports it), and
// the attributes and times of the found file applied at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace writer {

class OutputFile {
public:
    OutputFile() = default;
    explicit OutputFile(int fd) : fd_(fd) {}
    ~OutputFile() { Close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;

    // Creates a file that must not exist yet (O_EXCL, never following a link).
    static OutputFile CreateNew(const std::string& path, int* error = nullptr);
    // Opens a path the user chose and confirmed, emptying what is there.
    static OutputFile CreateOrReplace(const std::string& path, int* error = nullptr);

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    std::int64_t Position() const { return position_; }
    // True while nothing was written or skipped: the file is still as made.
    bool IsStillEmpty() const { return position_ == 0; }
    // Closes and removes the file at `path` when nothing was written to it,
    // it is an empty regular file and `path` still names this very file;
    // true when it was removed.
    bool RemoveIfStillEmpty(const std::string& path);
    // Closes and removes the file at `path`, whatever was written to it, when
    // it is still open and `path` still names this very file: a file cut
    // short is not left under its name. True when it was removed.
    bool RemoveCutShort(const std::string& path);

    // Writes every byte at the running position; false on any failure (a
    // full target, say), with the errno kept in LastError.
    bool Write(const void* data, std::size_t count);
    // Moves the position on by `count` zero bytes without writing them.
    bool Skip(std::int64_t count);
    // Makes the file exactly as long as the position (a trailing hole needs it).
    bool Finish();
    // Applies the read-only bit (0x1) of an attribute word; other bits have no
    // counterpart here and are ignored.
    bool ApplyAttributes(std::uint16_t attributes);
    // Sets last-write and last-access times (FILETIME; only those asked for).
    bool ApplyTimes(bool setLastWrite, std::uint64_t lastWrite, bool setLastAccess, std::uint64_t lastAccess);
    // Reads back `count` bytes at `offset`; the bytes delivered.
    std::size_t ReadAt(void* out, std::size_t count, std::int64_t offset) const;
    // Closes; false when the close reported a write failure.
    bool Close();

    int LastError() const { return lastError_; }

private:
    int fd_ = -1;
    std::int64_t position_ = 0;
    int lastError_ = 0;
};

}  // namespace writer
