#include "browser/model/FileList_Item.h"

#include "browser/model/CBindingNode.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/writer/DiskNames.h"

namespace FileSelCtrl {

namespace {
constexpr std::size_t kLongNameLimit = 260;
constexpr std::size_t kLongNameKept = 256;
}  // namespace

FileList_Item::FileList_Item(CFileNode* rec, const IconTypeEntry* entry) : typeEntry(entry), record(rec) {
    IFileProperties* props = rec ? rec->GetProperties() : nullptr;
    if (!props) return;
    name = ShownName(props->GetName());
    modified = LocalModified(props->GetTime2());
    size = props->GetFileSize();
}

FileList_Item::FileList_Item(CBindingNode* node) : folder(node) {
    if (!node) return;
    name = node->GetCaption();
    typeEntry = node->GetIconEntry();
}

std::string FileList_Item::ShownName(const char* n) {
    // The name the file is written under ("." and ".." of a damaged volume,
    // or a '/', never show raw); names are UTF-8: count characters, and cut
    // only at a character's start.
    std::string shown = writer::SafeComponent(n ? n : "", '_', std::string::npos);
    std::size_t characters = 0;
    std::size_t cut = shown.size();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if ((static_cast<unsigned char>(shown[i]) & 0xC0) == 0x80) continue;
        if (characters == kLongNameKept) cut = i;
        ++characters;
    }
    if (characters < kLongNameLimit) return shown;
    shown.resize(cut);
    return shown + "~1";
}

std::optional<platform::CivilTime> FileList_Item::LocalModified(std::uint64_t lastWrite) {
    if (lastWrite == 0) return std::nullopt;
    return platform::FileTimeToLocal(lastWrite);
}

}  // namespace FileSelCtrl
