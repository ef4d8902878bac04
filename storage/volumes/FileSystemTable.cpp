#include "storage/volumes/FileSystemTable.h"

#include <array>
#include <mutex>

namespace {

constexpr FileSystemTypeName kNtfsTypes[] = {{kFsNtfs, "NTFS"}};
constexpr FileSystemTypeName kFatTypes[] = {{kFsFat12, "FAT12"}, {kFsFat16, "FAT16"}, {kFsFat32, "FAT32"}};
constexpr FileSystemTypeName kRawTypes[] = {{kFsRaw, "RAW"}};
constexpr FileSystemTypeName kExFatTypes[] = {{kFsExFat, "EXFAT"}};
constexpr FileSystemTypeName kExtTypes[] = {{kFsExt2, "EXT2"}, {kFsExt3, "EXT3"}};
constexpr FileSystemTypeName kUnknownTypes[] = {{kFsUnknown, "UNKNOWN"}};

constexpr std::size_t kDescriptorCount = 6;

// In analysis order: NTFS before FAT (both may claim one boot sector), the
// signature search third, then exFAT; the rest have no makers. Made on first
// use, so a static initialiser elsewhere may already ask, and never destroyed,
// so an exit handler still may.
const std::array<FileSystemDescriptor, kDescriptorCount>& Descriptors() {
    static const auto* descriptors = new std::array<FileSystemDescriptor, kDescriptorCount>{{
        {"ntfs", kNtfsTypes, kPropertyKindNtfs, TreeKind::kNtfs, SearchKind::kNtfs, {}},
        {"fat", kFatTypes, kPropertyKindFat, TreeKind::kFat, SearchKind::kFat, {}},
        {"raw", kRawTypes, kPropertyKindRaw, TreeKind::kCarved, SearchKind::kSignature, {}},
        {"exfat", kExFatTypes, kPropertyKindExFat, TreeKind::kExFat, SearchKind::kExFat, {}},
        {"ext", kExtTypes, kPropertyKindNone, TreeKind::kExt, SearchKind::kNone, {}},
        {"unknown", kUnknownTypes, kPropertyKindNone, TreeKind::kOther, SearchKind::kNone, {}},
    }};
    return *descriptors;
}

// Filling happens at start-up while the enumeration thread may already read,
// so the makers are read and written under one lock (and copied out, so that
// no maker runs with it held).
struct MakerTable {
    std::mutex lock;
    std::array<FileSystemMakers, kDescriptorCount> makers;
};

MakerTable& TheMakers() {
    static MakerTable* table = new MakerTable;  // never destroyed: usable at exit
    return *table;
}

std::optional<std::size_t> IndexOf(std::int32_t code) {
    for (std::size_t i = 0; i < kDescriptorCount; ++i)
        if (Descriptors()[i].Answers(code)) return i;
    return std::nullopt;
}

std::optional<std::size_t> IndexOfKind(int kind) {
    if (kind == kPropertyKindNone) return std::nullopt;
    for (std::size_t i = 0; i < kDescriptorCount; ++i)
        if (Descriptors()[i].propertyKind == kind) return i;
    return std::nullopt;
}

FileSystemDescriptor WithMakers(std::size_t i) {
    FileSystemDescriptor d = Descriptors()[i];
    MakerTable& s = TheMakers();
    std::lock_guard guard(s.lock);
    d.makers = s.makers[i];
    return d;
}

FileSystemMakers MakersAt(std::optional<std::size_t> i) {
    if (!i) return {};
    MakerTable& s = TheMakers();
    std::lock_guard guard(s.lock);
    return s.makers[*i];
}

}  // namespace

std::vector<FileSystemDescriptor> FileSystemTable::All() {
    std::vector<FileSystemDescriptor> all(Descriptors().begin(), Descriptors().end());
    MakerTable& s = TheMakers();
    std::lock_guard guard(s.lock);
    for (std::size_t i = 0; i < all.size(); ++i) all[i].makers = s.makers[i];
    return all;
}

std::optional<FileSystemDescriptor> FileSystemTable::Find(std::int32_t code) {
    const auto i = IndexOf(code);
    if (!i) return std::nullopt;
    return WithMakers(*i);
}

std::optional<FileSystemDescriptor> FileSystemTable::FindByPropertyKind(int kind) {
    const auto i = IndexOfKind(kind);
    if (!i) return std::nullopt;
    return WithMakers(*i);
}

TreeKind FileSystemTable::TreeKindOf(std::int32_t code) {
    const std::optional<std::size_t> i = IndexOf(code);
    return i ? Descriptors()[*i].treeKind : TreeKind::kOther;
}

SearchKind FileSystemTable::SearchKindOf(std::int32_t code) {
    const std::optional<std::size_t> i = IndexOf(code);
    return i ? Descriptors()[*i].searchKind : SearchKind::kNone;
}

const char* FileSystemTable::NameOf(std::int32_t code) {
    const auto i = IndexOf(code);
    return i ? Descriptors()[*i].NameOf(code) : nullptr;
}

const FileSystemDescriptor* FileSystemTable::Data(std::int32_t code) {
    const auto i = IndexOf(code);
    return i ? &Descriptors()[*i] : nullptr;
}

FileSystemMakers FileSystemTable::Makers(std::int32_t code) { return MakersAt(IndexOf(code)); }

FileSystemMakers FileSystemTable::MakersByPropertyKind(int kind) { return MakersAt(IndexOfKind(kind)); }

std::optional<FileSystemMakers> FileSystemTable::Fill(std::int32_t code,
                                                     const std::function<void(FileSystemMakers&)>& change) {
    const auto i = IndexOf(code);
    if (!i) return std::nullopt;
    MakerTable& s = TheMakers();
    std::lock_guard guard(s.lock);
    FileSystemMakers previous = s.makers[*i];
    change(s.makers[*i]);
    return previous;
}
