// One open file, owned: used for scan-result files, disk-image parts and
// recovered files. Operations on a closed handle do nothing and report 0
// (GetPosition: -1). The descriptor is closed with the object.
#pragma once

#include <cstdint>
#include <string>

class CFileHandle {
public:
    // Open modes.
    enum Mode : int {
        kRead = 0,           // read, the file must exist
        kWrite = 1,          // write, the file must exist
        kReadWrite = 2,      // read and write, the file must exist
        kCreateAlways = 3,   // read and write, created or emptied
        kOpenAlways = 4,     // read and write, created when missing, content kept
    };

    CFileHandle() = default;
    CFileHandle(const std::string& path, int mode);
    ~CFileHandle();
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    CFileHandle(CFileHandle&& other) noexcept;
    CFileHandle& operator=(CFileHandle&& other) noexcept;

    // Closes an open file first; 1 when the file is open afterwards, else 0.
    // An unknown mode opens nothing. Folders are refused.
    std::int32_t Open(const std::string& path, int mode);
    void Close();
    bool IsOpen() const { return fd_ != -1; }

    // Bytes delivered by one read (0 at the end, on failure or when closed).
    std::uint32_t Read(void* buffer, std::uint32_t count);
    // 1 only when every byte was written (0 bytes on an open file: 1).
    std::int32_t Write(const void* buffer, std::uint32_t count);
    // Moves to `offset` from the beginning; 1 on success.
    std::int32_t Seek(std::int64_t offset);
    // The current position into *out; 0 when out is null or the file closed.
    std::int32_t GetPointer(std::int64_t* out);
    // The current position, or -1 on failure.
    std::int64_t GetPosition();
    void SeekToBegin();
    void SeekToEnd();
    // The file's length into *out; 0 when out is null or the file closed.
    std::int32_t GetSize(std::int64_t* out);

    // Reads one line of at most `length` bytes, a byte at a time, ending after
    // a line feed (kept). Writes a NUL after the bytes read, so the buffer
    // must hold length + 1 bytes. Returns the bytes read; 0 (buffer untouched)
    // at the end of the file or when length is 0. CR LF keeps both bytes.
    std::uint32_t ReadLine(char* buffer, std::uint32_t length);

    // The descriptor, for calls this class does not wrap (-1 when closed).
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
};
