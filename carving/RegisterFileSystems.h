// Registration of every library a scan uses: each file system fills in its
// descriptors (property objects, so saved results load; volume analysers, so
// partitions show their file system and label; quick searches; content
// readers), the carving fills in the engine's hooks (among them the
// known-signature test of the FAT32 start-cluster repair, which the quick scan
// uses too) and the signature search, so a deep scan carves. The libraries sit
// above the engine and register by explicit calls; the program and qvscan
// both make them through this one function, for every kind of scan, so the
// tool finds what the program finds.
#pragma once

// Registers everything once; later calls do nothing.
void RegisterFileSystems();
