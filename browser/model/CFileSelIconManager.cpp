/*
 * Answers type and icon lookups from a cache keyed by lower-case extension or folder path, and
 * calls query_ on a miss. entries_ maps keys to bare pointers, while owned_ keeps the entries
 * alive together with the name that was asked, which Relocalise needs to ask again. Icon name
 * lists are stored in iconNames_ and referred to by position. mutex_ stays held during a query, so
 * the query function must not call back into the manager's locking methods. A failed query returns
 * null and is not cached, so the next call asks again.
 */
#include "browser/model/CFileSelIconManager.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

#include "browser/model/RecordHelpers.h"

namespace FileSelCtrl {
namespace {

// QMimeDatabase may be used from any thread.
std::optional<CFileSelIconManager::ShellInfo> AskMimeDatabase(const std::string& name, bool isFolder) {
    QMimeDatabase db;
    QMimeType type;
    if (isFolder) {
        if (!QFileInfo(QString::fromStdString(name)).isDir()) return std::nullopt;
        type = db.mimeTypeForName(QStringLiteral("inode/directory"));
    } else {
        // MatchExtension goes by the name alone, so the file need not exist; Lookup passes made-up
        // names such as "1.jpg".
        type = db.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
    }
    if (!type.isValid()) return std::nullopt;
    CFileSelIconManager::ShellInfo info;
    info.typeName = type.comment().toStdString();
    info.iconNames = {type.iconName().toStdString(), type.genericIconName().toStdString(),
                      isFolder ? "folder" : "text-x-generic"};
    return info;
}

}  // namespace

CFileSelIconManager& CFileSelIconManager::GetInstance() {
    static CFileSelIconManager manager;
    return manager;
}

CFileSelIconManager::CFileSelIconManager() : query_(AskMimeDatabase) {}

CFileSelIconManager::~CFileSelIconManager() { Clear(); }

std::string CFileSelIconManager::ExtensionKey(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // "a.tar.gz" gives "gz" and ".profile" gives "profile"; "name." gives an empty key, just as a
    // name without a dot does.
    const std::size_t dot = base.rfind('.');
    return dot == std::string::npos ? std::string() : LowerAscii(base.substr(dot + 1));
}

std::string CFileSelIconManager::FolderKey(const std::string& folderPath) {
    std::string key = folderPath;
    // The closing '/' also keeps folder keys apart from extension keys, which cannot contain one:
    // "/Home/Me" becomes "/home/me/".
    if (key.empty() || key.back() != '/') key.push_back('/');
    return LowerAscii(std::move(key));
}

const IconTypeEntry* CFileSelIconManager::GetFileTypeInfo(const std::string& fileName) {
    const std::string key = ExtensionKey(fileName);
    return Lookup(key, false);
}

const IconTypeEntry* CFileSelIconManager::GetFolderTypeInfo(const std::string& folderPath) {
    std::lock_guard lock(mutex_);
    const std::string key = FolderKey(folderPath);
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    // The key is lower-case; the folder is asked for as it is spelled.
    const auto info = query_(folderPath, true);
    if (!info) return nullptr;
    auto entry = std::make_unique<IconTypeEntry>(IconTypeEntry{IconIndexFor(info->iconNames), info->typeName});
    IconTypeEntry* raw = entry.get();
    owned_.push_back(Owned{std::move(entry), folderPath, true});
    entries_[key] = raw;
    return raw;
}

const IconTypeEntry* CFileSelIconManager::Lookup(const std::string& key, bool isFolder) {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    const std::string asked = key.empty() ? std::string("1") : "1." + key;
    const auto info = query_(asked, isFolder);
    if (!info) return nullptr;
    auto entry = std::make_unique<IconTypeEntry>(IconTypeEntry{IconIndexFor(info->iconNames), info->typeName});
    IconTypeEntry* raw = entry.get();
    owned_.push_back(Owned{std::move(entry), asked, isFolder});
    entries_[key] = raw;
    return raw;
}

int CFileSelIconManager::IconIndexFor(const std::vector<std::string>& names) {
    // The size before the push is the new list's position: with three lists stored, a new one gets
    // index 3 and lands there, while a known list keeps its old index.
    auto [it, added] = iconIndexOf_.emplace(names, static_cast<int>(iconNames_.size()));
    if (added) iconNames_.push_back(names);
    return it->second;
}

std::vector<std::string> CFileSelIconManager::IconNames(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(iconNames_.size())) return {};
    return iconNames_[static_cast<std::size_t>(index)];
}

// Icon indices stay valid too, because iconNames_ is kept. A later lookup of the same key makes a
// new entry beside the old one.
void CFileSelIconManager::Clear() {
    std::lock_guard lock(mutex_);
    // Entries stay allocated: nodes keep pointers to them for the whole run.
    entries_.clear();
}

void CFileSelIconManager::Relocalise() {
    std::lock_guard lock(mutex_);
    // Changes typeName in place, so pointers already handed out show the new text. If the query
    // fails, the old text stays.
    for (Owned& owned : owned_)
        if (const auto info = query_(owned.asked, owned.folder)) owned.entry->typeName = info->typeName;
}

void CFileSelIconManager::SetQueryForTests(Query query) {
    std::lock_guard lock(mutex_);
    // Keys already cached keep their earlier answers until Clear.
    query_ = query ? std::move(query) : Query(AskMimeDatabase);
}

}  // namespace FileSelCtrl
