// The bytes of the exFAT entry set being gathered, kept so that its checksum
// can be tested once the set is whole. Windows writes non-zero values into
// the reserved fields of a stream entry (in an encrypted folder's entries);
// such a set is taken as Windows takes it, and its checksum guards it. So
// does it guard a set whose name holds a character the format forbids (a
// '/', say): its file is kept, under a safe name where it is written.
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
    // A spare entry of the set (see ExFatSetName): the set is then taken
    // only when its checksum matches.
    void AddSpare(platform::Bytes entry);
    void Clear();
    // Whether the finished set may be taken: always, unless one of its
    // entries carries non-zero reserved fields or a forbidden character in
    // its name, or is a spare; then only when the checksum the file entry
    // stores matches.
    bool Accepts() const;

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_guarded = false;
};
