// One file of each carved format, made by the Debian tools or taken from the
// shared samples, laid at sector boundaries of an image with no file system;
// and the check that a recovery gave each back under its type's extension,
// byte for byte where the format tells its exact length. Shared by the
// carving tests of qvscan and of the wizard. A format is one row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

using SampleBytes = std::vector<std::uint8_t>;
// Makes a sample in `work`; nothing, with `why` said, when it cannot.
using SampleMaker = std::function<std::optional<SampleBytes>(const std::filesystem::path& work, std::string* why)>;

struct CarvingRow {
    SampleMaker make;
    std::string extension;  // the recovered file's, upper case
    bool exact;             // else the recovered file starts with the sample
};

// Every carved format's row.
std::vector<CarvingRow> CarvingRows();

struct CarvingImage {
    std::vector<CarvingRow> rows;       // those whose sample could be made
    std::vector<SampleBytes> samples;   // in the rows' order
    std::filesystem::path path;         // empty when no sample could be made
};

// The samples at sector boundaries (64 zero sectors first, 32 between them)
// in `dir`/carve.img, grown to at least `minBytes` with zeros; a row whose
// sample cannot be made is left out with a line on standard output.
CarvingImage MakeCarvingImage(const std::filesystem::path& dir, std::uint64_t minBytes = 0);

// Every file below `recovered`, by upper-case extension, is checked against
// the image's rows: exactly one per row, with the sample's bytes.
void ExpectEverySampleRecovered(const CarvingImage& image, const std::filesystem::path& recovered,
                                const std::string& context = {});

}  // namespace qvtest
