// One MPEG audio frame header (MPEG-1, MPEG-2 and MPEG-2.5, layers I to III)
// parsed from its four bytes, with the frame's length in bytes. The sync
// bits are the caller's to test.
#pragma once

#include <cstdint>

class MpegAudioFrameHeader {
public:
    // Fills the fields, or answers false for a reserved version, layer,
    // sample rate or emphasis, a free-format or invalid bit rate, or an MPEG-1
    // Layer II bit rate its channel mode does not allow.
    bool Parse(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
    // Bytes of the frame, its header included.
    std::uint32_t GetFrameLength() const;

    std::uint8_t mpeg2 = 0;        // 0 MPEG-1, 1 MPEG-2 and MPEG-2.5
    std::uint8_t versionCode = 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    std::uint8_t layer = 0;        // 0 Layer I, 1 Layer II, 2 Layer III
    bool crcProtected = false;
    std::uint32_t bitRate = 0;     // bits per second
    std::uint32_t sampleRate = 0;  // hertz
    std::uint32_t samplesPerFrame = 0;
    std::uint8_t padding = 0;
    std::uint8_t channelMode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    std::uint8_t modeExtension = 0;
    std::uint8_t emphasis = 0;
    std::uint8_t flags = 0;        // private (bit 0), copyright (bit 1), original (bit 2)
};
