// Whether a file's own bytes hold together as the format they open with: the
// evidence that decides a file whose place its records only suggest (a
// guessed run, clusters another file claims too, a chain that is gone, a
// carved file). The format is told by the bytes, never by the file's name.
// The engine defines the question; the signature carving answers it (its
// analysers know the formats) through CarvingServices::contentCheck.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

class StopToken;

enum class ContentVerdict : std::uint8_t {
    // The bytes open with no format that has a check, or the check was not
    // run: they tell nothing.
    kNotChecked,
    // Every byte is accounted for by the format (checksums over all the
    // data, a decode to the end) and the format ends where the file's stated
    // size does: the only verdict that makes a guessed file whole.
    kWhole,
    // The format is known and its structure fails somewhere.
    kBroken,
    // The blocks the format is made of walk up to the stated end, but their
    // data was not verified (samples, pixels, media data): such a file is
    // still "not checked", and it never decides a claim on clusters. Also
    // a format that checks but is followed by bytes that are neither
    // padding nor a trailer it allows (see unknownTailAt): those prove
    // nothing either way.
    kStructureOnly,
};

struct ContentCheckResult {
    ContentVerdict verdict = ContentVerdict::kNotChecked;
    // The format the bytes open with ("JPEG", "PNG", "ZIP", "PDF", ...);
    // empty when none is known.
    std::string format;
    // For kBroken: the byte offset where the bytes stop checking, -1 when
    // the check cannot say.
    std::int64_t stopsAt = -1;
    // For kWhole and kStructureOnly: where the format ends, which is the
    // file's stated size or before it by no more than zero padding or a
    // trailer the format allows; -1 when not known.
    std::int64_t endsAt = -1;
    // For kStructureOnly: where bytes begin, after the format's end, that
    // are not the format's (no padding, no trailer it allows, no further
    // file it may carry); -1 when there are none. endsAt is then the
    // file's size.
    std::int64_t unknownTailAt = -1;
    // For kNotChecked: why the check of a known format could not decide, in
    // a listing's words (a part of the format its check does not read);
    // empty when it ran out of work, was stopped or read nothing.
    std::string notCheckedWhy;
};

// Why a check that the memory bound stopped could not decide (a decode that
// would hold more than a check may, or than the checks' one budget has): the
// one reason every format's check gives for it.
inline constexpr const char* kNeedsMoreMemoryWhy = "it needs more memory than the check allows";

// The bytes of one file as they would be written: its size and reads at any
// offset. A read that fails (a sector that does not read) answers false.
class IContentSource {
public:
    virtual ~IContentSource() = default;
    virtual std::int64_t Size() const = 0;
    virtual bool Read(std::int64_t offset, std::span<std::uint8_t> out) = 0;
};

// An IContentSource over bytes already in memory.
class MemoryContentSource final : public IContentSource {
public:
    explicit MemoryContentSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    bool Read(std::int64_t offset, std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// The check of a file's bytes, as the carving answers it.
using ContentCheckFn = std::function<ContentCheckResult(IContentSource& bytes, const StopToken* stop)>;

// The check the recovery runs on the bytes it wrote of a file whose place
// is guessed, where its writer is given no other: the carving sets it when
// it registers (empty before: such files stay "not checked").
void SetRecoveryContentCheck(ContentCheckFn check);
ContentCheckFn RecoveryContentCheck();

// The words a listing gives a file whose bytes do not check: "its content
// does not check as a whole FORMAT", with where it stops when known.
std::string ContentBrokenText(const ContentCheckResult& result);
// The words a listing gives a file its bytes do not settle: "only its
// structure checks as FORMAT" for a walk that held, "its FORMAT ends at byte
// N and the bytes after it are not its format's" for bytes past its end
// that nothing knows; why its format's check could not decide, where it
// says; otherwise "its place is guessed", or, where its records
// state its place but it was deleted (ClusterDoubt::recordsOnly), that no
// check told whether its bytes are still its own.
std::string ContentNotCheckedText(const ContentCheckResult& result, bool recordsOnly);
