/*
 * Files records by extension into a tree of categories whose extension nodes are read from an XML
 * file. BuildChildrenFrom must run on the root first and appends the categories in the order of
 * kCategories, which AddRecordToCategories and RefreshCaptions depend on. A record goes to each
 * category that lists its extension, or to the last one if none does. The root counts such a
 * record once and keeps that tally per partition in rootFilesBySource_, so that RemoveSourceFiles
 * can subtract the right number.
 */
#include "browser/model/CFileTypeNode.h"

#include <tinyxml.h>

#include "browser/model/CFileSelCtrlConfig.h"
#include "browser/model/CFileSelIconManager.h"
#include "browser/model/RecordHelpers.h"
#include "browser/model/SharedTexts.h"
#include "browser/model/TypeIconList.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"

namespace FileSelCtrl {
namespace {

// Construction data of one category. acceptAll lets a node take a file that no extension matched;
// element is null where no extensions are to be loaded.
struct CategoryRow {
    int iconIndex;
    bool leaf;
    bool acceptAll;
    int insertPosition;
    const char* element;  // FileType.xml element of its extensions
};

// Index 0 is the root; 1..6 the categories in tree order.
constexpr CategoryRow kCategories[kCategoryCount] = {
    {0, false, true, kInsertLast, nullptr},    {1, false, false, kInsertFirst, "Graphics"},
    {2, false, false, kInsertFirst, "Audio"},  {3, false, false, kInsertFirst, "Document"},
    {4, false, false, kInsertFirst, "Video"},  {5, false, false, kInsertFirst, "Email"},
    {6, true, true, kInsertLast, nullptr},
};

}  // namespace

CFileTypeNode::CFileTypeNode(CBindingNode* parent, std::string caption, int iconIndex, bool leaf, bool acceptAll,
                             int category, int insertPosition)
    : CFileVirtualDisplayNode(parent, std::move(caption), iconIndex, kTypeTree, leaf, insertPosition),
      acceptAll_(acceptAll),
      category_(category) {}

void CFileTypeNode::BuildChildren() {
    BuildChildrenFrom(CFileSelCtrlConfig::GetInstance().GetResourcePath() / "FileType.xml");
}

void CFileTypeNode::BuildChildrenFrom(const std::filesystem::path& fileTypeXml) {
    if (GetParent() != nullptr) return;
    TiXmlDocument document;
    // If the file is missing or cannot be parsed, root stays null and the categories are still
    // created, without extensions. They then decline every file, and the catch-all category takes
    // it.
    const bool loaded = document.LoadFile(fileTypeXml.string().c_str());
    const TiXmlElement* root = loaded ? document.RootElement() : nullptr;
    for (int index = 1; index < kCategoryCount; ++index) {
        const CategoryRow& row = kCategories[index];
        auto* category = new CFileTypeNode(this, CategoryCaption(index), row.iconIndex, row.leaf, row.acceptAll,
                                           index, row.insertPosition);
        AppendChild(category);
        if (root != nullptr && row.element != nullptr) category->LoadExtensions(root->FirstChildElement(row.element));
    }
}

void CFileTypeNode::LoadExtensions(const TiXmlElement* element) {
    if (element == nullptr) return;
    // The tag names of the children do not matter; only their text is read, and empty ones are
    // skipped.
    for (const TiXmlElement* e = element->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const char* text = e->GetText();
        if (text != nullptr && *text != '\0') AddExtension(text);
    }
}

void CFileTypeNode::AddExtension(std::string text) {
    // Must be lower-case, because AddRecordToCategories looks up a lower-cased extension.
    text = LowerAscii(std::move(text));
    // The category's own icon is the fallback when no type information is found.
    int icon = GetIconIndex();
    if (const IconTypeEntry* entry = CFileSelIconManager::GetInstance().GetFileTypeInfo("1." + text))
        icon = TypeIconList::Instance().Append(entry);
    auto* node = new CFileTypeNode(this, text, icon, true, false, category_, kInsertLast);
    AppendChild(node);
    // A repeated extension keeps its first node; the later one never takes files.
    extensions_.emplace(text, node);
}

CFileTypeNode* CFileTypeNode::ExtensionNode(const std::string& extension) const {
    auto it = extensions_.find(extension);
    return it == extensions_.end() ? nullptr : it->second;
}

void CFileTypeNode::AddRecordToCategories(CFileNode* record, std::vector<CBindingNode*>& out) {
    if (record == nullptr || IsDirectoryRecord(record) || record->GetProperties() == nullptr) return;
    const char* rawName = record->GetProperties()->GetName();
    const std::string name = LowerAscii(rawName ? rawName : "");
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos;
    const std::string extension = hasExtension ? name.substr(dot + 1) : std::string();
    const std::vector<CFileVirtualNode*> categories = ChildrenNow();
    bool taken = false;
    for (std::size_t i = 0; i < categories.size(); ++i) {
        auto* category = static_cast<CFileTypeNode*>(categories[i]);
        // The catch-all was appended last, so by now taken reflects all the other categories.
        if (category->category_ == kCategoryOther && taken) continue;
        CBindingNode* node = nullptr;
        if (category->MatchCategory(hasExtension, extension, record, &node)) {
            taken = true;
            // The reference that AddFile took passes to the caller with the pointer.
            if (node) out.push_back(node);
        }
    }
    if (!taken) return;
    AddCount(1);
    // If an extension is listed under two categories, out gains two nodes and each category's
    // count rises by one, but this tally and the root's count rise by one in total. The key is the
    // same ancestor that AddFileToMap groups by, so one partition key serves both.
    ++rootFilesBySource_[GetFileSystemAncestor(record)];
}

int CFileTypeNode::RemoveSourceFiles(CFileNode* key) {
    if (GetParent() != nullptr) return CFileVirtualDisplayNode::RemoveSourceFiles(key);
    for (CFileVirtualNode* child : ChildrenNow()) {
        // The number is not used: each child corrects its own counts, and the root goes by its
        // tally instead.
        int removed = 0;
        child->RemoveFilesOf(key, removed);
    }
    // A file listed under two categories was removed twice but counted once.
    auto it = rootFilesBySource_.find(key);
    if (it != rootFilesBySource_.end()) {
        AddCount(-it->second);
        rootFilesBySource_.erase(it);
    }
    return Count();
}

void CFileTypeNode::Clear() {
    CFileVirtualDisplayNode::Clear();
    // A tally left behind would be subtracted from the new count at the next RemoveSourceFiles.
    rootFilesBySource_.clear();
}

bool CFileTypeNode::MatchCategory(bool hasExtension, const std::string& extension, CFileNode* record,
                                  CBindingNode** out) {
    // A node with no listed extensions asks its children. A category that loaded none has no
    // children either, so it declines.
    if (extensions_.empty() && !IsLeaf()) {
        for (CFileVirtualNode* child : ChildrenNow()) {
            if (static_cast<CFileTypeNode*>(child)->MatchCategory(hasExtension, extension, record, out)) {
                AddCount(1);
                return true;
            }
        }
        return false;
    }
    if (hasExtension && !IsLeaf()) {
        if (CFileTypeNode* node = ExtensionNode(extension)) {
            // Counts for the category; AddFile raises the extension node's own count.
            AddCount(1);
            node->AddFile(record, out);
            return true;
        }
    }
    // The catch-all leaf accepts here, while a category that does not list the extension has
    // acceptAll_ false and declines.
    if (acceptAll_) {
        AddFile(record, out);
        return true;
    }
    return false;
}

void CFileTypeNode::RefreshCaptions() {
    if (GetParent() != nullptr) return;
    SetCaption(CategoryCaption(0));
    int index = 1;
    // Matches captions to children by position, so the children must still be in the order
    // BuildChildrenFrom appended them. Extension nodes keep their text.
    for (CFileVirtualNode* child : ChildrenNow()) child->SetCaption(CategoryCaption(index++));
}

}  // namespace FileSelCtrl
