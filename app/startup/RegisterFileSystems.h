// Start-up registration of the file-system libraries: their property kinds
// (so saved results load), their volume analysers (so partitions show their
// file system and label) and their quick searches. The libraries sit above
// the engine and register by explicit calls, which only the application makes.
#pragma once

// Registers everything once; later calls do nothing.
void RegisterFileSystems();
