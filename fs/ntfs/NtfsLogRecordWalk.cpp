#include "fs/ntfs/NtfsLogRecordWalk.h"

#include "fs/ntfs/NtfsLogPage.h"

#include <algorithm>
#include <vector>

namespace {

using ntfs::kLogPageDataOffset;
using ntfs::kLogPageSize;
using ntfs::kLogRecordHeaderSize;

class LogRecordStitcher {
public:
    explicit LogRecordStitcher(const NtfsLogRecordVisit& visit) : m_visit(visit) { m_carry.reserve(kLogCarryBytes); }

    // The record a page leaves for the next: its bytes from `offset` on.
    void StartCarry(ntfs::Bytes page, std::size_t offset) {
        m_carry.assign(page.begin() + static_cast<std::ptrdiff_t>(offset), page.end());
        m_carrying = true;
        m_spanning = false;
    }
    void CarryLastRecord(ntfs::Bytes page, const ntfs::LogPageFields& header) {
        m_carrying = false;
        if (!header.Continues()) return;
        if (auto offset = FindLogRecordByLsn(page, header.lastLsn)) StartCarry(page, *offset);
    }

    void WalkPage(ntfs::Bytes page) {
        const auto header = GetLogPageHeader(page);
        if (!header) return;
        std::size_t offset = kLogPageDataOffset;
        if (m_carrying) {
            const auto end = FinishCarry(page, *header);
            if (!end) return;
            offset = *end;
        }
        while (offset + kLogRecordHeaderSize <= kLogPageSize) {
            const auto record = GetLogRecordHeader(page.subspan(offset));
            if (header->Continues() && record->lsn == header->lastLsn) {
                StartCarry(page, offset);
                return;
            }
            // A record reaching past a page that says nothing goes on is
            // damage: the rest of the page cannot be trusted.
            if (record->TotalSize() > kLogPageSize - offset) return;
            m_visit(page.subspan(offset, static_cast<std::size_t>(record->TotalSize())), record->TotalSize());
            if (record->lsn == header->lastLsn) return;
            offset += static_cast<std::size_t>(record->TotalSize());
        }
        CarryLastRecord(page, *header);
    }

private:
    // Completes the carried record with the start of this page. Answers the
    // offset where the page's own records begin, or none when the page holds
    // nothing more to walk.
    std::optional<std::size_t> FinishCarry(ntfs::Bytes page, const ntfs::LogPageFields& pageHeader) {
        if (!m_spanning) {
            // The header itself may be cut by the page end: complete it first.
            std::vector<std::uint8_t> head(m_carry.begin(), m_carry.end());
            if (head.size() < kLogRecordHeaderSize)
                head.insert(head.end(), page.begin() + kLogPageDataOffset,
                            page.begin() + kLogPageDataOffset + (kLogRecordHeaderSize - head.size()));
            const auto header = GetLogRecordHeader(head);
            m_total = header->TotalSize();
            m_lsn = header->lsn;
            m_remaining = m_total > m_carry.size() ? m_total - m_carry.size() : 0;
        }
        if (m_remaining > ntfs::kLogPageDataSize) {
            // The record covers this page too: it spans three pages or more.
            m_remaining -= ntfs::kLogPageDataSize;
            m_carry.clear();
            m_spanning = true;
            return std::nullopt;
        }
        const auto take = static_cast<std::size_t>(m_remaining);
        const bool whole = !m_spanning;
        m_carrying = false;
        m_spanning = false;
        if (whole) {
            const std::size_t room = kLogCarryBytes - std::min(kLogCarryBytes, m_carry.size());
            const auto from = page.begin() + kLogPageDataOffset;
            m_carry.insert(m_carry.end(), from, from + static_cast<std::ptrdiff_t>(std::min(take, room)));
            const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(m_carry.size(), m_total));
            m_visit(ntfs::Bytes(m_carry).first(kept), m_total);
            if (m_lsn == pageHeader.lastLsn) return std::nullopt;
        }
        return kLogPageDataOffset + take;
    }

    const NtfsLogRecordVisit& m_visit;
    std::vector<std::uint8_t> m_carry;
    bool m_carrying = false;
    bool m_spanning = false;  // the carried record was found to span three pages
    std::uint64_t m_total = 0;
    std::uint64_t m_remaining = 0;
    std::int64_t m_lsn = 0;
};

}  // namespace

void WalkNTFSLogRecords(ntfs::Bytes log, const NtfsLogRecordVisit& visit) {
    const std::size_t pages = log.size() / kLogPageSize;
    if (pages <= ntfs::kFirstLogRecordPage) return;
    auto pageAt = [&](std::size_t i) { return log.subspan(i * kLogPageSize, kLogPageSize); };
    LogRecordStitcher stitcher(visit);
    // The log is circular: the last page's unfinished record goes on at page 4.
    const ntfs::Bytes last = pageAt(pages - 1);
    if (IsLogRecordPage(last))
        if (auto header = GetLogPageHeader(last)) stitcher.CarryLastRecord(last, *header);
    for (std::size_t i = ntfs::kFirstLogRecordPage; i < pages; ++i) {
        const ntfs::Bytes page = pageAt(i);
        if (IsLogRecordPage(page)) stitcher.WalkPage(page);
    }
}
