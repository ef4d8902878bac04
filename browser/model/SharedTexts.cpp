/*
 * Builds captions on demand, mostly by asking the language file first and falling back to a
 * built-in, skin-set or stored text. The settable texts live in one static struct behind a mutex;
 * readers get copies, so no reference into it escapes the lock. The lost-partition text comes from
 * that struct alone. Folder captions depend on where a record sits in the tree as well as on its
 * name, so that ordinary folders keep their own names.
 */
#include "browser/model/SharedTexts.h"

#include <QLocale>
#include <QMimeDatabase>
#include <QMimeType>
#include <array>
#include <cstdio>
#include <mutex>

#include "app/ResourceManager.h"
#include "app/scan/ScanLabel.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "storage/volumes/FileSystemTable.h"

namespace FileSelCtrl {
namespace {

struct Texts {
    std::mutex mutex;
    std::string lostPartition = "Lost Partition";
    std::array<std::string, kCategoryCount> categories = {"All File Types", "Graphics", "Audio", "Document",
                                                          "Video",          "Email and Chat", "Other"};
};

// The language file's keys of the category captions, in index order.
constexpr const char* kCategoryKeys[kCategoryCount] = {"TypeTreeAll",   "TypeTreeGraphics", "TypeTreeAudio",
                                                       "TypeTreeDocument", "TypeTreeVideo", "TypeTreeEmail",
                                                       "TypeTreeOther"};

// The language file's text of `key`, or `fallback` where the file has none.
std::string LanguageTextOr(const char* key, std::string fallback) {
    // An entry that is present but empty counts as missing.
    std::string text = LoadLangString(key);
    return text.empty() ? fallback : text;
}

constexpr const char* kCarvedRootName = "More Lost Files";
constexpr const char* kLostFoldersName = "Lost Folders";

// The name alone is not enough: a found folder that happens to be called the same is not a raw
// file-system record and must keep its name.
bool IsCarvedRoot(const CFileNode* record, const std::string& name) {
    return record->IsFileSystemNode() && record->GetFileSystemType() == FsType::kRaw && name == kCarvedRootName;
}

bool MadeUp(const CFileNode* record) {
    const IFileProperties* p = record->GetProperties();
    return p != nullptr && (p->GetState() & kStateMadeUp) != 0;
}

// A carved-file type folder holds files of one type, all named with its
// extension: the desktop's description of that type in the language in use,
// where it knows the type. The stored names are English.
std::string CarvedTypeName(const CFileNode* folder, const std::string& stored) {
    // Index 0 keeps the stored names and skips the lookup.
    if (ResourceManager::GetInstance()->LanguageIndex() == 0) return stored;
    // The first file stands for the whole folder; an empty folder keeps its stored name.
    const CFileNode* file = folder->GetFirstChild();
    const IFileProperties* p = file != nullptr ? file->GetProperties() : nullptr;
    if (p == nullptr || p->GetName() == nullptr) return stored;
    // Matching by extension looks at the name only. The name belongs to a found record, not to a
    // file that could be opened here for its content.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromUtf8(p->GetName()), QMimeDatabase::MatchExtension);
    // For an unknown extension Qt returns its default type, whose general description would say
    // less than the stored name.
    if (!type.isValid() || type.isDefault() || type.comment().isEmpty()) return stored;
    return type.comment().toStdString();
}

Texts& Shared() {
    static Texts texts;
    return texts;
}

}  // namespace

std::string LostPartitionText() {
    std::lock_guard lock(Shared().mutex);
    return Shared().lostPartition;
}

void SetLostPartitionText(std::string text) {
    std::lock_guard lock(Shared().mutex);
    Shared().lostPartition = std::move(text);
}

bool IsScannedVolume(const CFileNode* record) {
    const IFileProperties* p = record != nullptr ? record->GetProperties() : nullptr;
    return p != nullptr && (p->GetState() & kStateScannedVolume) != 0;
}

// With the English texts, " (*:FAT32)" becomes "Local Disk (*:FAT32)", while "Data (*:FAT32)" is
// returned unchanged.
std::string ScannedVolumeCaption(const std::string& scanCaption, FileSystemTypeCode type) {
    const std::string localDisk = LanguageTextOr("LocalDisk", "Local Disk");
    // Results read back from a file may have no scan caption.
    if (scanCaption.empty()) return localDisk + " (*:" + FileSystemName(type) + ")";
    // " (*:FAT32)": a partition without a label is a local disk.
    if (scanCaption.starts_with(" (")) return localDisk + scanCaption;
    return scanCaption;
}

std::string CategoryCaption(int index) {
    if (index < 0 || index >= kCategoryCount) return {};
    std::string skin;
    {
        // The inner block releases the mutex before the language file is asked, so that lookup
        // never runs under it.
        std::lock_guard lock(Shared().mutex);
        skin = Shared().categories[static_cast<std::size_t>(index)];
    }
    return LanguageTextOr(kCategoryKeys[index], std::move(skin));
}

void SetCategoryCaption(int index, std::string text) {
    // An index outside 0 to 6 is ignored, which keeps the unchecked array access below in range.
    if (index < 0 || index >= kCategoryCount) return;
    std::lock_guard lock(Shared().mutex);
    Shared().categories[static_cast<std::size_t>(index)] = std::move(text);
}

std::string DateRootCaption() { return LanguageTextOr("DateTreeRoot", "Modified Date"); }
std::string DateOtherCaption() { return LanguageTextOr("DateTreeOther", "Other"); }

std::string MonthCaption(int index) {
    if (index < 0 || index >= 12) return {};
    // Two digits and the terminator fit because the index is at most 11. Qt counts months from 1,
    // so index 0 gives "01 January" in English.
    char number[4];
    std::snprintf(number, sizeof number, "%02d", index + 1);
    return std::string(number) + " " + QLocale().standaloneMonthName(index + 1, QLocale::LongFormat).toStdString();
}

std::string FileSystemName(FileSystemTypeCode type) {
    const char* name = FileSystemTable::NameOf(type);
    // The two excluded codes get the language's word even if the table has a name for them.
    if (name != nullptr && type != FsType::kUnallocated && type != FsType::kUnknown) return name;
    return LanguageTextOr("UnknownFileSystem", "UNKNOWN");
}

std::string ShownFolderName(const CFileNode* record, const std::string& stored) {
    if (record == nullptr) return stored;
    const CFileNode* parent = record->GetParent();
    // Must come before the next test: a carved root is itself a file-system record and would
    // otherwise leave there without its translation.
    if (IsCarvedRoot(record, stored)) return LanguageTextOr("MoreLostFiles", stored);
    if (record->IsFileSystemNode()) return parent == nullptr ? ShownScanLabel(stored) : stored;
    // From here on only direct children of a file-system record can be renamed; anything deeper
    // keeps its stored name.
    if (parent == nullptr || !parent->IsFileSystemNode()) return stored;
    // The made-up flag tells the rebuilt folder from a real one with the same name on the volume.
    if (stored == kLostFoldersName && MadeUp(record)) return LanguageTextOr("LostFolders", stored);
    const IFileProperties* parentProperties = parent->GetProperties();
    // The name is tested for null because the call below turns it into a std::string, which must
    // not be built from a null pointer.
    if (parentProperties != nullptr && parentProperties->GetName() != nullptr &&
        IsCarvedRoot(parent, parentProperties->GetName()))
        return CarvedTypeName(record, stored);
    return stored;
}

}  // namespace FileSelCtrl
