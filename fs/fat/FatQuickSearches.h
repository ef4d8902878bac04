// Registers the FAT quick search for the file-system types 0, 1 and 2 (FAT12,
// FAT16, FAT32) and the exFAT quick search for type 7 with the engine's
// quick-search registry. Called once at start-up (and by tests), never from a
// static initialiser.
#pragma once

void RegisterFatQuickSearches();
