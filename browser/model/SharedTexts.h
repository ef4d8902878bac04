// Captions shared by many nodes: the lost-partition text and the seven
// file-type category captions (the skin file's, unless the language file has
// its own), the date tree's root and "Other" captions (language file) and its
// month captions (the chosen language's locale). Safe on any thread.
#pragma once

#include <string>

#include "storage/volumes/FileSystemTypes.h"

class CFileNode;

namespace FileSelCtrl {

inline constexpr int kCategoryCount = 7;  // root "All File Types" and six categories

std::string LostPartitionText();
void SetLostPartitionText(std::string text);

// Whether a deep pass marked the record as the root of the scanned
// partition's own file system (not a lost partition).
bool IsScannedVolume(const CFileNode* record);
// Such a root's caption: the scan's caption ("<label> (*:FAT32)"), with the
// language's word for a local disk where the partition has no label (or
// where there is no scan caption, before the file system's name).
std::string ScannedVolumeCaption(const std::string& scanCaption, FileSystemTypeCode type);

// Index 0 is the root's caption, 1..6 the categories in tree order. The
// language file's text wins over the one the skin set.
std::string CategoryCaption(int index);
void SetCategoryCaption(int index, std::string text);

std::string DateRootCaption();
std::string DateOtherCaption();

// The month captions, index 0 (January) to 11: "01 " and the month's name.
std::string MonthCaption(int index);

// The name shown for a file-system type code in lost-partition captions: the
// descriptor's name; for an unallocated or unrecognised file system and a
// code no descriptor answers, the language's word ("UNKNOWN" in English).
std::string FileSystemName(FileSystemTypeCode type);

// The caption of a found folder whose stored name is `stored`, in the
// language in use: a scan's root label as ShownScanLabel words it, the
// carved files' "More Lost Files" and a rebuilt volume's "Lost Folders" by
// the language file, and a carved-file type folder by the desktop's name of
// its files' type (English keeps the stored names). Any other folder: the
// stored name.
std::string ShownFolderName(const CFileNode* record, const std::string& stored);

}  // namespace FileSelCtrl
