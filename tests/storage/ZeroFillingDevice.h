// A memory disk that answers as a failing disk does with its bad-sector
// handling on: an ordinary read gets zeros in the chosen sectors and succeeds,
// a strict read that touches one fails, and the damage it reports counts the
// chosen sectors some read has met.
#pragma once

#include "storage/DamageMap.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace storage_test {

class ZeroFillingDevice : public IStorageDevice {
public:
    explicit ZeroFillingDevice(std::vector<std::uint8_t> bytes, std::uint32_t sectorSize = 512)
        : m_bytes(std::move(bytes)), m_sectorSize(sectorSize) {
        m_bytes.resize((m_bytes.size() + sectorSize - 1) / sectorSize * sectorSize, 0);
    }

    void SetBad(std::int64_t sector) {
        std::lock_guard guard(m_lock);
        m_bad.insert(sector);
    }
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

    int ReadSectors(void* buffer, std::int64_t first, std::int64_t count) override { return Read(buffer, first, count, false); }
    int ReadSectorsStrict(void* buffer, std::int64_t first, std::int64_t count) override {
        return Read(buffer, first, count, true);
    }
    std::int64_t GetSectorCount() override { return static_cast<std::int64_t>(m_bytes.size() / m_sectorSize); }
    std::uint32_t GetSectorSize() override { return m_sectorSize; }
    int Open() override { return 1; }
    int Close() override { return 1; }
    // Its own map, in which the chosen sectors some read met are bad.
    DamageMap* GetDamageMap() override { return &m_map; }
    std::int64_t StrictReads() {
        std::lock_guard guard(m_lock);
        return m_strictReads;
    }

private:
    int Read(void* buffer, std::int64_t first, std::int64_t count, bool strict) {
        std::lock_guard guard(m_lock);
        if (strict) ++m_strictReads;
        if (!buffer || first < 0 || count < 0 || first + count > GetSectorCount()) return 0;
        auto* out = static_cast<std::uint8_t*>(buffer);
        bool failed = false;
        for (std::int64_t s = first; s < first + count; ++s) {
            std::uint8_t* to = out + (s - first) * m_sectorSize;
            if (m_bad.count(s)) {
                m_map.Bad().Add(BadSectorRange{s, s + 1});
                std::memset(to, 0, m_sectorSize);
                failed = true;
            } else {
                std::memcpy(to, m_bytes.data() + s * m_sectorSize, m_sectorSize);
            }
        }
        return strict && failed ? 0 : 1;
    }

    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_sectorSize;
    std::mutex m_lock;
    std::set<std::int64_t> m_bad;
    DamageMap m_map = DamageMap::OfDisk({});
    std::int64_t m_strictReads = 0;
};

}  // namespace storage_test
