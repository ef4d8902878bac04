// The shared real-world fixtures (disk images made by other systems, tool
// test suites' images) and their unpacking.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace qvtest {

// The fixtures folder beside the source tree (../shared/fixtures); the tests
// that use it skip when it is not there.
std::filesystem::path SharedFixtures();

// The fixture's bytes, gunzipped in memory for a .gz; nothing when the file
// is missing or broken.
std::optional<std::vector<std::uint8_t>> FixtureBytes(const std::filesystem::path& source);

// The fixture as a file in `dir`, unpacked for .gz (zlib) and .xz (the xz
// tool); empty on failure.
std::filesystem::path UnpackFixture(const std::filesystem::path& source, const std::filesystem::path& dir);

// A tar archive of images unpacked once (shared as the image maker shares
// images): the folder, to read and never change; empty when the archive or
// tar is missing.
std::filesystem::path UnpackedArchive(const std::filesystem::path& archive);

}  // namespace qvtest
