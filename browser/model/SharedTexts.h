// Captions shared by many nodes: the lost-partition text and the seven
// file-type category captions (the skin file's, unless the language file has
// its own), the date tree's root and "Other" captions (language file) and its
// month captions (the chosen language's locale). Safe on any thread.
#pragma once

#include <string>

#include "storage/volumes/FileSystemTypes.h"

namespace FileSelCtrl {

inline constexpr int kCategoryCount = 7;  // root "All File Types" and six categories

std::string LostPartitionText();
void SetLostPartitionText(std::string text);

// Index 0 is the root's caption, 1..6 the categories in tree order. The
// language file's text wins over the one the skin set.
std::string CategoryCaption(int index);
void SetCategoryCaption(int index, std::string text);

std::string DateRootCaption();
std::string DateOtherCaption();

// The month captions, index 0 (January) to 11: "01 " and the month's name.
std::string MonthCaption(int index);

// The name shown for a file-system type code in lost-partition captions: the
// descriptor's name, "UNKNOWN" for a code no descriptor answers.
const char* FileSystemName(FileSystemTypeCode type);

}  // namespace FileSelCtrl
