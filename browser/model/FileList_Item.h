// One row of the file list: a found file (with its record) or a folder node,
// with the name, date, type entry and size the views show and sort by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "browser/model/XUnknown.h"
#include "platform/os/FileTime.h"

class CFileNode;

namespace FileSelCtrl {

class CBindingNode;
struct IconTypeEntry;

class FileList_Item : public XUnknown {
public:
    // A file row; the type entry is looked up by the caller (the icon manager).
    FileList_Item(CFileNode* record, const IconTypeEntry* typeEntry);
    // A folder row: the node's caption and icon entry, no date, size 0.
    explicit FileList_Item(CBindingNode* folder);

    bool IsFileRow() const { return record != nullptr; }

    // Names of 260 characters or more are shown as their first 256 and "~1".
    static std::string ShownName(const char* name);
    // Last-write FILETIME to local time; zero or an unconvertible value gives none.
    static std::optional<platform::CivilTime> LocalModified(std::uint64_t lastWrite);

    std::string name;
    std::optional<platform::CivilTime> modified;
    const IconTypeEntry* typeEntry = nullptr;
    std::int64_t size = 0;
    // Images owned by the thumbnail worker's side (a slot and the thumbnail).
    void* imageSlot = nullptr;
    void* thumbnail = nullptr;
    CBindingNode* folder = nullptr;  // no reference held
    CFileNode* record = nullptr;     // no reference held
    int level = 2;
    int lastDrawnIndex = -1;

private:
    ~FileList_Item() override = default;
};

}  // namespace FileSelCtrl
