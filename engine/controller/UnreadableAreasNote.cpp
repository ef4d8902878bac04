#include "engine/controller/UnreadableAreasNote.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr const char* kStoppedAnswering =
    "the disk stopped answering: its reads failed or did not come back, also where they had read before, and "
    "nothing more was read from it";

// No read of it ever answered: nothing had read before to fail again.
constexpr const char* kNothingRead =
    "the disk did not answer from its first read on: every read failed or did not come back, and nothing was read "
    "from it";
// The user gave up a read it held: nothing failed.
constexpr const char* kHeldReadGivenUp =
    "the disk held a read without answering until it was given up, and nothing more was read from it";

// The words on a disk that stopped answering, and on what answers at its path.
std::string StoppedAnswering(const ReadDamage& met) {
    const std::string atPath = DiskAtPathText(met);
    const char* words = met.nothingRead ? kNothingRead : met.heldReadGivenUp ? kHeldReadGivenUp : kStoppedAnswering;
    return std::string(words) + (atPath.empty() ? "" : "; " + atPath);
}
}  // namespace

std::string DiskAtPathText(const ReadDamage& met) {
    if (!met.otherDiskAtPath) return {};
    // Nothing had read to compare with, so that one is the disk as likely
    // as not: only one told to be another is said.
    if (met.untoldDiskAtPath && met.nothingRead) return {};
    if (met.untoldDiskAtPath)
        return "the disk now at its path cannot be told to be the one scanned (it says no serial of itself, and too "
               "few sectors with content had read before to compare), so nothing was read from it";
    return "the disk now at its path is not the one scanned, and nothing was read from it";
}

std::string UnreadableAreasNote(const ReadDamage& met) {
    const std::int64_t sectors = met.unreadableSectors, areas = met.unreadableAreas, skipped = met.skippedSectors;
    if (sectors <= 0 && skipped <= 0) {
        if (!met.stoppedAnswering) return {};
        std::string text = StoppedAnswering(met);
        text[0] = 'T';
        return text;
    }
    char text[240];
    if (sectors <= 0) {
        // None failed: the sectors were stepped over (a stop, a disk that
        // stopped answering), never found unreadable.
        std::snprintf(text, sizeof text, "Unreadable areas met: %lld sectors were not read (%lld areas)",
                      static_cast<long long>(skipped), static_cast<long long>(std::max<std::int64_t>(areas, 0)));
        if (!met.stoppedAnswering) return text;
        return std::string(text) + "; then " + StoppedAnswering(met);
    }
    std::snprintf(text, sizeof text,
                  "Unreadable areas met: %lld sectors did not read (%lld areas); %lld sectors beside them were "
                  "not read",
                  static_cast<long long>(std::max<std::int64_t>(sectors, 0)),
                  static_cast<long long>(std::max<std::int64_t>(areas, 0)),
                  static_cast<long long>(std::max<std::int64_t>(skipped, 0)));
    if (!met.stoppedAnswering) return text;
    return std::string(text) + "; then " + StoppedAnswering(met);
}

std::string SilentDiskScanNote(std::int64_t scanned, std::int64_t total) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "The scan ended at sector %lld of %lld: the disk stopped answering, and the sectors after it were "
                  "not scanned. A disk that may not come back is best copied whole with a rescue copier to an image "
                  "on another drive, and the image scanned",
                  static_cast<long long>(scanned), static_cast<long long>(total));
    return text;
}

std::string StopCutReadNote(std::int64_t first, std::int64_t end) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "Unreadable areas met: a read failed in sectors %lld to %lld as the scan was stopped; they were not "
                  "read",
                  static_cast<long long>(first), static_cast<long long>(end - 1));
    return text;
}

std::string UnreadRecordsNote(std::int64_t records) {
    if (records <= 0) return {};
    char text[160];
    std::snprintf(text, sizeof text, "File records that did not read: %lld; the files they held are not listed",
                  static_cast<long long>(records));
    return text;
}

std::string UncheckedFilesNote(std::int64_t files, std::int64_t volumeStart) {
    if (files <= 0) return {};
    char where[64] = "";
    if (volumeStart >= 0)
        std::snprintf(where, sizeof where, " in the volume at sector %lld", static_cast<long long>(volumeStart));
    char text[260];
    std::snprintf(text, sizeof text,
                  "Deleted files not checked against the allocation map: %lld%s; the map did not read or lies outside "
                  "the volume, so they may hold other files' data",
                  static_cast<long long>(files), where);
    return text;
}

std::string UnreadFoldersNote(std::int64_t count, bool root) {
    if (count <= 0) return {};
    char text[160];
    std::snprintf(text, sizeof text, "Folders that did not read: %lld%s; the files they held are not listed",
                  static_cast<long long>(count), root ? ", the root folder among them" : "");
    return text;
}
