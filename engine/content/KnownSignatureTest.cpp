/*
 * Keeps one process-wide test in an atomic pointer, which may be replaced while other threads ask.
 */
#include "engine/content/KnownSignatureTest.h"

#include <atomic>

namespace {
std::atomic<KnownSignatureTest> g_test{nullptr};
}

void SetKnownSignatureTest(KnownSignatureTest test) { g_test = test; }

bool IsKnownSignatureSector(std::span<const std::uint8_t> sector) {
    // Loaded once, so the null check and the call use the same pointer.
    const KnownSignatureTest test = g_test;
    return test && !sector.empty() && test(sector);
}
