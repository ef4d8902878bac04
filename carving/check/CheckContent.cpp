#include "carving/check/CheckContent.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "carving/check/CheckedBytes.h"
#include "carving/check/ContentFormat.h"
#include "carving/check/StreamCrc.h"

namespace {

// The most files of a format one file may carry one after another (a
// multi-picture JPEG's further images).
constexpr int kMostPieces = 64;

// The bytes of a source from `start` on, as a file of their own.
class TailSource final : public IContentSource {
public:
    TailSource(IContentSource& source, std::int64_t start) : source_(source), start_(start) {}
    std::int64_t Size() const override { return source_.Size() - start_; }
    bool Read(std::int64_t offset, std::span<std::uint8_t> out) override {
        return offset >= 0 && source_.Read(start_ + offset, out);
    }

private:
    IContentSource& source_;
    std::int64_t start_;
};

bool Is(const ContentFormatCheck* format, std::string_view name) { return format && name == format->name; }

// Whether a file of format `first` may carry a file of format `next` after
// its end: a JPEG's further images (multi-picture files) and the movie of a
// motion photo. Each of them is checked in its turn.
bool MayFollow(const ContentFormatCheck* first, const ContentFormatCheck* next) {
    return Is(first, "JPEG") && (Is(next, "JPEG") || Is(next, "MP4"));
}

// Whether the bytes from `end` to the file's end are a trailer the writers
// of `first`'s files append, whose data nothing verifies: the SEF block a
// phone appends to its photos, which ends in "SEFT" after the length of
// its "SEFH" directory.
bool IsUnverifiedTrailer(const ContentFormatCheck* first, CheckedBytes& bytes, std::int64_t end) {
    if (!Is(first, "JPEG") || bytes.Size() - end < 16) return false;
    const auto tail = bytes.At(bytes.Size() - 8, 8);
    if (!tail || !HasBytes(*tail->Span(4, 4), "SEFT")) return false;
    const std::int64_t directory = bytes.Size() - 8 - std::int64_t{*tail->U32(0)};
    if (directory < end) return false;
    const auto head = bytes.At(directory, 4);
    return head && HasBytes(head->bytes(), "SEFH");
}

// The check of the one format the bytes open with; `format` the check that
// ran (none when no format with a check opens them). `work` is what is left
// of the file's work bound; the check's work is taken from it.
ContentCheckResult CheckFormat(IContentSource& source, const StopToken* stop, const ContentFormatCheck*& format,
                               std::uint64_t& work) {
    CheckedBytes bytes(source, stop, work);
    format = FormatOf(bytes.Chunk(0, kFormatHeadBytes));
    if (!format) return {};
    ContentCheckResult result = format->check(bytes);
    work -= std::min(work, bytes.Spent());
    if (bytes.Stopped()) return NotChecked(format->name);
    if (bytes.GetFault() == CheckedBytes::Fault::kOverMemory) return NotCheckedForMemory(format->name);
    if (bytes.GetFault() == CheckedBytes::Fault::kOverBound) return NotChecked(format->name);
    return result;
}

// Whether the file's bytes after `end` close with more zeros than padding:
// its last kMostZeroPadding + 1 bytes, all after `end`, are zeros. False
// when a read fails (the fault is kept).
bool EndsInLostData(CheckedBytes& bytes, std::int64_t end) {
    const std::int64_t from = bytes.Size() - kMostZeroPadding - 1;
    if (from < end) return false;
    const auto r = bytes.At(from, static_cast<std::size_t>(kMostZeroPadding + 1));
    return r && std::all_of(r->bytes().begin(), r->bytes().end(), [](std::uint8_t c) { return c == 0; });
}

// The verdict on a file whose format ends at `end` and whose bytes after it
// are no part of it that anything knows. A file that closes with more zeros
// than padding there has lost its data where its size says there is data
// (cleared clusters, a zeroed tail): broken where its format ends. Other
// bytes (a trailer nothing here reads, another file's bytes) prove nothing
// either way: not checked, with where they start.
ContentCheckResult AfterTheEnd(ContentCheckResult result, CheckedBytes& bytes, std::int64_t end) {
    if (EndsInLostData(bytes, end)) return CheckedBroken(result.format.c_str(), end);
    if (bytes.Stopped() || bytes.GetFault() == CheckedBytes::Fault::kUnreadable)
        return NotChecked(result.format.c_str());
    result.verdict = ContentVerdict::kStructureOnly;
    result.endsAt = bytes.Size();
    result.unknownTailAt = end;
    return result;
}

ContentVerdict Weaker(ContentVerdict a, ContentVerdict b) {
    return a == ContentVerdict::kStructureOnly || b == ContentVerdict::kStructureOnly ? ContentVerdict::kStructureOnly
                                                                                        : ContentVerdict::kWhole;
}

}  // namespace

// The stated size is evidence: a format that checks must end there, or
// before it by zero padding alone (or the next file a format may carry, or a
// trailer it allows). A file closing with zeros past padding after its
// format's end has lost its data: broken where its format ends. Any other
// bytes after its end are not its format's and tell nothing: the file is not
// checked (structure only, with where they start). The pieces of one file
// share its one work bound.
ContentCheckResult CheckContent(IContentSource& source, const StopToken* stop) {
    std::uint64_t work = CheckedBytes::WorkBoundOf(source.Size());
    const ContentFormatCheck* first = nullptr;
    ContentCheckResult result = CheckFormat(source, stop, first, work);
    for (int piece = 1;; ++piece) {
        if (result.verdict != ContentVerdict::kWhole && result.verdict != ContentVerdict::kStructureOnly) return result;
        const std::int64_t end = result.endsAt < 0 ? source.Size() : result.endsAt;
        if (end >= source.Size()) return result;
        CheckedBytes bytes(source, stop);
        if (IsZeroPadding(bytes, end, source.Size())) return result;
        if (IsUnverifiedTrailer(first, bytes, end)) {
            result.verdict = ContentVerdict::kStructureOnly;
            result.endsAt = source.Size();
            return result;
        }
        if (bytes.Stopped() || bytes.GetFault() == CheckedBytes::Fault::kUnreadable) return NotChecked(first->name);
        TailSource tail(source, end);
        CheckedBytes tailBytes(tail, stop);
        const ContentFormatCheck* following = FormatOf(tailBytes.Chunk(0, kFormatHeadBytes));
        if (tailBytes.Stopped() || tailBytes.GetFault() == CheckedBytes::Fault::kUnreadable) return NotChecked(first->name);
        if (!MayFollow(first, following)) return AfterTheEnd(std::move(result), bytes, end);
        // More pieces than the checks follow: a bound, which says nothing of the bytes.
        if (piece >= kMostPieces) return NotChecked(first->name);
        const ContentFormatCheck* next = nullptr;
        const ContentCheckResult more = CheckFormat(tail, stop, next, work);
        switch (more.verdict) {
            case ContentVerdict::kNotChecked:
                return more.notCheckedWhy == kNeedsMoreMemoryWhy ? NotCheckedForMemory(first->name)
                                                                 : NotChecked(first->name);
            case ContentVerdict::kBroken:
                return CheckedBroken(first->name, more.stopsAt < 0 ? end : end + more.stopsAt);
            case ContentVerdict::kWhole:
            case ContentVerdict::kStructureOnly:
                result.verdict = Weaker(result.verdict, more.verdict);
                result.endsAt = end + (more.endsAt < 0 ? tail.Size() : more.endsAt);
                break;
        }
    }
}
