// Fills in the NTFS descriptor: its volume analyser, quick search, property
// objects and content reader. Called once at start-up (and by tests), never
// from a static initialiser.
#pragma once

void RegisterNtfsFileSystem();
