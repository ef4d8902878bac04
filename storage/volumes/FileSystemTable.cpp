/*
 * Keeps the fixed facts of the file systems apart from the makers, which change at run time: two
 * arrays of one length, joined by index. A lookup finds the index by walking the fixed array
 * without a lock, then copies the makers at that index out under the mutex. Callers so hold
 * snapshots, and a later Fill does not reach a descriptor already handed out. Fill is the one path
 * that writes makers.
 */
#include "storage/volumes/FileSystemTable.h"

#include <array>
#include <mutex>

namespace {

// The descriptors hold spans over these arrays, not copies; static storage keeps the spans and the
// names valid in copied descriptors.
constexpr FileSystemTypeName kNtfsTypes[] = {{FsType::kNtfs, "NTFS"}};
// Three codes in one row share one set of makers: filling FAT16 also changes what FAT12 and FAT32
// get.
constexpr FileSystemTypeName kFatTypes[] = {
    {FsType::kFat12, "FAT12"}, {FsType::kFat16, "FAT16"}, {FsType::kFat32, "FAT32"}};
constexpr FileSystemTypeName kRawTypes[] = {{FsType::kRaw, "RAW"}};
constexpr FileSystemTypeName kExFatTypes[] = {{FsType::kExFat, "EXFAT"}};
constexpr FileSystemTypeName kExtTypes[] = {{FsType::kExt2, "EXT2"}, {FsType::kExt3, "EXT3"}};
constexpr FileSystemTypeName kUnknownTypes[] = {{FsType::kUnknown, "UNKNOWN"}};

// Sizes both arrays. A row too many does not compile, but a count raised without a row leaves a
// descriptor that answers for no code.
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

// The row number doubles as the index into the makers. For example, kFat32 gives 1 and kExt3 gives
// 4, while kUnallocated is in no row and gives no value.
std::optional<std::size_t> IndexOf(FileSystemTypeCode code) {
    for (std::size_t i = 0; i < kDescriptorCount; ++i)
        if (Descriptors()[i].Answers(code)) return i;
    return std::nullopt;
}

std::optional<std::size_t> IndexOfKind(int kind) {
    // Two rows carry this kind, so a search would wrongly settle on the first of them, "ext".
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
    // The result is copied before guard is destroyed, so the copy is still made under the lock.
    return s.makers[*i];
}

}  // namespace

std::vector<FileSystemDescriptor> FileSystemTable::All() {
    std::vector<FileSystemDescriptor> all(Descriptors().begin(), Descriptors().end());
    MakerTable& s = TheMakers();
    // One lock spans the whole loop, so all the makers come from the same moment and no Fill falls
    // between two rows.
    std::lock_guard guard(s.lock);
    for (std::size_t i = 0; i < all.size(); ++i) all[i].makers = s.makers[i];
    return all;
}

std::optional<FileSystemDescriptor> FileSystemTable::Find(FileSystemTypeCode code) {
    const auto i = IndexOf(code);
    if (!i) return std::nullopt;
    return WithMakers(*i);
}

std::optional<FileSystemDescriptor> FileSystemTable::FindByPropertyKind(int kind) {
    const auto i = IndexOfKind(kind);
    if (!i) return std::nullopt;
    return WithMakers(*i);
}

TreeKind FileSystemTable::TreeKindOf(FileSystemTypeCode code) {
    const std::optional<std::size_t> i = IndexOf(code);
    return i ? Descriptors()[*i].treeKind : TreeKind::kOther;
}

SearchKind FileSystemTable::SearchKindOf(FileSystemTypeCode code) {
    const std::optional<std::size_t> i = IndexOf(code);
    return i ? Descriptors()[*i].searchKind : SearchKind::kNone;
}

const char* FileSystemTable::NameOf(FileSystemTypeCode code) {
    const auto i = IndexOf(code);
    return i ? Descriptors()[*i].NameOf(code) : nullptr;
}

const FileSystemDescriptor* FileSystemTable::Data(FileSystemTypeCode code) {
    const auto i = IndexOf(code);
    return i ? &Descriptors()[*i] : nullptr;
}

FileSystemMakers FileSystemTable::Makers(FileSystemTypeCode code) { return MakersAt(IndexOf(code)); }

FileSystemMakers FileSystemTable::MakersByPropertyKind(int kind) { return MakersAt(IndexOfKind(kind)); }

std::optional<FileSystemMakers> FileSystemTable::Fill(FileSystemTypeCode code,
                                                     const std::function<void(FileSystemMakers&)>& change) {
    const auto i = IndexOf(code);
    if (!i) return std::nullopt;
    MakerTable& s = TheMakers();
    std::lock_guard guard(s.lock);
    // Copied before the change, so that a caller can put a slot back later. The mutex is not
    // recursive, which is why change must not come back to the table.
    FileSystemMakers previous = s.makers[*i];
    change(s.makers[*i]);
    return previous;
}
