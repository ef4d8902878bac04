// Access to content that lives inside a file system's own records rather than
// in clusters: the data of a small file held in its NTFS record, and the raw
// EFS metadata stream of an encrypted file. The file-system library that
// knows the record format registers its readers for its property kind; the
// writer and the content reader ask through here.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

class CFileNode;
class IStorageDevice;

// Copies the content into `buffer` and sets `length`; false when the record
// does not read or the content does not fit.
using RecordContentReader =
    std::function<bool(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                       std::span<std::uint8_t> buffer)>;

struct RecordContentReaders {
    RecordContentReader residentData;
    RecordContentReader efsStream;
};

// Registers (or, with empty readers, removes) the readers of a property kind.
void RegisterRecordContentReaders(int propertyKind, RecordContentReaders readers);

// The data held inside the node's record; false without a reader for its kind.
bool ReadRecordResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                            std::span<std::uint8_t> buffer);
// The raw EFS stream of an encrypted file; false without a reader for its kind.
bool ReadRecordEfsStream(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                         std::span<std::uint8_t> buffer);
