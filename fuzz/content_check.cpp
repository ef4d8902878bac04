// Runs arbitrary bytes through the content check as a recovery would: the
// format told by the first bytes, its check over all of them. Checks what
// must hold whatever the bytes: a broken verdict places its stop inside the
// file (or cannot say), only an identified format gives a verdict, a
// format that checks ends at the file's end or zero padding before it, and
// bytes after it that nothing knows start inside the file, only on a file
// that is not whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "carving/check/CheckContent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMaxInput = 1 << 20;
    if (size > kMaxInput) return 0;
    MemoryContentSource source(std::span<const std::uint8_t>(data, size));
    const ContentCheckResult result = CheckContent(source, nullptr);
    if (result.verdict == ContentVerdict::kBroken &&
        (result.stopsAt < -1 || result.stopsAt > static_cast<std::int64_t>(size)))
        std::abort();
    if (result.verdict != ContentVerdict::kNotChecked && result.format.empty()) std::abort();
    // A format that checks ends inside the file, by no more than padding before its end.
    if ((result.verdict == ContentVerdict::kWhole || result.verdict == ContentVerdict::kStructureOnly) &&
        (result.endsAt > static_cast<std::int64_t>(size) ||
         (result.endsAt >= 0 && static_cast<std::int64_t>(size) - result.endsAt > 4096)))
        std::abort();
    if (result.unknownTailAt != -1 &&
        (result.verdict != ContentVerdict::kStructureOnly || result.unknownTailAt < 0 ||
         result.unknownTailAt >= static_cast<std::int64_t>(size)))
        std::abort();
    return 0;
}
