/*
 * Match recognises the version string, and Analyse reads it again to pick a way of measuring the
 * file. The older layouts go through SizeByLocators, which takes the end of the section placed
 * last. The newer ones each fill a DwgEndBlockSearch and pass it through SizeByEndBlock to
 * FindDwgEnd. Analyse sets m_sectorSize before any of these run, and SizeByEndBlock depends on it.
 */
#include "carving/analysers/document/FileDWGAnalyser.h"

#include <algorithm>
#include <string_view>

#include "carving/analysers/document/DwgEndBlock.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

namespace {

using document::DwgSpan;

// The length of 8 makes the two zero bytes part of each version string; without it the view would
// stop after six characters.
constexpr std::string_view kAC1009{"AC1009\0\0", 8};
constexpr std::string_view kAC1012{"AC1012\0\0", 8};
constexpr std::string_view kAC1013{"AC1013\0\0", 8};
constexpr std::string_view kAC1014{"AC1014\0\0", 8};
constexpr std::string_view kAC1015{"AC1015\0\0", 8};
constexpr std::string_view kAC1018{"AC1018\0\0", 8};
constexpr std::string_view kAC1021{"AC1021\0\0", 8};
constexpr std::string_view kAC1024{"AC1024\0\0", 8};
constexpr std::string_view kVersions[] = {kAC1018, kAC1015, kAC1014, kAC1013, kAC1009, kAC1012, kAC1021, kAC1024};

constexpr std::string_view kImageSentinel{"\x1F\x25\x6D\x07\xD4\x36\x28\x28\x9D\x57\xCA\x3F\x9D\x44\x10\x2B", 16};
constexpr std::array<std::uint8_t, 16> kAC1018Block = {0x68, 0x40, 0xF8, 0xF7, 0x92, 0x2A, 0xB5, 0xEF,
                                                       0x18, 0xDD, 0x0B, 0xF1, 0xF1, 0xBB, 0xE9, 0xEB};
constexpr std::size_t kBlockOffset = 128;
constexpr std::uint32_t kMaxLocators = 100;
constexpr std::size_t kLocatorBytes = 9;

// The file's bytes 128 to 143; false when they do not read.
bool ReadBlock(SectorWindow& window, std::array<std::uint8_t, 16>& block) {
    const SectorView view = window.GetSector(0);
    // The view must reach byte 144, the end of the block, before the copy below may read it.
    if (view.size() < kBlockOffset + block.size()) return false;
    std::copy_n(view.begin() + kBlockOffset, block.size(), block.begin());
    return true;
}

}  // namespace

int FileDWGAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (std::none_of(std::begin(kVersions), std::end(kVersions),
                     [sector](std::string_view v) { return HasText(sector, 0, v); }))
        return 0;
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

int FileDWGAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    // FindDwgEnd divides by this value, so it must not be zero; a null device or a size of zero or
    // less falls back to 512.
    m_sectorSize = device && device->GetSectorSize() > 0 ? device->GetSectorSize() : 512;
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    const SectorView header = window.GetSector(0);
    if (header.empty()) return 0;
    if (HasText(header, 0, kAC1018)) return SizeAC1018(record, window);
    if (HasText(header, 0, kAC1015) || HasText(header, 0, kAC1014) ||
        HasText(header, 0, kAC1013) || HasText(header, 0, kAC1012))
        return SizeByLocators(record, window);
    if (HasText(header, 0, kAC1021)) return SizeAC1021(record, window);
    if (HasText(header, 0, kAC1024)) return SizeAC1024(record, window);
    return 0;  // AC1009 and anything else
}

int FileDWGAnalyser::SizeByLocators(CRawFileInfo* record, SectorWindow& window) {
    const platform::ByteReader header(window.GetSector(0));
    const std::uint32_t image = header.U32Or(13);
    const std::uint32_t count = header.U32Or(21);
    // The cap bounds the loop below: 100 locators of 9 bytes take up 900 bytes from byte 25 on.
    if (image == 0 || count == 0 || count > kMaxLocators) return 0;
    // The header's image position is believed only when the sentinel stands exactly there;
    // otherwise the file stays unsized.
    if (!HasText(window.GetSector(image), 0, kImageSentinel)) return 0;
    const platform::ByteReader locators(window.GetSector(25));
    std::uint32_t position = 0;
    std::uint32_t length = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each locator is one byte, which is skipped, then a 32-bit position and a 32-bit length.
        const auto at = locators.U32(i * kLocatorBytes + 1);
        const auto size = locators.U32(i * kLocatorBytes + 5);
        if (!at || !size) return 0;
        // Keeps the section with the highest position, since locators need not be in file order;
        // on a tie the earlier one stays. Sections at 1000 (length 50) and 5000 (length 200) give
        // a size of 5200.
        if (i == 0 || *at > position) {
            position = *at;
            length = *size;
        }
    }
    if (position == 0 || length == 0) return 0;
    // Widening before the addition keeps the sum of two 32-bit values from wrapping.
    record->SetSize(std::int64_t{position} + length);
    return 1;
}

int FileDWGAnalyser::SizeAC1018(CRawFileInfo* record, SectorWindow& window) {
    std::array<std::uint8_t, 16> atBlock{};
    // This layout's block is a known constant, so a header holding anything else is refused before
    // the search starts.
    if (!ReadBlock(window, atBlock) || atBlock != kAC1018Block) return 0;
    const document::DwgEndBlockSearch search{kAC1018Block, 0, 108, kAC1018, DwgSpan::Rest, DwgSpan::Rest,
                                             DwgSpan::DoubleSectorAfterStep, false};
    return SizeByEndBlock(record, window, search);
}

int FileDWGAnalyser::SizeAC1021(CRawFileInfo* record, SectorWindow& window) {
    // The block is left empty here because it is taken from the file's own header below. The
    // search starts at 256, past that header copy, and the end is 1024 bytes from where the found
    // copy begins.
    document::DwgEndBlockSearch search{{}, 256, 1024, kAC1021, DwgSpan::Rest, DwgSpan::DoubleRestAfterStep,
                                       DwgSpan::DoubleRestAfterStep, true};
    if (!ReadBlock(window, search.block)) return 0;
    return SizeByEndBlock(record, window, search);
}

int FileDWGAnalyser::SizeAC1024(CRawFileInfo* record, SectorWindow& window) {
    // As for AC1021 the block comes from the file, but the search starts at 1024 and the end is
    // 108 bytes from the start of the copy.
    document::DwgEndBlockSearch search{{}, 1024, 108, kAC1024, DwgSpan::Sector, DwgSpan::Sector,
                                       DwgSpan::DoubleRestAfterStep, false};
    if (!ReadBlock(window, search.block)) return 0;
    return SizeByEndBlock(record, window, search);
}

int FileDWGAnalyser::SizeByEndBlock(CRawFileInfo* record, SectorWindow& window,
                                    const document::DwgEndBlockSearch& search) const {
    // The walk returns a position even when it finds no copy, so a result of 1 means that a size
    // was set, not that the block was found.
    const std::uint64_t end = document::FindDwgEnd(window, static_cast<std::uint64_t>(m_sectorSize), Session().CarveLimit(), search);
    // Clamping keeps the signed size from turning negative.
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(end, INT64_MAX)));
    return 1;
}
