// A device over bytes held in memory, with a chosen sector size: the stand-in
// for a disk in the tests of every layer. Reads can be made to fail on chosen
// sectors to exercise the error paths of the code above.
#pragma once

#include "storage/IStorageDevice.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class CMemoryStorageDevice : public IStorageDevice {
public:
    // A trailing part sector is padded with zeros to a whole sector.
    explicit CMemoryStorageDevice(std::vector<std::uint8_t> bytes, std::uint32_t sectorSize = 512);

    // A read that touches any sector outside the device, or one marked
    // unreadable, answers 0 and leaves the buffer untouched.
    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    std::int64_t GetSectorCount() override;
    std::uint32_t GetSectorSize() override { return m_sectorSize; }
    int Open() override { return 1; }
    int Close() override { return 1; }

    // The device's bytes, for a test to build or change its image. Not to be
    // changed while another thread reads.
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

    // Makes reads touching [first, first + count) fail.
    void SetUnreadable(std::int64_t first, std::int64_t count);
    // Number of ReadSectors calls made so far (also failed ones).
    std::int64_t ReadCalls() const { return m_readCalls.load(); }

private:
    bool TouchesUnreadable(std::int64_t first, std::int64_t count);

    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_sectorSize;
    std::mutex m_unreadableLock;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_unreadable;  // [first, end)
    std::atomic<std::int64_t> m_readCalls{0};
};
