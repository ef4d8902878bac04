/*
 * Holds the name, size, times and run data of one found file and turns them into a saved record
 * and back. Save and Load must walk the same fields in the same order and widths, since the record
 * has no field tags; the flag word near its end tells Load which of the two optional parts follow.
 * Two free functions turn the date and time fields of a directory entry into FILETIME values, with
 * 0 for none.
 */
#include "fs/fat/CFatFamilyProperties.h"

#include "engine/RSStreamIO.h"
#include "platform/os/FileTime.h"

#include <algorithm>

namespace {
// Bits of the word before the packed runs of a saved record.
constexpr std::int32_t kSavedRuns = 0x1;
constexpr std::int32_t kSavedValidDataLength = 0x2;  // 8 bytes of it follow the word
}  // namespace

std::uint64_t DosDateTimeOrZero(std::uint16_t date, std::uint16_t time) {
    platform::FileTime ft = 0;
    return platform::DosDateTimeToFileTime(date, time, &ft) ? ft : 0;
}

std::uint64_t WithHundredths(std::uint64_t fileTime, std::uint8_t hundredths) {
    constexpr std::uint64_t kHundredth = 100000;  // FILETIME units in 10 ms
    // A count of 150 adds 15,000,000 units, 1.5 s, which fills in the odd second that a 2-s step
    // cannot hold.
    return fileTime == 0 || hundredths > 199 ? fileTime : fileTime + hundredths * kHundredth;
}

void CFatFamilyProperties::SetName(const char* name) {
    if (name) m_name = std::string(name);
}

std::unique_ptr<IDataRunList> CFatFamilyProperties::CreateDataRunList() const {
    return m_runs ? m_runs->Unpack() : nullptr;
}

std::int64_t CFatFamilyProperties::GetValidDataLength() const {
    if (m_validDataLength < 0) return m_size;
    return std::min(m_validDataLength, m_size);
}

void CFatFamilyProperties::SetDataRuns(std::unique_ptr<IDataRunList> runs) {
    if (!runs) return;
    m_runs = PackedDataRuns::Pack(runs.get());
}

int CFatFamilyProperties::Save(IRSData& stream) const {
    // The prefix has 16 bits, so a longer name is cut to its first 65,535 bytes; a null name is
    // written as length 0.
    const std::uint16_t length = static_cast<std::uint16_t>(m_name ? std::min<std::size_t>(m_name->size(), 0xFFFF) : 0);
    WriteStreamLE<std::uint16_t>(stream, length);
    if (length) stream.Write(m_name->data(), length);
    WriteStreamLE<std::int64_t>(stream, m_size);
    WriteStreamLE<std::uint16_t>(stream, m_attributes);
    WriteStreamLE<std::uint64_t>(stream, m_creationTime);
    WriteStreamLE<std::uint64_t>(stream, m_lastWriteTime);
    WriteStreamLE<std::uint64_t>(stream, m_lastAccessTime);
    WriteStreamLE<std::uint8_t>(stream, m_state);
    WriteStreamLE<std::uint32_t>(stream, m_startCluster);
    WriteStreamLE<std::uint32_t>(stream, m_parentCluster);
    // The valid data length is saved only when it says less than the size.
    const bool partial = m_validDataLength >= 0 && m_validDataLength < m_size;
    WriteStreamLE<std::int32_t>(stream, (m_runs ? kSavedRuns : 0) | (partial ? kSavedValidDataLength : 0));
    if (partial) WriteStreamLE<std::int64_t>(stream, m_validDataLength);
    if (m_runs) m_runs->Save(stream);
    return 1;
}

int CFatFamilyProperties::Load(IRSData& stream) {
    const std::uint16_t length = ReadStreamLE<std::uint16_t>(stream);
    auto bytes = ReadStreamBytes(stream, length, 0xFFFF);
    // A name saved as null comes back as an empty string, so GetName then gives "" instead of
    // null.
    m_name = std::string(bytes.begin(), bytes.end());
    m_size = ReadStreamLE<std::int64_t>(stream);
    m_attributes = ReadStreamLE<std::uint16_t>(stream);
    m_creationTime = ReadStreamLE<std::uint64_t>(stream);
    m_lastWriteTime = ReadStreamLE<std::uint64_t>(stream);
    m_lastAccessTime = ReadStreamLE<std::uint64_t>(stream);
    m_state = ReadStreamLE<std::uint8_t>(stream);
    m_startCluster = ReadStreamLE<std::uint32_t>(stream);
    m_parentCluster = ReadStreamLE<std::uint32_t>(stream);
    const auto saved = ReadStreamLE<std::int32_t>(stream);
    m_validDataLength = (saved & kSavedValidDataLength) ? ReadStreamLE<std::int64_t>(stream) : -1;
    // Runs held from before must go, or a record without flag 0x1 would keep the old file's runs.
    m_runs.reset();
    if (saved & kSavedRuns) m_runs = PackedDataRuns::Load(stream);
    return 1;
}
