// Fills in the FAT (FAT12, FAT16, FAT32) and exFAT descriptors: their volume
// analysers, quick searches and property objects. Called once at start-up (and
// by tests), never from a static initialiser.
#pragma once

void RegisterFatFileSystems();
