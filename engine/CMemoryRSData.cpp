/*
 * Reads advance a position through the byte vector, while writes append at its end without moving
 * that position.
 */
#include "engine/CMemoryRSData.h"

#include <cstring>

#include "engine/CRSException.h"

int CMemoryRSData::Read(void* buffer, std::uint32_t n) {
    if (n > Remaining()) {
        // A short read copies nothing but uses up the rest, leaving Remaining at 0.
        pos_ = bytes_.size();
        throw CRSException(kRSBadData);
    }
    if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return 0;
}

int CMemoryRSData::Write(const void* data, std::uint32_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return 0;
}
