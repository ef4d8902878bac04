// Names of one file are written once: a name whose bytes come from the very
// clusters, in the same order and length, as a name written before (with the
// same times and read-only bit applied) becomes a hard link to that file
// where the target takes one, else a copy, counted. Only plain files are
// told apart this way: data inside a record, compressed and encrypted files
// are each written as their own.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/writer/CRecoveredFileWriter.h"

class CFileNode;
class IStorageDevice;

namespace writer {

class IFileClusterLocator;

// Where a plain file's bytes come from, and what is applied to the file
// written from them.
struct PlainDataKey {
    const IStorageDevice* device = nullptr;
    std::int64_t clusterBase = 0;
    std::int32_t sectorsPerCluster = 0;
    std::int64_t size = 0;
    std::int64_t validBytes = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;  // start, length
    bool readOnly = false;
    std::int64_t lastWrite = -1;   // -1: not applied
    std::int64_t lastAccess = -1;  // -1: not applied
    // A name whose place is guessed is checked on its own: never joined with
    // a name whose records state where it lies.
    bool guessed = false;
    friend auto operator<=>(const PlainDataKey&, const PlainDataKey&) = default;
};

// The key of a file node read through `device`; nothing for folders, empty
// files, files not stored as plain runs, or files the locator cannot place.
std::optional<PlainDataKey> PlainDataKeyOf(CFileNode* node, const IStorageDevice* device,
                                           IFileClusterLocator& locator);

// What a recovery will take of its target: files to make and bytes to write,
// each file's size rounded up to the target's unit.
struct OutputNeed {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::int64_t linkedNames = 0;  // names written as links: no bytes
};

// The need of writing `files` (every one read through `device`), with names
// of one file counted once when the target takes hard links.
class OutputCount {
public:
    OutputCount(bool hardLinks, std::uint64_t blockBytes) : hardLinks_(hardLinks), blockBytes_(blockBytes) {}
    // `bytes`: what of the file is written at most (-1: its size); a file
    // cut short is linked to no other name.
    void Add(CFileNode* file, const IStorageDevice* device, IFileClusterLocator& locator, std::int64_t bytes = -1);
    const OutputNeed& Need() const { return need_; }

private:
    bool hardLinks_;
    std::uint64_t blockBytes_;
    OutputNeed need_;
    std::set<PlainDataKey> seen_;
};

// The files written so far, by their key, for the names after them.
class NamesWrittenOnce {
public:
    struct Written {
        std::string path;
        // What reading the bytes found (unreadable sectors, missing bytes).
        CRecoveredFileWriter::FileDamage read;
        // The check of the bytes written, while it may still run: its
        // answer holds for every name of them (invalid: `read` says it).
        std::shared_future<ContentCheckResult> content;
    };

    const Written* Find(const PlainDataKey& key) const;
    void Note(PlainDataKey key, std::string path, const CRecoveredFileWriter::FileDamage& damage,
              std::shared_future<ContentCheckResult> content = {});

    void CountLinked() { ++linked_; }
    void CountCopied() { ++copied_; }
    // Names written as links to another name's file, and names whose link
    // the target refused and that were written again as copies.
    std::int64_t Linked() const { return linked_; }
    std::int64_t Copied() const { return copied_; }

private:
    std::map<PlainDataKey, Written> written_;
    std::int64_t linked_ = 0;
    std::int64_t copied_ = 0;
};

}  // namespace writer
