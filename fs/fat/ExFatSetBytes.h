// The bytes of the exFAT entry set being gathered, kept so that its checksum
// can be tested once the set is whole. Windows writes non-zero values into
// the reserved fields of a stream entry (in an encrypted folder's entries);
// such a set is taken as Windows takes it, and its checksum guards it.
#pragma once

#include "platform/os/ByteReader.h"

#include <cstdint>
#include <vector>

class ExFatSetBytes {
public:
    // A new set from its file entry.
    void Start(platform::Bytes fileEntry);
    // The set's next secondary entry, in order.
    void Add(platform::Bytes entry);
    void Clear();
    // Whether the finished set may be taken: always, unless one of its
    // entries carries non-zero reserved fields; then only when the checksum
    // the file entry stores matches the set.
    bool Accepts() const;

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_guarded = false;
};
