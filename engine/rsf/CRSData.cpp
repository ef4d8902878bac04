#include "engine/rsf/CRSData.h"

#include "platform/os/ByteReader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace {

// Section header offsets are kept in 32 bits by the format's readers.
constexpr std::int64_t kMaxSectionOffset = std::numeric_limits<std::int32_t>::max();

bool IsRegularFile(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

CRSData::CRSData(int mode) : m_mode(mode == kWrite ? kWrite : kRead) {}

CRSData::~CRSData() { Abandon(); }

void CRSData::Raise(int code) { throw CRSException(code); }

void CRSData::RaisePending() {
    if (m_pending == 0) return;
    int code = m_pending;
    m_pending = 0;
    Raise(code);
}

void CRSData::WriteFailed() {
    m_pending = kRSWriteFailed;
    m_failed = true;
}

void CRSData::RequireSection(bool writer) {
    if (IsWriter() != writer) Raise(kRSWrongMode);
    if (!SectionOpen()) Raise(kRSNoSection);
}

int CRSData::IsValidFile() {
    std::array<std::uint8_t, kRsfHeaderSize> bytes{};
    if (!m_file.IsOpen() || m_file.Read(bytes.data(), kRsfHeaderSize) != kRsfHeaderSize) return 0;
    RsfFileHeader h = RsfFileHeader::Decode(bytes);
    return h.magic == kRsfFileMagic && h.version >= 1 && h.version <= kRsfMaxVersion;
}

int CRSData::Open(const char* path, int truncate) {
    if (!path || !*path) return 0;
    if (m_file.IsOpen()) Close();
    m_failed = false;
    m_pending = 0;
    if (!IsWriter()) {
        // A FIFO or device named as a scan-result file would block or never end.
        if (!IsRegularFile(path)) return 0;
        return m_file.Open(path, 0) ? 1 : 0;
    }
    if (!m_target.Create(path, truncate == 0)) return 0;
    if (!m_file.Open(m_target.TempPath().c_str(), 2)) {
        m_target.Discard();
        return 0;
    }
    return 1;
}

int CRSData::Close() {
    bool complete = !SectionOpen() && !m_failed && m_file.IsOpen();
    ResetSection();
    m_file.Close();
    if (!m_target.Active()) return 1;
    if (complete && m_target.Commit()) return 1;
    m_target.Discard();
    return 0;
}

void CRSData::Abandon() {
    ResetSection();
    m_file.Close();
    m_target.Discard();
}

bool CRSData::ReadHeaderBytes(std::array<std::uint8_t, kRsfHeaderSize>& out) {
    return m_file.IsOpen() && m_file.Seek(0) && m_file.Read(out.data(), kRsfHeaderSize) == kRsfHeaderSize;
}

int CRSData::WriteHeader(const RsfFileHeader& header) {
    if (!IsWriter() || !m_file.IsOpen()) return 0;
    RsfFileHeader h = header;
    h.tag = kRsfHeaderTag;
    h.check = RsfHeaderCheck(h);
    auto bytes = h.Encode();
    if (m_file.Seek(0) && m_file.Write(bytes.data(), kRsfHeaderSize)) return 1;
    m_failed = true;
    return 0;
}

int CRSData::ReadHeader(RsfFileHeader& header) {
    std::array<std::uint8_t, kRsfHeaderSize> bytes{};
    if (!ReadHeaderBytes(bytes)) return 0;
    header = RsfFileHeader::Decode(bytes);
    std::uint32_t stored = header.check;
    header.check = RsfHeaderCheck(header);
    return stored == header.check && header.tag == kRsfHeaderTag;
}

int CRSData::GetVersion() {
    if (IsWriter()) m_pending = kRSWrongMode;
    int version = 0;
    if (!m_pending) {
        RsfFileHeader h;
        if (ReadHeader(h) && h.version > kRsfMaxVersion) m_pending = kRSBadHeader;
        std::array<std::uint8_t, kRsfHeaderSize> bytes{};
        if (!m_pending && ReadHeaderBytes(bytes)) version = static_cast<int>(RsfFileHeader::Decode(bytes).version);
    }
    RaisePending();
    return version;
}

int CRSData::SetVersion(int version) {
    if (!IsWriter()) m_pending = kRSWrongMode;
    int result = 0;
    if (!m_pending) {
        RsfFileHeader h;
        if (!ReadHeader(h)) h = RsfFileHeader{};
        h.version = static_cast<std::uint32_t>(version);
        result = WriteHeader(h);
    }
    RaisePending();
    return result;
}

int CRSData::SetName(const char* name) {
    if (!IsWriter()) m_pending = kRSWrongMode;
    int result = 0;
    RsfFileHeader h;
    if (!m_pending && name && ReadHeader(h)) {
        std::size_t length = std::min<std::size_t>(std::strlen(name) + 1, kRsfMaxNameLength);
        h.name.fill(0);
        std::memcpy(h.name.data(), name, std::min(length, std::strlen(name)));
        h.nameLength = static_cast<std::uint32_t>(length);
        result = WriteHeader(h);
    }
    RaisePending();
    return result;
}

int CRSData::GetName(char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    if (IsWriter()) m_pending = kRSWrongMode;
    int result = 0;
    RsfFileHeader h;
    if (!m_pending && ReadHeader(h)) {
        if (h.nameLength > kRsfMaxNameLength) {
            m_pending = kRSBadHeader;
        } else {
            std::size_t n = std::min<std::size_t>(h.nameLength, static_cast<std::size_t>(size) - 1);
            std::memcpy(buffer, h.name.data(), n);
            buffer[n] = '\0';
            result = 1;
        }
    }
    RaisePending();
    return result;
}

bool CRSData::WriteSectionHeader(const RSSectionId& id, std::uint32_t length) {
    platform::ByteWriter w;
    w.Raw(kRsfFileMagic.data(), kRsfFileMagic.size());
    w.Raw(id.data(), id.size());
    w.U32(length);
    return m_file.Seek(m_sectionOffset) &&
           m_file.Write(w.data().data(), static_cast<std::uint32_t>(w.size()));
}

int CRSData::BeginSection(const RSSectionId& id) {
    if (SectionOpen()) EndSection();
    if (!m_file.IsOpen()) Raise(IsWriter() ? kRSWriteFailed : kRSSectionMissing);
    if (!IsWriter()) {
        FindSection(id);
        return 1;
    }
    std::int64_t end = 0;
    if (!m_file.GetSize(&end) || end < static_cast<std::int64_t>(kRsfHeaderSize) || end > kMaxSectionOffset) {
        WriteFailed();
        RaisePending();
    }
    m_sectionOffset = end;
    m_sectionId = id;
    m_sectionLength = 0;
    if (!WriteSectionHeader(id, 0)) {
        ResetSection();
        WriteFailed();
        RaisePending();
    }
    return 1;
}

void CRSData::FindSection(const RSSectionId& id) {
    std::int64_t pos = kRsfHeaderSize;
    for (;;) {
        std::uint8_t raw[kRsfSectionHeaderSize];
        if (!m_file.Seek(pos) || m_file.Read(raw, sizeof raw) != sizeof raw) Raise(kRSSectionMissing);
        platform::ByteReader r(raw, sizeof raw);
        std::uint32_t length = r.U32Or(32);
        if (std::memcmp(raw, kRsfFileMagic.data(), 16) == 0 && std::memcmp(raw + 16, id.data(), 16) == 0) {
            m_sectionOffset = pos;
            m_sectionId = id;
            m_sectionLength = length;
            m_storedRead = 0;
            return;
        }
        pos += static_cast<std::int64_t>(kRsfSectionHeaderSize) + length;
    }
}

int CRSData::EndSection() {
    if (SectionOpen() && IsWriter()) {
        if (m_pending == 0 && m_bufferCount) Flush();
        if (m_pending == 0 && !WriteSectionHeader(m_sectionId, static_cast<std::uint32_t>(m_sectionLength)))
            WriteFailed();
        // A section whose data did not all reach the file leaves the file incomplete.
        if (m_pending) m_failed = true;
    }
    ResetSection();
    RaisePending();
    return 1;
}

void CRSData::ResetSection() {
    m_bufferCount = 0;
    m_sectionOffset = -1;
    m_sectionLength = 0;
    m_storedRead = 0;
    m_sectionId = {};
    ResetSectionState();
}

std::uint32_t CRSData::GetSectionLength() {
    if (!SectionOpen()) Raise(kRSNoSection);
    RaisePending();
    return static_cast<std::uint32_t>(m_sectionLength);
}

bool CRSData::AppendStored(const void* data, std::size_t n) {
    if (m_sectionLength + n > std::numeric_limits<std::uint32_t>::max()) return false;
    std::int64_t at = m_sectionOffset + static_cast<std::int64_t>(kRsfSectionHeaderSize + m_sectionLength);
    if (!m_file.Seek(at)) return false;
    for (std::size_t done = 0; done < n;) {
        auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(n - done, 1u << 30));
        if (!m_file.Write(static_cast<const std::uint8_t*>(data) + done, piece)) return false;
        done += piece;
    }
    m_sectionLength += n;
    return true;
}

