// Reads the camera make, model and capture date from an Exif block (the
// payload of a JPEG APP1 segment) held in memory, for naming carved photos.
// Every offset and byte count from the block is checked against the bytes
// held, in 64 bits, before it is followed: a damaged block costs the texts,
// never a read outside it. Keeps no state between parses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct ExifInfo {
    std::string cameraMake;        // tag 271, at most 31 characters
    std::string cameraModel;       // tag 272, at most 39 characters
    std::string dateTimeOriginal;  // tag 36867, at most 19 characters
};

// `block` starts at the bytes "Exif" 00 00; `app1Length` is the APP1 length
// field (which counts itself), so the block holds app1Length - 2 bytes; a
// block that holds fewer is read only as far as it goes. The texts when the
// first directory was read without error, else nothing. `why`, when given,
// receives the text of the last check that failed (also one in a
// sub-directory, which does not fail the parse).
std::optional<ExifInfo> ParseExifBlock(std::span<const std::uint8_t> block, std::uint32_t app1Length,
                                       std::string* why = nullptr);

// The name a photo is given after its camera: the model, or the make when the
// model holds "<" (a placeholder, not a name); cleaned for use in a file name.
std::string CameraNameFromExif(const ExifInfo& info);
