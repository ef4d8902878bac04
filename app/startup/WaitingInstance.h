// What an instance closed while a disk held one of its reads leaves for the
// next start. Nothing ends a read the system holds: the process stays in the
// system until the disk answers it, with no window. It lets go of the
// single-instance lock at once and notes here which disk it waits for and
// since when, so a new start says so and runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct WaitingInstanceNote {
    long pid = 0;
    // When the process started, in the system's clock ticks since boot: a
    // pid used again by another process is not the noted one.
    std::uint64_t startTicks = 0;
    std::string disk;  // what the system calls the disk
    std::chrono::system_clock::time_point since;  // when the read was handed to the system
};

// The note of this process (its pid and start) for `disk`.
WaitingInstanceNote NoteOfThisProcess(const std::string& disk, std::chrono::system_clock::time_point since);
// Writes the note to `file` (replacing it); false when it cannot.
bool WriteWaitingNote(const std::string& file, const WaitingInstanceNote& note);
// The note in `file`, when there is one in the form written.
std::optional<WaitingInstanceNote> ReadWaitingNote(const std::string& file);
// Whether the noted process still runs.
bool NotedProcessRuns(const WaitingInstanceNote& note);
// The text the next start shows: "StillWaitingDisk" with the disk and the
// local time the read began.
std::string WaitingNoteText(const WaitingInstanceNote& note);
