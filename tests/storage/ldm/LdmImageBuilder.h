// Hand-built LDM databases for tests: record data in the layouts of the
// configuration area, split into 128-byte VBLK slots, and dynamic disks that
// carry a PRIVHEAD and such a configuration area.
#pragma once

#include "tests/storage/partitions/SparseTestDisk.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ldm_test {

using Bytes = std::vector<std::uint8_t>;

// A number as its shortest big-endian form after a length byte.
inline void Num(Bytes& b, std::uint64_t v) {
    Bytes digits;
    do {
        digits.insert(digits.begin(), static_cast<std::uint8_t>(v & 0xFF));
        v >>= 8;
    } while (v);
    b.push_back(static_cast<std::uint8_t>(digits.size()));
    b.insert(b.end(), digits.begin(), digits.end());
}
inline void Text(Bytes& b, const std::string& s) {
    b.push_back(static_cast<std::uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
inline void Zeros(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0); }
inline void BE64(Bytes& b, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Volume {
    std::uint64_t id;
    std::string name;
    std::uint8_t typeCode;  // 3 plain components, 4 RAID-5
    std::uint64_t components;
    std::uint64_t size;  // 512-byte units
    std::uint8_t partitionType = 0x07;
    std::string driveHint;  // written under flags 0x02 when not empty
};
inline Bytes VolumeData(const Volume& v) {
    Bytes b;
    Num(b, v.id);
    Text(b, v.name);
    Text(b, v.typeCode == 4 ? "raid5" : "gen");
    b.push_back(0);
    const std::string state = "ACTIVE";
    b.insert(b.end(), state.begin(), state.end());
    Zeros(b, 14 - state.size());
    b.push_back(v.typeCode);
    b.push_back(1);
    b.push_back(static_cast<std::uint8_t>(v.id));  // volume number
    Zeros(b, 3);
    b.push_back(0x11);
    Num(b, v.components);
    Zeros(b, 16);
    Num(b, v.size);
    Zeros(b, 4);
    b.push_back(v.partitionType);
    for (int i = 0; i < 16; ++i) b.push_back(static_cast<std::uint8_t>(0xA0 + i));
    if (!v.driveHint.empty()) Text(b, v.driveHint);
    return b;
}

struct Component {
    std::uint64_t id;
    std::uint8_t type;  // 1 striped, 2 concatenated, 3 RAID-5
    std::uint64_t partitions;
    std::uint64_t volumeId;
    std::uint64_t columns = 0;  // written with a stripe size under flags 0x10 when not 0
};
inline Bytes ComponentData(const Component& c) {
    Bytes b;
    Num(b, c.id);
    Text(b, "Volume-0" + std::to_string(c.id));
    Text(b, "ACTIVE");
    b.push_back(c.type);
    Zeros(b, 4);
    Num(b, c.partitions);
    Zeros(b, 16);
    Num(b, c.volumeId);
    Zeros(b, 1);
    if (c.columns) {
        Num(b, 128);
        Num(b, c.columns);
    }
    return b;
}

struct Partition {
    std::uint64_t id;
    std::uint64_t start;   // on the disk's data area, 512-byte units
    std::uint64_t offset;  // in the volume
    std::uint64_t size;
    std::uint64_t componentId;
    std::uint64_t diskId;
    std::optional<std::uint64_t> column;  // written under flags 0x08
};
inline Bytes PartitionData(const Partition& p) {
    Bytes b;
    Num(b, p.id);
    Text(b, "Disk-0" + std::to_string(p.id));
    Zeros(b, 12);
    BE64(b, p.start);
    BE64(b, p.offset);
    Num(b, p.size);
    Num(b, p.componentId);
    Num(b, p.diskId);
    if (p.column) Num(b, *p.column);
    return b;
}

inline Bytes DiskDataOld(std::uint64_t id, const std::string& guidText) {
    Bytes b;
    Num(b, id);
    Text(b, "Disk" + std::to_string(id));
    Text(b, guidText);
    Text(b, "alternate name");
    return b;
}
inline Bytes DiskDataNew(std::uint64_t id, const std::array<std::uint8_t, 16>& guid) {
    Bytes b;
    Num(b, id);
    Text(b, "Disk" + std::to_string(id));
    b.insert(b.end(), guid.begin(), guid.end());
    return b;
}

using Slot = std::array<std::uint8_t, 128>;

// The record's VBLK slots: 104 data bytes in the first, 112 in each further
// one. `dataLength` overrides the length field when given.
inline std::vector<Slot> Slots(std::uint32_t group, std::uint8_t flags, std::uint8_t kind, const Bytes& data,
                               std::optional<std::uint32_t> dataLength = std::nullopt) {
    const std::size_t parts = data.size() <= 104 ? 1 : 1 + (data.size() - 104 + 111) / 112;
    std::vector<Slot> slots(parts);
    for (std::size_t i = 0; i < parts; ++i) {
        Slot& s = slots[i];
        s.fill(0);
        s[0] = 'V', s[1] = 'B', s[2] = 'L', s[3] = 'K';
        s[7] = static_cast<std::uint8_t>(i + 1);  // sequence number
        for (int k = 0; k < 4; ++k) s[8 + k] = static_cast<std::uint8_t>(group >> (24 - 8 * k));
        s[12] = static_cast<std::uint8_t>(i >> 8), s[13] = static_cast<std::uint8_t>(i);
        s[14] = static_cast<std::uint8_t>(parts >> 8), s[15] = static_cast<std::uint8_t>(parts);
        if (i == 0) {
            s[18] = flags;
            s[19] = kind;
            const std::uint32_t length = dataLength.value_or(static_cast<std::uint32_t>(data.size()));
            for (int k = 0; k < 4; ++k) s[20 + k] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
            std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(104, data.size())),
                      s.begin() + 24);
        } else {
            const std::size_t from = 104 + (i - 1) * 112;
            const std::size_t n = std::min<std::size_t>(112, data.size() - from);
            std::copy(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(from + n),
                      s.begin() + 16);
        }
    }
    return slots;
}

