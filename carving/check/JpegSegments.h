// The application segments of a JPEG's header (before its first scan), each
// walked by its own structure, which libjpeg skips by its length alone:
// JFIF, Exif (its TIFF block's directories and its thumbnail, decoded),
// ICC profiles (their chunks, the profile's header and tag table), XMP
// (a text packet to its closing tag) and Photoshop's image resources. A segment of all zeros is lost data.
// Segments of other writers are left to their lengths.
#pragma once

#include <optional>

#include "carving/check/CheckedBytes.h"

// What one segment's walk by its own structure says.
enum class SegmentWalk : std::uint8_t { kWalks, kBroken, kNotChecked };

// The verdict the header's segments end the check of the JPEG at `start`
// with: broken at the offset of the first segment that breaks its own
// structure, not checked when a read failed, the check was stopped or
// passed its work bound; nothing when they walk (or when the header does
// not: the decode says where). An Exif thumbnail is checked only with
// `thumbnails` (a thumbnail's own are not), with a work bound of its own;
// one not checked (over that bound, or of a kind no check verifies) is
// said in `unchecked`, the verdict the JPEG gets if nothing else breaks.
std::optional<ContentCheckResult> CheckJpegSegments(CheckedBytes& bytes, std::int64_t start, bool thumbnails,
                                                    std::optional<ContentCheckResult>& unchecked);
