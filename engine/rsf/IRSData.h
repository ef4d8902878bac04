// The scan-result file as its section writers and readers see it: the header,
// sections named by a GUID, and the byte stream of the one open section.
// Failures surface as CRSException (see CRSException.h).
#pragma once

#include "engine/rsf/CRSException.h"
#include "engine/rsf/RsfFormat.h"

#include <cstdint>

class IRSData {
public:
    virtual ~IRSData() = default;

    // 1 when the bytes at the current position look like a header (magic, version 1-4).
    virtual int IsValidFile() = 0;
    // Opens the file in the object's mode; truncate starts a writer's file anew.
    virtual int Open(const char* path, int truncate) = 0;
    virtual int Close() = 0;
    virtual int WriteHeader(const RsfFileHeader& header) = 0;
    // 1 when the header was read and its check and tag hold.
    virtual int ReadHeader(RsfFileHeader& header) = 0;
    virtual int GetVersion() = 0;
    virtual int SetVersion(int version) = 0;
    virtual int SetName(const char* name) = 0;
    virtual int GetName(char* buffer, int size) = 0;
    // Ends any open section, then starts (writer) or finds (reader) one.
    virtual int BeginSection(const RsfGuid& id) = 0;
    virtual int EndSection() = 0;
    virtual std::uint32_t GetSectionLength() = 0;
    // Reads exactly n bytes of the open section or raises.
    virtual int Read(void* buffer, std::uint32_t n) = 0;
    virtual int Write(const void* data, std::uint32_t n) = 0;

    // An upper bound on the bytes the open section can still deliver to Read.
    // A length read from the stream is checked against it before anything is
    // allocated for it (see RequireReadable).
    virtual std::uint64_t GetReadableBound() = 0;
};

// Raises kRsfTruncated when n bytes cannot possibly remain in the open section:
// call it with every count or length read from the stream before allocating.
inline void RequireReadable(IRSData& stream, std::uint64_t n) {
    if (n > stream.GetReadableBound()) throw CRSException(kRsfTruncated);
}
