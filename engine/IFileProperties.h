// The facts of one found file as its file system recorded them: name, size,
// attributes, times, state, data runs and the file-system kind. Implemented
// once per kind (NTFS 0, FAT 1, carved files 3, exFAT 4); reference counted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/IDataRunList.h"
#include "engine/content/ContentCheck.h"
#include "platform/os/RefCounted.h"

class IRSData;

// Attribute word bits (the low ones are the file attributes restored on recovery).
enum FileAttribute : std::uint16_t {
    kAttrReadOnly = 0x1,
    kAttrHidden = 0x2,
    kAttrSystem = 0x4,
    kAttrFolder = 0x10,
    kAttrArchive = 0x20,
    kAttrEncrypted = 0x40,
    kAttrSparse = 0x200,
    kAttrReparsePoint = 0x400,
    kAttrCompressed = 0x800,
    kAttrCounted4000 = 0x4000,  // counted separately by the tree statistics
};

// State word bits. kStateDamaged marks a file whose own records show it is
// incomplete (a size cut at its volume's end, a chain that cannot be followed
// to its size) or one whose clusters are in doubt (GetClusterDoubt): what is
// missing is written as zeros, what others hold is written as it reads, and
// the file is never counted as recovered whole.
// kStateMadeUp marks a folder the scan made up, not one on the disk (a lost
// folder's stand-in).
// kStateScannedVolume marks the root of a file system a deep pass found that
// is the scanned partition's own (the partition itself, not a lost one).
enum FileStateBit : std::uint16_t { kStateDeleted = 0x1, kStateDamaged = 0x2, kStateMadeUp = 0x8, kStateScannedVolume = 0x40 };

// Valid-fact mask bits (GetValidFieldMask).
enum ValidField : int {
    kValidName = 0x1,
    kValidSize = 0x2,
    kValidAttributes = 0x4,
    kValidCreationTime = 0x8,
    kValidLastWriteTime = 0x10,
    kValidLastAccessTime = 0x20,
    kValidState = 0x40,
};

// Why a file's clusters may not hold its own bytes, from the clusters its
// volume's other files take: such a file is marked damaged and written as
// its clusters read.
struct ClusterDoubt {
    // Clusters the volume gives to other files: its allocation map, a present
    // file's extents, or a deleted file the file system recorded as changed
    // later.
    std::int64_t held = 0;
    // Clusters another file of the same state (deleted, or present) claims
    // too, with nothing recorded to tell which of them holds them.
    std::int64_t shared = 0;
    // The volume's allocation map could not be read for its clusters.
    bool unchecked = false;
    // The damaged state bit was set for these reasons alone, not by the
    // file's own records.
    bool setDamaged = false;
    // Its first cluster now holds another file's data (the map or a present
    // file gives it away).
    bool firstHeld = false;
    // Its own bytes decide whether it is whole; a format without a check
    // leaves it "not checked". Its records only suggest where its data
    // lies (a run guessed from its first cluster and size, clusters read
    // around used ones, a chain that is gone, a claim another file shares),
    // or it is deleted (recordsOnly).
    bool guessed = false;
    // With guessed: its records state where it lay, but it was deleted, and
    // only its bytes can say they are still its own.
    bool recordsOnly = false;
    // What its bytes said, once they were checked (contentRan).
    bool contentRan = false;
    ContentCheckResult content{};
    bool ContentBroken() const { return contentRan && content.verdict == ContentVerdict::kBroken; }
    bool Any() const { return held > 0 || shared > 0 || unchecked || firstHeld || ContentBroken(); }
};

// Made with one reference (platform::RefCounted); the last Release deletes.
class IFileProperties : public platform::RefCounted<IFileProperties> {
public:
    IFileProperties(const IFileProperties&) = delete;
    IFileProperties& operator=(const IFileProperties&) = delete;

