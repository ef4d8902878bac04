// The scan-result stream: a file of GUID-tagged sections through which found
// trees, properties and run lists are saved and loaded. Every failure of a
// section operation is raised as CRSException (engine/CRSException.h).
#pragma once

#include <array>
#include <cstdint>

struct RsfFileHeader;  // the 132-byte file header, defined with the container

// A section identifier: a GUID in its binary layout.
using RSSectionId = std::array<std::uint8_t, 16>;

class IRSData {
public:
    virtual ~IRSData() = default;

    virtual int IsValidFile() = 0;
    virtual int Open(const char* path, int truncate) = 0;
    virtual int Close() = 0;
    virtual int WriteHeader(const RsfFileHeader& header) = 0;
    virtual int ReadHeader(RsfFileHeader& header) = 0;
    virtual int GetVersion() = 0;
    virtual int SetVersion(int version) = 0;
    virtual int SetName(const char* name) = 0;
    virtual int GetName(char* buffer, int size) = 0;
    virtual int BeginSection(const RSSectionId& id) = 0;
    virtual int EndSection() = 0;
    virtual std::uint32_t GetSectionLength() = 0;
    // Reads exactly n bytes of the open section; raises CRSException when
    // they are not there. The return value carries no count.
    virtual int Read(void* buffer, std::uint32_t n) = 0;
    // Appends n bytes to the open section; raises CRSException on failure.
    virtual int Write(const void* data, std::uint32_t n) = 0;
    virtual int Flush() = 0;
};