inline Bytes Join(const std::vector<Slot>& slots) {
    Bytes b;
    for (const Slot& s : slots) b.insert(b.end(), s.begin(), s.end());
    return b;
}

// A dynamic disk: an MBR entry of type 0x42, a PRIVHEAD and a configuration
// area whose slots are filled in order by Add.
class LdmDisk {
public:
    static constexpr std::int64_t kLogicalStart = 63;

    LdmDisk(std::string diskId, std::int64_t sectors = 8192, std::int64_t configStart = 6000,
            std::string group = "Test-Dg0")
        : disk(std::make_shared<testdisk::SparseTestDisk>(sectors)), m_configStart(configStart) {
        disk->SetEntry(0, 0, 0x42, 63, static_cast<std::uint32_t>(sectors - 63));
        PutPrivHead(sectors - 1, diskId, group);
    }

    void PutPrivHead(std::int64_t sector, const std::string& diskId, const std::string& group) {
        const std::int64_t at = sector * 512;
        disk->Put(at, "PRIVHEAD", 8);
        disk->Put(at + 48, diskId.c_str(), diskId.size() + 1);
        disk->Put(at + 240, group.c_str(), group.size() + 1);
        Bytes fields;
        BE64(fields, kLogicalStart);
        BE64(fields, 0);
        BE64(fields, static_cast<std::uint64_t>(m_configStart));
        disk->Put(at + 283, fields.data(), fields.size());
    }

    void Add(const std::vector<Slot>& slots) {
        for (const Slot& s : slots) disk->Put(m_configStart * 512 + 128 * m_nextSlot++, s.data(), s.size());
    }

    std::shared_ptr<testdisk::SparseTestDisk> disk;

private:
    std::int64_t m_configStart;
    std::int64_t m_nextSlot = 8;  // past the headers a real area begins with
};

}  // namespace ldm_test
