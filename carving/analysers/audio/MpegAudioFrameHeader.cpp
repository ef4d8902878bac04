/*
 * Parse splits the header into bit fields, refuses reserved codes before any table is indexed, and
 * stores the decoded values in the public fields. GetFrameLength reads nothing but those fields,
 * so its answer has meaning only after a Parse that returned true.
 */
#include "carving/analysers/audio/MpegAudioFrameHeader.h"

namespace {

// kbit/s by bit-rate index 1 .. 14: MPEG-1 layers I, II, III; MPEG-2 and
// MPEG-2.5 layer I, then layers II and III.
constexpr std::uint16_t kBitRates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// Hz by sample-rate index, for MPEG-1, MPEG-2 and MPEG-2.5.
constexpr std::uint32_t kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

constexpr std::uint8_t kSingleChannel = 3;

// MPEG-1 Layer II: the low rates only in single-channel mode, the high ones
// only in the others.
bool LayerTwoModeAllowed(std::uint32_t kbits, std::uint8_t mode) {
    if (kbits == 32 || kbits == 48 || kbits == 56 || kbits == 80) return mode == kSingleChannel;
    if (kbits == 224 || kbits == 256 || kbits == 320 || kbits == 384) return mode != kSingleChannel;
    return true;
}

}  // namespace

bool MpegAudioFrameHeader::Parse(std::uint8_t /*sync*/, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    const std::uint8_t version = (b1 >> 3) & 3;
    const std::uint8_t layerBits = (b1 >> 1) & 3;
    const std::uint8_t rateIndex = b2 >> 4;
    const std::uint8_t sampleIndex = (b2 >> 2) & 3;
    // These tests also guard the table lookups below: rateIndex - 1 stays within 0 to 13 and
    // sampleIndex within 0 to 2. A refusal here leaves the fields as they were, whereas the Layer
    // II refusal further down comes after several have been overwritten.
    if (version == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3 || (b3 & 3) == 2)
        return false;
    versionCode = version;
    mpeg2 = version == 3 ? 0 : 1;
    layer = static_cast<std::uint8_t>(3 - layerBits);
    crcProtected = (b1 & 1) == 0;
    const int table = mpeg2 ? (layer == 0 ? 3 : 4) : layer;
    const std::uint32_t kbits = kBitRates[table][rateIndex - 1];
    channelMode = b3 >> 6;
    if (!mpeg2 && layer == 1 && !LayerTwoModeAllowed(kbits, channelMode)) return false;
    bitRate = kbits * 1000;
    sampleRate = kSampleRates[version == 3 ? 0 : version == 2 ? 1 : 2][sampleIndex];
    samplesPerFrame = layer == 0 ? 384 : (layer == 2 && mpeg2) ? 576 : 1152;
    padding = (b2 >> 1) & 1;
    modeExtension = (b3 >> 4) & 3;
    emphasis = b3 & 3;
    flags = static_cast<std::uint8_t>((b2 & 1) | ((b3 >> 3) & 1) << 1 | ((b3 >> 2) & 1) << 2);
    return true;
}

std::uint32_t MpegAudioFrameHeader::GetFrameLength() const {
    if (sampleRate == 0) return 0;
    const std::uint32_t factor = layer == 0 ? 12 : (layer == 2 && mpeg2) ? 72 : 144;
    const std::uint32_t slot = layer == 0 ? 4 : 1;
    // The division must truncate before padding and slot size are applied, because a frame holds
    // whole slots. MPEG-1 Layer III at 128000 bit/s and 44100 Hz gives 144 * 128000 / 44100 = 417,
    // or 418 with padding.
    return (factor * bitRate / sampleRate + padding) * slot;
}
