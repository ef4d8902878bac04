// The table of file-system descriptors: one per file system, in the order of
// analysis (the first volume analyser that recognises a boot sector wins, and
// the deep searches see every block in this order). The data of the records
// is fixed; the file-system libraries fill in their makers once at start-up
// (by explicit calls: a static initialiser in a static library may be dropped
// by the linker), while other threads may already read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "storage/volumes/FileSystemDescriptor.h"

class FileSystemTable {
public:
    // Every descriptor in analysis order, makers as filled in now.
    static std::vector<FileSystemDescriptor> All();
    // The descriptor answering for a type code, or for a property kind; no
    // value when none does.
    static std::optional<FileSystemDescriptor> Find(FileSystemTypeCode code);
    static std::optional<FileSystemDescriptor> FindByPropertyKind(int kind);

    // The display name of a type code; null for a code no descriptor answers.
    // Names are fixed data: no lock is taken.
    static const char* NameOf(FileSystemTypeCode code);
    // The tree and the deep search of a type code's file system; kOther and
    // kNone for a code no descriptor answers. Fixed data: no lock is taken.
    static TreeKind TreeKindOf(FileSystemTypeCode code);
    static SearchKind SearchKindOf(FileSystemTypeCode code);
    // The fixed facts of the descriptor answering for a code (makers empty);
    // null when none does. Never takes a lock.
    static const FileSystemDescriptor* Data(FileSystemTypeCode code);

    // One slot of the descriptor answering for a code or property kind, copied
    // out under the lock (empty when no descriptor answers).
    template <class T>
    static T MakerOf(FileSystemTypeCode code, T FileSystemMakers::*slot) {
        return Makers(code).*slot;
    }
    static FileSystemMakers Makers(FileSystemTypeCode code);
    static FileSystemMakers MakersByPropertyKind(int kind);

    // Changes the makers of the descriptor answering for `code` and answers the
    // makers it had; no value (and no change) for a code none answers. `change`
    // runs under the table's lock: it must not call the table.
    static std::optional<FileSystemMakers> Fill(FileSystemTypeCode code,
                                                const std::function<void(FileSystemMakers&)>& change);
};

// Sets one slot of a descriptor for the life of the object and puts back the
// previous maker of that slot afterwards, leaving the other makers as they are
// then (for tests that supply their own makers).
template <class T>
class ScopedFileSystemMaker {
public:
    ScopedFileSystemMaker(FileSystemTypeCode code, T FileSystemMakers::*slot, std::type_identity_t<T> value)
        : m_code(code), m_slot(slot) {
        const auto previous = FileSystemTable::Fill(code, [&](FileSystemMakers& s) { s.*slot = std::move(value); });
        if (previous) m_previous = (*previous).*slot;
    }
    ~ScopedFileSystemMaker() {
        if (m_previous) FileSystemTable::Fill(m_code, [this](FileSystemMakers& s) { s.*m_slot = std::move(*m_previous); });
    }
    ScopedFileSystemMaker(const ScopedFileSystemMaker&) = delete;
    ScopedFileSystemMaker& operator=(const ScopedFileSystemMaker&) = delete;

private:
    FileSystemTypeCode m_code;
    T FileSystemMakers::*m_slot;
    std::optional<T> m_previous;
};
