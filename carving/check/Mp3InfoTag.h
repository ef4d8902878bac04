// The checks MPEG audio carries in its own bytes.
//
// The encoder's info tag: a "Xing" or "Info" tag in the first frame (after
// its side information), followed by the encoder's 36-byte extension. The
// extension ends with the music's length (from the tag frame's first byte
// to the last audio frame's end, trailers not counted), a CRC-16 of the
// music (the frames after the tag frame up to that end) and a CRC-16 of the
// tag frame up to that field. Both CRCs are of polynomial 0x8005 taken low
// bit first from 0. Encoders take the tag's CRC over the frame's bytes up
// to the field, or over its first 190 bytes with the field as zeros (the
// same bytes where the side information is the longest).
//
// A protected frame (its header's protection bit clear): a CRC-16 after the
// header (polynomial 0x8005, high bit first, from 0xFFFF) over the header's
// last two bytes and, for Layer III, the side information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "carving/analysers/audio/MpegAudioFrameHeader.h"
#include "platform/os/ByteReader.h"

struct Mp3InfoTag {
    // Bytes from the tag frame's first byte to the end of the audio.
    std::uint32_t musicLength = 0;
    std::uint16_t musicCrc = 0;
};

// Whether the frame (its bytes from the header on) holds a "Xing" or "Info" tag.
bool HoldsXingTag(platform::Bytes frame, const MpegAudioFrameHeader& header);
// The info tag of the frame, when it holds the encoder's extension and the
// tag's own CRC matches; nothing otherwise.
std::optional<Mp3InfoTag> ReadMp3InfoTag(platform::Bytes frame, const MpegAudioFrameHeader& header);
// The music CRC of `bytes`, carried on from `crc`.
std::uint16_t MusicCrc(platform::Bytes bytes, std::uint16_t crc);

// Bytes a protected Layer III frame's CRC covers after the header and the
// CRC: its side information. Nothing for the layers whose CRC is not read here.
std::optional<std::size_t> ProtectedBytes(const MpegAudioFrameHeader& header);
// Whether a protected frame's CRC matches; `frame` holds its header, CRC and
// the ProtectedBytes after them.
bool FrameCrcMatches(platform::Bytes frame, std::size_t protectedBytes);
