// Start-up registration of the file-system libraries: each fills in its
// descriptors (property objects, so saved results load; volume analysers, so
// partitions show their file system and label; quick searches; content
// readers), and the signature search, so a deep scan carves. The libraries
// sit above the engine and register by explicit calls, which only the
// application makes.
#pragma once

// Registers everything once; later calls do nothing.
void RegisterFileSystems();
