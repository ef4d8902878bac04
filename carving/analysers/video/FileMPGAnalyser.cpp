/*
 * Carves MPEG streams that start with one of a few pack headers. Match compares bytes 4 to 7 with
 * that list, and Analyse has WalkStream hop from packet to packet by their length fields until
 * foreign bytes, a long zero run, the device's end or the carve limit stops it. The analyser
 * remembers the last stream it accepted, so that a hit inside that stream is dropped; BeginSearch
 * must clear this memory before a new search.
 */
#include "carving/analysers/video/FileMPGAnalyser.h"

#include <algorithm>
#include <optional>

#include "carving/analysers/video/VideoBytes.h"
#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/UsageReport.h"

namespace {

void ReportUsage(const std::function<void(int)>& sink, int code) {
    if (sink)
        sink(code);
    else
        platform::SendUsageEvent(code);
}

constexpr std::uint32_t kKnownHeaders[] = {0x21000100, 0x2100716F, 0x44002C48, 0x21000109,
                                           0x44000400, 0x2FFFFF13, 0x44000404};
constexpr std::uint64_t kSystemHeader = 0x000001BB;
constexpr std::uint64_t kProgramEnd = 0x000001B9;
constexpr std::uint64_t kShortestCutStream = 102400;
constexpr std::uint64_t kZeroRunEnd = 100;

// The pack header's length: 14 for the MPEG-2 headers named here, else the MPEG-1 12.
std::uint64_t PackHeaderLength(std::uint64_t pattern) {
    switch (pattern) {
        case 0x44002C48: case 0x44001480: case 0x44000400: case 0x44000404: return 14;
        default: return 12;
    }
}

bool IsStartCode(SectorView at) {
    const auto code = video::ReadBE(at, 0, 4);
    return code == 0x000001B3u || code == 0x000001BAu;
}

bool IsPacketStart(SectorView at) { return video::ReadBE(at, 0, 3) == 1u; }

// 6 bytes of start code and length, then the length's bytes.
std::optional<std::uint64_t> PacketEnd(SectorView at, std::uint64_t pos, std::uint64_t headerAt) {
    const auto length = video::ReadBE(at, static_cast<std::size_t>(headerAt) + 4, 2);
    if (!length) return std::nullopt;
    // A header 12 bytes after pos 0 with a length of 18 ends at 12 + 6 + 18 = 36.
    return pos + headerAt + 6 + *length;
}

// kFailed rejects the record, while kEnded makes pos the stream's length.
enum class WalkEnd { kEnded, kFailed };

struct Walk {
    WalkEnd how = WalkEnd::kEnded;
    std::uint64_t pos = 0;
};

Walk WalkStream(SectorWindow& window, std::uint64_t packHeader, std::uint64_t end, std::uint64_t limit) {
    std::uint64_t pos = 0, zeros = 0;
    while (pos <= limit) {
        if (pos >= end) return {WalkEnd::kEnded, end};  // the stream runs to the device's end
        const SectorView at = window.GetSector(pos);
        if (at.empty()) return {WalkEnd::kFailed, pos};
        if (IsStartCode(at)) {
            zeros = 0;
            const bool system = video::ReadBE(at, static_cast<std::size_t>(packHeader), 4) == kSystemHeader;
            const auto next = PacketEnd(at, pos, packHeader);
            if (!next) return {WalkEnd::kEnded, pos};
            pos = *next;
            if (!system) continue;
            if (pos >= end) return {WalkEnd::kEnded, end};
            const SectorView packet = window.GetSector(pos);
            if (packet.empty()) return {WalkEnd::kFailed, pos};
            // A system header must be followed by a packet; if not, the stream is kept up to here
            // only from 102400 bytes on.
            if (!IsPacketStart(packet)) {
                if (pos >= kShortestCutStream) return {WalkEnd::kEnded, pos};
                return {WalkEnd::kFailed, pos};
            }
            const auto after = PacketEnd(packet, pos, 0);
            if (!after) return {WalkEnd::kEnded, pos};
            pos = *after;
        } else if (const auto word = video::ReadBE(at, 0, 4); word == 0u || word == 1u) {
            // One byte at a time, because in 00 00 00 01 the start code prefix begins at the next
            // byte.
            ++pos;
            // The run itself is not part of the stream: a run from 5000 ends the walk at 5100 and
            // returns 5000.
            if (++zeros == kZeroRunEnd) return {WalkEnd::kEnded, pos - zeros};
        } else {
            zeros = 0;
            // The program end code has no length field: the stream ends after it.
            if (video::ReadBE(at, 0, 4) == kProgramEnd) return {WalkEnd::kEnded, pos + 4};
            if (!IsPacketStart(at)) return {WalkEnd::kEnded, pos};
            const auto next = PacketEnd(at, pos, 0);
            if (!next) return {WalkEnd::kEnded, pos};
            pos = *next;
        }
    }
    // Past the limit pos is returned as it stands, so it can exceed the limit by the last step.
    return {WalkEnd::kEnded, pos};
}

}  // namespace

void FileMPGAnalyser::BeginSearch() { lastStart_ = lastLength_ = 0; }

int FileMPGAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const auto pattern = video::ReadBE(sector, 4, 4);
    if (!pattern || std::find(std::begin(kKnownHeaders), std::end(kKnownHeaders), *pattern) == std::end(kKnownHeaders))
        return 0;
    record->SetTypeId(109);
    return 1;
}

int FileMPGAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    const auto start = static_cast<std::uint64_t>(std::max<std::int64_t>(record->GetStartSector(), 0));
    // With the last stream at sector 1000 and 50 long, starts 1001 to 1049 are dropped before
    // anything is read.
    if (start > lastStart_ && start < lastStart_ + lastLength_) {
        record->SetSize(0);
        return 0;
    }
    SectorWindow window(device, record->GetStartSector());
    const auto pattern = video::ReadBE(window.GetSector(0), 4, 4);
    if (!pattern) return 0;
    const std::uint64_t end = BytesToDeviceEnd(device, record->GetStartSector()).value_or(0);
    const Walk walk = WalkStream(window, PackHeaderLength(*pattern), end, Session().CarveLimit(video::kWalkTimes));
    if (walk.how == WalkEnd::kFailed) return 0;
    // Sent before the overlap test below, so a stream dropped there is reported too.
    ReportUsage(usageSink_, kUsageEventWalked);

    const std::uint64_t size = std::min(walk.pos, end);
    const std::uint64_t sector = window.SectorSize();
    // Rounds up: 1025 bytes take 3 sectors of 512.
    const std::uint64_t sectors = (size + sector - 1) / sector;
    const std::uint64_t last = start + sectors;
    // Both bounds count here: with the last stream at 1000 and 50 long, an end from 1000 to 1050
    // is dropped, which covers a repeated start at 1000.
    if (last >= lastStart_ && last <= lastStart_ + lastLength_) {
        record->SetSize(0);
        return 0;
    }
    lastStart_ = start;
    lastLength_ = sectors;
    record->SetTypeId(109);
    record->SetSize(static_cast<std::int64_t>(size));
    return 1;
}
