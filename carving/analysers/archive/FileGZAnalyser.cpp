/*
 * Recognises a gzip member header, steps over its variable-length part and then looks for the
 * stream's end by sectors, since the header does not give the packed length. PassHeader uses the
 * flags byte to move a position past the fields present, and PassText handles the two
 * zero-terminated ones. The position then chooses the first sector of the session's zero-end walk,
 * unless a text ran too long, in which case it is the size itself.
 */
#include "carving/analysers/archive/FileGZAnalyser.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/HeaderTests.h"
#include "carving/toolkit/SectorWindow.h"
#include "carving/toolkit/ZeroEndRun.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::size_t kHeaderBytes = 10;
constexpr std::uint8_t kHeaderCheck = 0x02;
constexpr std::uint8_t kExtraField = 0x04;
constexpr std::uint8_t kFileName = 0x08;
constexpr std::uint8_t kComment = 0x10;
// Caps only what is kept of a name; the walk still passes the rest of it.
constexpr std::size_t kLongestName = 260;
// A stored name or comment running past this ends the walk there.
constexpr std::uint64_t kLongestText = 0x1400000;
constexpr std::uint64_t kLimitTimes = 2;

bool IsMatchingHeader(SectorView bytes) {
    return bytes.size() >= kHeaderBytes && IsGzipHeader(bytes.data()) && (bytes[8] == 2 || bytes[8] == 4);
}

enum class TextEnd { Passed, ReadFailed, TooLong };

// Passes a zero-terminated text from `position`, keeping its first bytes in
// `kept` when given.
TextEnd PassText(SectorWindow& window, std::uint64_t& position, std::string* kept) {
    for (;;) {
        const SectorView view = window.GetSector(position);
        if (view.empty()) return TextEnd::ReadFailed;
        for (const std::uint8_t byte : view) {
            ++position;
            // The position already stands after the zero here, at the start of whatever follows
            // the text.
            if (byte == 0) return TextEnd::Passed;
            if (kept && kept->size() < kLongestName) kept->push_back(static_cast<char>(byte));
            // Measured from the file's start, so the header fields before the text count towards
            // it too.
            if (position > kLongestText) return TextEnd::TooLong;
        }
    }
}

// The header's end, or nothing when a read fails; `done` set when a text ran
// too long and the position is the size.
std::optional<std::uint64_t> PassHeader(SectorWindow& window, std::uint8_t flags, std::string& name, bool& done) {
    std::uint64_t position = kHeaderBytes;
    if (window.GetSector(position).empty()) return std::nullopt;
    if (flags & kExtraField) {
        const auto length = platform::le16(window.GetSector(position), 0);
        if (!length) return std::nullopt;
        // The length excludes its own two bytes: 6 extra bytes move the position from 10 to 18.
        position += 2 + *length;
    }
    // A gzip header stores the name before the comment, so this order must stay.
    for (const std::uint8_t field : {kFileName, kComment}) {
        if (!(flags & field)) continue;
        const TextEnd end = PassText(window, position, field == kFileName ? &name : nullptr);
        if (end == TextEnd::ReadFailed) return std::nullopt;
        if (end == TextEnd::TooLong) {
            done = true;
            return position;
        }
    }
    // The two-byte header check comes last and is passed without being read.
    if (flags & kHeaderCheck) position += 2;
    return position;
}

}  // namespace

int FileGZAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!IsMatchingHeader(sector)) return 0;
    if (record) record->SetTypeId(GetTypeId());
    return 1;
}

int FileGZAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    const SectorView first = window.GetSector(0);
    if (first.size() < kHeaderBytes || !IsGzipHeader(first.data())) return 0;
    std::string name;
    bool done = false;
    const auto headerEnd = PassHeader(window, first[3], name, done);
    if (!headerEnd) return 0;
    if (first[3] & kFileName) record->SetExtraText(name);
    std::uint64_t position = *headerEnd;
    if (!done) {
        // Whole sectors from the one after the header, to the first that
        // ends in zeros.
        const std::uint32_t sectorSize = window.SectorSize();
        const std::uint64_t limit = Session().CarveLimit(kLimitTimes);
        // Rounds up without the overflow that adding first could cause: a limit of 1000 with
        // 512-byte sectors gives 2.
        const std::uint64_t limitSectors = limit / sectorSize + (limit % sectorSize != 0);
        // A header ending at 30 starts the walk at sector 1, so the sector holding the header's
        // end is not tested.
        const std::int64_t sectors = Session().LastZeroEndRun().Walk(
            window, device, record->GetStartSector(), static_cast<std::int64_t>(position / sectorSize + 1),
            static_cast<std::int64_t>(std::min<std::uint64_t>(limitSectors, INT64_MAX)), 8);
        position = static_cast<std::uint64_t>(sectors) * sectorSize;
    }
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(position, INT64_MAX)));
    return 1;
}
