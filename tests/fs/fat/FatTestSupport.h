// Helpers of the FAT and exFAT tests: little-endian stores, a read-only
// device over an image file and the shared real-world fixtures.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "storage/IStorageDevice.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace fat_test {

namespace fs = std::filesystem;

inline fs::path FixturesDir() { return qvtest::SharedFixtures(); }

inline void PutLE(std::vector<std::uint8_t>& b, std::size_t off, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// A read-only device over an image file, read with pread: big sparse images
// are never loaded whole.
class ImageFileDevice : public IStorageDevice {
public:
    explicit ImageFileDevice(const fs::path& p, std::uint32_t sectorSize = 512) : m_sectorSize(sectorSize) {
        m_fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
        std::error_code ec;
        m_bytes = m_fd >= 0 ? fs::file_size(p, ec) : 0;
    }
    ~ImageFileDevice() override {
        if (m_fd >= 0) close(m_fd);
    }
    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override {
        if (m_fd < 0 || first < 0 || count < 0 || first + count > GetSectorCount()) return 0;
        std::size_t want = static_cast<std::size_t>(count) * m_sectorSize, done = 0;
        while (done < want) {
            ssize_t n = pread(m_fd, static_cast<char*>(buffer) + done, want - done,
                              static_cast<off_t>(first * m_sectorSize + done));
            if (n <= 0) return 0;
            done += static_cast<std::size_t>(n);
        }
        return 1;
    }
    std::int64_t GetSectorCount() override { return static_cast<std::int64_t>(m_bytes / m_sectorSize); }
    std::uint32_t GetSectorSize() override { return m_sectorSize; }
    int Open() override { return m_fd >= 0; }
    int Close() override { return 1; }

private:
    int m_fd = -1;
    std::uint64_t m_bytes = 0;
    std::uint32_t m_sectorSize;
};

}  // namespace fat_test
