/*
 * Decides which nodes of the found-file tree to show when folder filters are set. Accept takes a
 * folder if it is a filter folder or lies on the way to one, and a file only if its direct parent
 * is a filter folder. CheckFolder resolves ancestors from the top down through AddFolderEntry, and
 * accepted folders are kept in folderCache_. Accept, AddFilter, Clear and IsEmpty take mutex_; the
 * private methods rely on Accept holding it and must not lock it again.
 */
#include "browser/model/CFileSelFilterManager.h"

#include "browser/model/RecordHelpers.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"

namespace FileSelCtrl {
namespace {

bool IsFolder(const CFileNode* node) {
    const IFileProperties* p = node->GetProperties();
    return p != nullptr && (p->GetAttributes() & kAttrFolder) != 0;
}

}  // namespace

CFileSelFilter::CFileSelFilter(std::string text) : path(LowerAscii(std::move(text))) {}

// Not symmetric: filter "/users/me/" == "/users/" holds, but the reverse does not. The trailing
// '/' keeps "/user/" from matching.
bool CFileSelFilter::operator==(const CFileSelFilter& other) const { return path.rfind(other.path, 0) == 0; }

std::string CFileSelFilterManager::FolderBelowVolume(const std::string& path) {
    std::string rest = path;
    for (char& c : rest)
        if (c == '\\') c = '/';
    if (rest.size() >= 2 && rest[1] == ':') rest.erase(0, 2);
    // From here on rest is not empty, so back() is valid. "C:" ends as "/" and "C:\Users\Me" as
    // "/Users/Me/"; the lower-casing is done by CFileSelFilter's constructor.
    if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
    if (rest.back() != '/') rest.push_back('/');
    return rest;
}

void CFileSelFilterManager::AddFilter(const std::string& path) {
    std::lock_guard lock(mutex_);
    filters_.emplace_back(FolderBelowVolume(path));
}

void CFileSelFilterManager::Clear() {
    std::lock_guard lock(mutex_);
    filters_.clear();
    folderCache_.clear();
}

bool CFileSelFilterManager::IsEmpty() const {
    std::lock_guard lock(mutex_);
    return filters_.empty();
}

bool CFileSelFilterManager::Accept(CFileNode* node) {
    if (node == nullptr) return false;
    std::lock_guard lock(mutex_);
    if (filters_.empty()) return true;
    if (IsFolder(node)) return CheckFolder(node);
    CFileNode* parent = node->GetParent();
    // CheckFolder must run first, because it fills the cache entry that GetFolderFlag reads.
    return parent != nullptr && CheckFolder(parent) && GetFolderFlag(parent);
}

bool CFileSelFilterManager::CheckFolder(CFileNode* folder) {
    // Walk up to the first cached folder (or the partition root) and build
    // the entries downward from there, so deep trees do not recurse.
    std::vector<CFileNode*> chain;
    CFileNode* node = folder;
    while (node != nullptr && folderCache_.count(node) == 0) {
        chain.push_back(node);
        node = node->GetParent();
    }
    if (node == nullptr) {
        // The chain holds at least one node here, since folder is not null and nothing on the way
        // up was cached.
        CFileNode* top = chain.back();
        if (!top->IsFileSystemNode()) return false;
        folderCache_[top] = CFileSelFilterItem{"/", false};
        chain.pop_back();
    }
    // Parents come before children, because AddFolderEntry builds on the parent's cached path. A
    // rejected folder ends the walk and is not cached.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!AddFolderEntry((*it)->GetParent(), *it)) return false;
    return true;
}

bool CFileSelFilterManager::AddFolderEntry(CFileNode* parent, CFileNode* folder) {
    std::string path = parent ? folderCache_[parent].path : std::string();
    const IFileProperties* p = folder->GetProperties();
    const char* name = p ? p->GetName() : nullptr;
    path += name ? name : "";
    path += '/';
    path = LowerAscii(std::move(path));
    const CFileSelFilter probe(path);
    for (const CFileSelFilter& filter : filters_) {
        if (filter == probe) {
            folderCache_[folder] = CFileSelFilterItem{path, filter.path == path};
            return true;
        }
    }
    return false;
}

bool CFileSelFilterManager::GetFolderFlag(CFileNode* folder) const {
    auto it = folderCache_.find(folder);
    return it != folderCache_.end() && it->second.isFilterFolder;
}

}  // namespace FileSelCtrl
