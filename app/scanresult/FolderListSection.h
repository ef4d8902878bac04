// The folder-list section of a scan-result file: the folders a quick scan
// was limited to, each followed by ";", after a 32-bit length.
#pragma once

#include <string>
#include <vector>

class IRSData;

// Writes the section (length 0 without folders). Stream failures pass on as CRSException.
void WriteFolderListSection(IRSData& file, const std::vector<std::string>& folders);
// Reads the section: every non-empty piece that a ";" ends; a length of 0 or
// 1 gives none, and text after the last ";" is dropped. A missing section or
// a length beyond the section's data raises CRSException.
std::vector<std::string> ReadFolderListSection(IRSData& file);
