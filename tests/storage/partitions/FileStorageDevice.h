// A read-only device over an image file (read with pread, never loaded into
// memory), optionally seen behind a run of zero sectors so a volume file can
// stand for a partition that starts further in. For tests.
#pragma once

#include "storage/IStorageDevice.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fixture {

// Serves sector reads from an image file, with an optional run of zero sectors in front. Sector
// numbers count from the start of that run, so file data begins at sector m_lead. The descriptor
// is opened in the constructor and held until destruction; Open merely reports whether that
// worked, and Close leaves it open. Calls answer 1 for success and 0 for failure.
class FileStorageDevice : public IStorageDevice {
public:
    explicit FileStorageDevice(const std::filesystem::path& file, std::uint32_t sectorSize = 512,
                               std::int64_t leadingZeroSectors = 0)
        : m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), m_sectorSize(sectorSize), m_lead(leadingZeroSectors) {
        struct stat st {};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0) m_fileSectors = st.st_size / sectorSize;
    }
    ~FileStorageDevice() override {
        if (m_fd >= 0) ::close(m_fd);
    }

    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        // Testing count against the total first keeps the subtraction from going negative, and
        // subtracting avoids an overflow in first + count.
        if (m_fd < 0 || first < 0 || count < 0 || count > GetSectorCount() || first > GetSectorCount() - count) return 0;
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::int64_t s = first; s < first + count;) {
            // A read may straddle the border: with a lead of 8, sectors 6 to 9 give two zeroed
            // sectors, then two from file offset 0.
            if (s < m_lead) {
                const std::int64_t n = std::min(m_lead, first + count) - s;
                std::memset(out, 0, static_cast<std::size_t>(n) * m_sectorSize);
                out += n * m_sectorSize;
                s += n;
                continue;
            }
            const std::size_t bytes = static_cast<std::size_t>(first + count - s) * m_sectorSize;
            std::size_t done = 0;
            // pread may return fewer bytes than asked, so it is repeated until the range is full.
            while (done < bytes) {
                const ssize_t got = ::pread(m_fd, out + done, bytes - done,
                                            static_cast<off_t>((s - m_lead) * m_sectorSize + static_cast<std::int64_t>(done)));
                if (got <= 0) return 0;
                done += static_cast<std::size_t>(got);
            }
            break;
        }
        return 1;
    }
    std::int64_t GetSectorCount() override { return m_lead + m_fileSectors; }
    std::uint32_t GetSectorSize() override { return m_sectorSize; }
    int Open() override { return m_fd >= 0; }
    int Close() override { return 1; }

private:
    int m_fd;
    std::uint32_t m_sectorSize;
    std::int64_t m_lead;
    std::int64_t m_fileSectors = 0;
};

// Overwrites bytes of a file in place.
inline void PatchFile(const std::filesystem::path& file, std::uint64_t offset, const void* data, std::size_t n) {
    // Opening for both input and output keeps the existing content; output alone would empty the
    // file.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

}  // namespace fixture