    // Name length in bytes without the terminating zero.
    virtual int GetNameLength() const = 0;
    // Replaces the name (the carved-file kind keeps the name it was made with).
    virtual void SetName(const char* name) = 0;
    // The UTF-8 name, owned by the object (may be null before a name is set).
    virtual const char* GetName() const = 0;
    virtual std::int64_t GetFileSize() const = 0;
    // The bytes from the file's start that hold its data: past them it reads
    // as zeros, whatever its clusters hold. The whole file unless its kind
    // records less.
    virtual std::int64_t GetValidDataLength() const { return GetFileSize(); }
    virtual std::uint16_t GetAttributes() const = 0;
    virtual std::string GetExtraName() const = 0;
    // Creation, last-write and last-access times as FILETIME (100 ns since 1601 UTC).
    virtual std::uint64_t GetTime1() const = 0;
    virtual std::uint64_t GetTime2() const = 0;
    virtual std::uint64_t GetTime3() const = 0;
    virtual std::uint16_t GetState() const = 0;
    virtual void SetState(std::uint16_t state) = 0;
    // A new list of the file's extents for the caller, or null without runs.
    virtual std::unique_ptr<IDataRunList> CreateDataRunList() const = 0;
    virtual int GetValidFieldMask() const = 0;
    virtual std::uint8_t GetMark() const = 0;
    virtual int SetMark(std::uint8_t mark) = 0;
    // Writes / reads the kind's own record (without the kind number, which
    // SaveFileProperties writes). Stream failures raise CRSException.
    virtual int Save(IRSData& stream) const = 0;
    virtual int GetFileSystemKind() const = 0;
    virtual int Load(IRSData& stream) = 0;

    bool IsFolder() const { return (GetAttributes() & kAttrFolder) != 0; }

    // What the scan that found the file learnt of its clusters against the
    // other files of its volume. Not kept in saved scans (the damaged state
    // bit is). A copy: a check of the file's bytes may set it on the
    // user-interface thread while a preview's or a recovery's thread reads it.
    ClusterDoubt GetClusterDoubt() const;
    void SetClusterDoubt(const ClusterDoubt& doubt);
    std::int64_t GetHeldClusters() const;
    void SetHeldClusters(std::int64_t clusters);
    // The order in which the file system recorded the file's last change
    // (NTFS: its record's log sequence number); 0 when it keeps none.
    virtual std::int64_t GetChangeOrder() const { return 0; }
    // The file system's record that names the file, where it names files by
    // records (NTFS: the file record's number, which hard links share); -1
    // where it keeps none.
    virtual std::int64_t GetRecordKey() const { return -1; }
    // Bytes the file's own header states past its listed size (a carved file
    // cut short): they are missing from what a recovery writes. 0 where
    // nothing states them.
    virtual std::int64_t GetBytesCutOff() const { return 0; }

protected:
    IFileProperties() = default;
    virtual ~IFileProperties() = default;  // only Release deletes

private:
    friend class platform::RefCounted<IFileProperties>;

    ClusterDoubt clusterDoubt_;
};

// Sets what a check of a file's bytes said (ContentCheckFn over the bytes as
// a recovery would write them) as the file's mark, where its place is
// guessed and no check had settled it: whole, or damaged (the damaged state
// bit set for this reason alone, ClusterDoubt::setDamaged); a check that
// could not tell (kNotChecked) changes no mark, but keeps why it could not
// where it says (ContentCheckResult::notCheckedWhy). True when the mark changed:
// the lists then show the file's state anew. The caller owns the file's
// marks (the user-interface thread, for found files the window shows).
bool SettleByContent(IFileProperties& properties, const ContentCheckResult& content);

// Holds one reference to a properties object and releases it when it goes.
// The makers of property objects answer one of these (or a holder of their
// own type, which converts to it); nobody adopts or releases by hand.
using FilePropertiesRef = platform::RefPtr<IFileProperties>;

// Writes the kind (int32) and then the object's own record; returns its Save result.
int SaveFileProperties(const IFileProperties& properties, IRSData& stream);
// Reads the kind and loads an object of that kind made through the property
// kind registry (engine/PropertyKinds.h). An unknown or unregistered kind
// consumes only the kind and gives null. A stream failure releases the object
// made so far and passes the CRSException on.
FilePropertiesRef LoadFileProperties(IRSData& stream);
