/*
 * Writes, reads back and checks a small note that says which process waits for which disk.
 * NoteOfThisProcess fills it, WriteWaitingNote stores it as four lines, and ReadWaitingNote takes
 * them back in the same order, so both must change together. NotedProcessRuns then compares the
 * stored start ticks with those the system reports now for that pid.
 */
#include "app/startup/WaitingInstance.h"

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "app/ResourceManager.h"
#include "platform/os/CheckedFormat.h"

namespace {

// The start of process `pid` in clock ticks since boot (field 22 of its stat).
std::optional<std::uint64_t> ProcessStartTicks(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return std::nullopt;
    // The name in parentheses may hold anything: the fields follow its last ")".
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // For "7 (a) b) S 1 ..." the cut leaves " S 1 ...": the first word is field 3, 19 words are
    // skipped and the next one is field 22.
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Fields 3 (state) to 21, then the start.
    for (int number = 3; number <= 21; ++number)
        if (!(fields >> field)) return std::nullopt;
    std::uint64_t ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    return ticks;
}

}  // namespace

WaitingInstanceNote NoteOfThisProcess(const std::string& disk, std::chrono::system_clock::time_point since) {
    WaitingInstanceNote note;
    note.pid = static_cast<long>(::getpid());
    // A start that cannot be read is noted as 0.
    note.startTicks = ProcessStartTicks(note.pid).value_or(0);
    note.disk = disk;
    note.since = since;
    return note;
}

bool WriteWaitingNote(const std::string& file, const WaitingInstanceNote& note) {
    // The rename replaces the old note in one step, so a reader meets the old note or the whole
    // new one. A failed write leaves the old note as it was.
    const std::string partial = file + ".new";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << note.pid << '\n'
            << note.startTicks << '\n'
            << std::chrono::duration_cast<std::chrono::seconds>(note.since.time_since_epoch()).count() << '\n'
            << note.disk << '\n';
        // Flushed here so that a write error shows before the rename.
        if (!out.flush()) return false;
    }
    return std::rename(partial.c_str(), file.c_str()) == 0;
}

std::optional<WaitingInstanceNote> ReadWaitingNote(const std::string& file) {
    std::ifstream in(file);
    WaitingInstanceNote note;
    long long seconds = 0;
    if (!(in >> note.pid >> note.startTicks >> seconds)) return std::nullopt;
    // The last number stops before its newline; unless that is skipped, getline would give an
    // empty disk name.
    in.ignore(1);
    if (!std::getline(in, note.disk) || note.pid <= 0) return std::nullopt;
    note.since = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    return note;
}

bool NotedProcessRuns(const WaitingInstanceNote& note) {
    const auto start = ProcessStartTicks(note.pid);
    // No readable stat for the pid means the process is gone.
    return start && *start == note.startTicks;
}

std::string WaitingNoteText(const WaitingInstanceNote& note) {
    const std::time_t at = std::chrono::system_clock::to_time_t(note.since);
    std::tm local{};
    char when[32] = "?";
    if (localtime_r(&at, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    return platform::FormatChecked(LoadLangString("StillWaitingDisk"), note.disk, std::string(when));
}
