// A scan-result file in one mode (0 read, 1 write): its 132-byte header and
// its GUID-tagged sections. This base keeps a section's data unblocked;
// scan-result files are made and read through CRSDataEx, which stores the
// data as compressed blocks.
#pragma once

#include "engine/CRSException.h"
#include "engine/IRSData.h"
#include "engine/rsf/RsfFormat.h"
#include "engine/rsf/RsfReplaceTarget.h"
#include "storage/CFileHandle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CRSData : public IRSData {
public:
    enum Mode : int { kRead = 0, kWrite = 1 };

    explicit CRSData(int mode);
    // A writer not closed (an exception unwinding, say) discards its file.
    ~CRSData() override;

    int IsValidFile() override;
    // A reader opens an existing regular file. A writer works on a private
    // temporary file beside `path` (holding a copy of the target's bytes unless
    // truncate is set), which Close puts in place of the target.
    int Open(const char* path, int truncate) override;
    // A writer's file replaces the target only when every section was ended
    // and no write failed; otherwise it is discarded and the target stays as
    // it was. Answers 0 when a writer's file could not be put in place.
    int Close() override;
    // Discards a writer's file without touching the target.
    void Abandon();

    int WriteHeader(const RsfFileHeader& header) override;
    int ReadHeader(RsfFileHeader& header) override;
    int GetVersion() override;
    int SetVersion(int version) override;
    int SetName(const char* name) override;
    int GetName(char* buffer, int size) override;
    int BeginSection(const RSSectionId& id) override;
    int EndSection() override;
    std::uint32_t GetSectionLength() override;
    int Read(void* buffer, std::uint32_t n) override;
    int Write(const void* data, std::uint32_t n) override;
    int Flush() override;

protected:
    static constexpr std::size_t kBufferSize = 0x80000;

    bool IsWriter() const { return m_mode == kWrite; }
    bool SectionOpen() const { return m_sectionOffset >= 0; }
    // Raises (and clears) the pending code, if any.
    void RaisePending();
    [[noreturn]] void Raise(int code);
    // Checks the mode and the open section for a section data operation.
    void RequireSection(bool writer);
    // Records a failed write: the pending code 6, and a file never committed.
    void WriteFailed();
    // Copies data into the section buffer, flushing it whenever it is full;
    // a failed flush raises 6.
    void BufferForWrite(const void* data, std::uint32_t n);
    // Writes bytes to the open section (after its header) and counts them.
    bool AppendStored(const void* data, std::size_t n);
    // Reads up to n stored bytes of the open section; the count read.
    std::size_t ReadStored(void* data, std::size_t n);
    std::uint64_t StoredLeft() const { return m_sectionLength - m_storedRead; }
    // Clears the block state of a derived coder when a section ends.
    virtual void ResetSectionState() {}

    int m_mode;
    CFileHandle m_file;
    // Section data on its way to or from the file; made at first use and
    // never read beyond m_bufferCount, so it needs no clearing.
    std::uint8_t* Buffer() {
        if (!m_buffer) m_buffer.reset(new std::uint8_t[kBufferSize]);
        return m_buffer.get();
    }
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_bufferCount = 0;
    std::int64_t m_sectionOffset = -1;   // file offset of the open section's header
    std::uint64_t m_sectionLength = 0;   // stored bytes: written so far, or the header's length
    std::uint64_t m_storedRead = 0;
    int m_pending = 0;

private:
    bool ReadHeaderBytes(std::array<std::uint8_t, kRsfHeaderSize>& out);
    bool WriteSectionHeader(const RSSectionId& id, std::uint32_t length);
    void FindSection(const RSSectionId& id);
    void ResetSection();

    RsfReplaceTarget m_target;
    RSSectionId m_sectionId{};
    bool m_failed = false;  // a writer's file is incomplete and must not replace the target
};
