// Registers the FAT (1) and exFAT (4) property kinds with the engine's
// registry, so saved trees load and file-system nodes get root folders.
// Called once at start-up (and by tests), never from a static initialiser.
#pragma once

void RegisterFatPropertyKinds();