std::size_t CRSData::ReadStored(void* data, std::size_t n) {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, StoredLeft()));
    std::int64_t at = m_sectionOffset + static_cast<std::int64_t>(kRsfSectionHeaderSize + m_storedRead);
    if (n == 0 || !m_file.Seek(at)) return 0;
    std::size_t done = 0;
    while (done < n) {
        std::uint32_t got = m_file.Read(static_cast<std::uint8_t*>(data) + done,
                                        static_cast<std::uint32_t>(std::min<std::size_t>(n - done, 1u << 30)));
        if (got == 0) break;
        done += got;
    }
    m_storedRead += done;
    return done;
}

int CRSData::Read(void* buffer, std::uint32_t n) {
    RequireSection(false);
    if (ReadStored(buffer, n) != n) Raise(kRSBadData);
    return static_cast<int>(n);
}

int CRSData::Write(const void* data, std::uint32_t n) {
    if (m_pending) return 0;
    RequireSection(true);
    BufferForWrite(data, n);
    return 1;
}

void CRSData::BufferForWrite(const void* data, std::uint32_t n) {
    auto p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        std::size_t take = std::min<std::size_t>(n, kBufferSize - m_bufferCount);
        std::memcpy(Buffer() + m_bufferCount, p, take);
        m_bufferCount += take;
        p += take;
        n -= static_cast<std::uint32_t>(take);
        // Flush is virtual: the block coder stores the full buffer as blocks.
        if (m_bufferCount == kBufferSize && !Flush()) RaisePending();
    }
}

int CRSData::Flush() {
    if (m_bufferCount == 0 || !SectionOpen() || !IsWriter()) return 0;
    if (!AppendStored(Buffer(), m_bufferCount)) {
        WriteFailed();
        return 0;
    }
    m_bufferCount = 0;
    return 1;
}
