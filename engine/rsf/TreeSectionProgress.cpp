/*
 * Turns the count of folders taken and the queue length into a rising percent, and turns a cancel
 * answered by the callback into an exception.
 */
#include "engine/rsf/TreeSectionProgress.h"

#include "engine/CRSException.h"

std::uint32_t TreeSectionProgress::Candidate(std::uint32_t largest, std::uint64_t counter, std::uint64_t queueLength,
                                             bool saving) {
    // The first five folders report 41 to 45, whatever the queue holds.
    if (largest < 45) return largest + 1;
    std::uint64_t divisor = saving ? 2 * queueLength : counter + queueLength;
    if (divisor == 0) return largest;
    // Loading, with 10 taken and 10 queued: 40 + 500 / 20 = 65.
    return static_cast<std::uint32_t>(40 + counter * 50 / divisor);
}

void TreeSectionProgress::FolderTaken(std::size_t queueLength) {
    ++m_counter;
    std::uint32_t candidate = Candidate(m_largest, m_counter, queueLength, m_saving);
    // The estimate falls when the queue grows, so lower or equal values are not reported.
    if (candidate <= m_largest) return;
    m_largest = candidate;
    if (m_callback && m_callback->SetProgress(static_cast<int>(candidate)) != 0) throw CRSException(kRSSaveCancelled);
}

void TreeSectionProgress::CheckCancelled() {
    if (m_callback && m_callback->IsCancelled() != 0)
        throw CRSException(m_saving ? kRSSaveCancelled : kRSLoadCancelled);
}
