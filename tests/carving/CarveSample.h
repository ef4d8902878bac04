// Runs one analyser over a sample the way the raw search does: Match on the
// sample's first sector with the loaded bytes behind it as the view, then,
// when the header gave no size, Analyse over a device that holds the sample
// at a chosen sector with other bytes after it, so a size walk that overruns
// the sample's end shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IRawFileAnalyser;
class IStorageDevice;

namespace qvtest {

struct CarveOptions {
    std::uint32_t sectorSize = 512;
    std::int64_t atSector = 3;
    // Bytes put on the device behind the sample; empty gives 64 KiB of
    // pseudo-random bytes (no format's header starts there).
    std::vector<std::uint8_t> after;
    // The device ends with the sample's last sector: nothing after it.
    bool endAfterSample = false;
    // Sectors loaded behind the first one for Match, as in a read batch.
    std::int64_t matchSectors = 128;
};

struct CarveResult {
    bool matched = false;
    int typeId = -1;        // the record's type id after Match and Analyse
    std::int64_t size = 0;  // the record's size (0: not sized)
    bool analysed = false;  // Analyse ran (Match left the size at 0)
    bool cut = false;       // the walk noted the file as not known whole
    std::string text1, text2;  // the analyser's GetText1 and GetText2
    std::string extraText;  // the record's first text after Match and Analyse
    // The record's second text, and its code with the code's text.
    std::string extraText2;
    int code = -1;
    std::string codeText;
};

CarveResult CarveSample(IRawFileAnalyser& analyser, const std::vector<std::uint8_t>& sample,
                        const CarveOptions& options = {});

// The same for a candidate already on a device (a large sparse one, or an
// image a test built whole) at `startSector`, with up to `matchSectors`
// sectors read for Match.
CarveResult CarveOnDevice(IRawFileAnalyser& analyser, IStorageDevice& device, std::int64_t startSector = 0,
                          std::int64_t matchSectors = 128);

}  // namespace qvtest
