// The file-type tree: "All File Types", six categories and, below the
// categories, one node per file extension read from FileType.xml.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "browser/model/CFileVirtualNode.h"

class TiXmlElement;

namespace FileSelCtrl {

enum FileCategory : int {
    kCategoryRoot = 0,
    kCategoryGraphics = 1,
    kCategoryAudio = 2,
    kCategoryDocument = 3,
    kCategoryVideo = 4,
    kCategoryEmail = 5,
    kCategoryOther = 6,
};

class CFileTypeNode : public CFileVirtualDisplayNode {
public:
    CFileTypeNode(CBindingNode* parent, std::string caption, int iconIndex, bool leaf, bool acceptAll, int category,
                  int insertPosition);

    // The root reads the categories and extensions from FileType.xml in the
    // browser's resource folder.
    void BuildChildren() override;
    void BuildChildrenFrom(const std::filesystem::path& fileTypeXml);

    // Files a new record in every category that takes it; each filing node is
    // appended to `out` with a reference for the caller. The root's count
    // rises once per file.
    void AddRecordToCategories(CFileNode* record, std::vector<CBindingNode*>& out);
    void RefreshCaptions();
    // The root drops the partition's files from every category and counts
    // each dropped file once, as it counted it once when it came.
    int RemoveSourceFiles(CFileNode* key) override;
    void Clear() override;
    int Category() const { return category_; }
    // The extension's node below this category; null when not listed.
    CFileTypeNode* ExtensionNode(const std::string& extension) const;

private:
    bool MatchCategory(bool hasExtension, const std::string& extension, CFileNode* record, CBindingNode** out);
    void LoadExtensions(const TiXmlElement* element);
    void AddExtension(std::string text);

    std::map<std::string, CFileTypeNode*> extensions_;  // lower-case extension -> child
    std::map<CFileNode*, int> rootFilesBySource_;  // the root's count per partition
    bool acceptAll_;
    int category_;
};

}  // namespace FileSelCtrl
