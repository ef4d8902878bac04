// The progress and cancel calls of a found-file tree save or load: a percent
// that starts at 41 and grows with the folders taken from the queue.
#pragma once

#include "engine/rsf/IDIRBuildCallback.h"

#include <cstddef>
#include <cstdint>

class TreeSectionProgress {
public:
    TreeSectionProgress(IDIRBuildCallback* callback, bool saving) : m_callback(callback), m_saving(saving) {}

    // One folder was taken; `queueLength` counts it too. Reports a percent
    // above every earlier one; a non-zero answer raises CRSException 0.
    void FolderTaken(std::size_t queueLength);
    // Asks whether the user cancelled; raises 0 while saving, 1 while loading.
    void CheckCancelled();

    // The percent for the counter and queue length, from the largest so far.
    static std::uint32_t Candidate(std::uint32_t largest, std::uint64_t counter, std::uint64_t queueLength,
                                   bool saving);

private:
    IDIRBuildCallback* m_callback;
    bool m_saving;
    std::uint64_t m_counter = 0;
    std::uint32_t m_largest = 40;
};
