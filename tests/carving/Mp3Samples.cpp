/*
 * Finds the chain of frames in MPEG audio and turns one frame into an encoder's info tag.
 * FrameStarts skips a leading ID3v2 tag and then steps by the length each header gives.
 * WithInfoTag works on its own copy and returns it; its offsets go unchecked, so the whole tag
 * frame and audioEnd must lie within the data.
 */
#include "tests/carving/Mp3Samples.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "carving/analysers/audio/MpegAudioFrameHeader.h"

namespace qvtest {
namespace {

// The info tag's CRC-16: polynomial 0x8005 taken low bit first, from 0.
std::uint16_t TagCrc(const FileBytes& bytes, std::size_t from, std::size_t to) {
    std::uint16_t crc = 0;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= bytes[i];
        // 0xA001 is 0x8005 with its bits reversed, as shifting to the right needs.
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

void PutBE(FileBytes& bytes, std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)));
}

}  // namespace

std::vector<std::size_t> FrameStarts(const FileBytes& mp3) {
    std::size_t p = 0;
    if (mp3.size() >= 10 && mp3[0] == 'I' && mp3[1] == 'D' && mp3[2] == '3') {
        std::size_t size = 0;
        for (std::size_t i = 6; i < 10; ++i) size = (size << 7) | (mp3[i] & 0x7F);
        p = 10 + size;
        while (p < mp3.size() && mp3[p] == 0) ++p;
    }
    std::vector<std::size_t> starts;
    MpegAudioFrameHeader header;
    // A frame cut off by the end of the data is not listed.
    while (p + 4 <= mp3.size() && mp3[p] == 0xFF && header.Parse(mp3[p], mp3[p + 1], mp3[p + 2], mp3[p + 3]) &&
           p + header.GetFrameLength() <= mp3.size()) {
        starts.push_back(p);
        p += header.GetFrameLength();
    }
    return starts;
}

FileBytes WithInfoTag(FileBytes mp3, std::size_t tagFrame, std::size_t audioEnd) {
    constexpr std::size_t kFrame = 417;
    // After the header and 32 bytes of side information: "Info", its flags
    // (no optional fields), then the 36-byte extension.
    constexpr std::size_t kTag = 4 + 32;
    constexpr std::size_t kExtension = kTag + 8;
    std::fill(mp3.begin() + static_cast<std::ptrdiff_t>(tagFrame + 4),
              mp3.begin() + static_cast<std::ptrdiff_t>(tagFrame + kFrame), 0);
    const std::string id = "Info";
    std::copy(id.begin(), id.end(), mp3.begin() + static_cast<std::ptrdiff_t>(tagFrame + kTag));
    const std::string encoder = "LAME3.100";
    std::copy(encoder.begin(), encoder.end(), mp3.begin() + static_cast<std::ptrdiff_t>(tagFrame + kExtension));
    PutBE(mp3, tagFrame + kExtension + 28, static_cast<std::uint32_t>(audioEnd - tagFrame), 4);
    PutBE(mp3, tagFrame + kExtension + 32, TagCrc(mp3, tagFrame + kFrame, audioEnd), 2);
    // Written last, because this checksum covers the tag frame's first 78 bytes, the music length
    // and music CRC among them. Changing any of those afterwards would break it.
    PutBE(mp3, tagFrame + kExtension + 34, TagCrc(mp3, tagFrame, tagFrame + kExtension + 34), 2);
    return mp3;
}

}  // namespace qvtest
