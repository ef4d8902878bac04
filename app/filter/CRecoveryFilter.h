// The file-type filter of a scan: maps file extensions to the categories of
// FileFilter.xml (photos, music, video, e-mail, documents, other) and answers
// for each found node whether its category was chosen. Folders always pass.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/scan/IRecoveryFilter.h"

class CFileNode;

// Category codes; a mask bit n (0..6) selects code n + 2.
enum FileCategoryCode : int {
    kCategoryUnused = 2,
    kCategoryPhoto = 3,
    kCategoryMusic = 4,
    kCategoryVideo = 5,
    kCategoryMail = 6,
    kCategoryDocument = 7,
    kCategoryOther = 8,  // also every extension no category lists
    kCategoryNone = 9,   // a category whose iconIndex is unknown: no bit selects it
};

// The mask that stands for every kind and switches filtering off.
inline constexpr int kAllCategoriesMask = 127;

// The category code of an "iconIndex" attribute value.
int CategoryCodeOfIconIndex(int iconIndex);

class CRecoveryFilter : public IRecoveryFilter {
public:
    // Reads the categories of "FileFilter.xml" in the program folder.
    CRecoveryFilter();
    // Reads them from the given file instead.
    explicit CRecoveryFilter(std::filesystem::path filterFile);

    // Stored and reported only; Match does not look at it.
    int IsEnabled() const { return enabled_; }
    void SetEnabled(int enabled) { enabled_ = enabled; }

    int Match(CFileNode* node) override;
    // Keeps the mask and chooses the code of every set bit; 127 (and 0, which
    // chooses nothing) filter nothing. Returns the mask.
    int SetCategories(int mask);
    int GetCategories() const { return mask_; }
    // The mask bit of the node's first category code (64 for "other").
    int GetCategoryBit(CFileNode* node) const;
    void Reserved() {}

    // Adds the extensions of the first category of that code: 0 (also when no
    // category has it), -1 when the file cannot be loaded or parsed, -2 when
    // its root is not "xml".
    int LoadFileFilterXml(int code);

    // The category codes of a node's extension; {8} for a null node, one
    // without properties or name, no extension, or one with a control or
    // non-ASCII byte, and for extensions the file does not list.
    std::vector<int> ExtensionCodes(CFileNode* node) const;

private:
    void LoadAllCategories();

    std::filesystem::path file_;
    int enabled_ = 0;
    int mask_ = 0;
    std::multimap<std::string, int> extensions_;
    std::set<int> selected_;
};
