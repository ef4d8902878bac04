/*
 * Serves bounded reads to the format checks: At tests a range against the size, answers from the
 * loaded window or has Load refill it, and keeps a fault when it cannot. Chunk builds on At for
 * callers that take whatever is left. ReadFailed turns the kept fault into a verdict, so it has to
 * be asked before another read changes that fault. CheckPartWithin stacks a second reader on a
 * CheckedPart, whose reads go back through the whole's window, and charges the part's work to the
 * whole.
 */
#include "carving/check/CheckedBytes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/scan/StopToken.h"

std::uint64_t CheckedBytes::WorkBoundOf(std::int64_t size) {
    const auto bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, size));
    // The cap of 2^48 bytes keeps the product at 2^54, so the sum cannot wrap. A file of 1 MiB may
    // cost 256 Mi + 64 Mi = 320 Mi units.
    return kBaseWork + kWorkPerByte * std::min<std::uint64_t>(bytes, std::uint64_t{1} << 48);
}

CheckedBytes::CheckedBytes(IContentSource& source, const StopToken* stop)
    : CheckedBytes(source, stop, WorkBoundOf(source.Size())) {}

CheckedBytes::CheckedBytes(IContentSource& source, const StopToken* stop, std::uint64_t workBound)
    : source_(source), stop_(stop), size_(std::max<std::int64_t>(0, source.Size())), workBound_(workBound) {}

bool CheckedBytes::Spend(std::uint64_t units) {
    // Kept at most one past the bound, so no count of units can wrap it.
    spent_ += std::min(units, workBound_ + 1 - spent_);
    // With a bound of 100 and 90 spent, 10 more units still pass; 50 more add only 11, and the
    // resulting 101 marks the bound as passed.
    if (spent_ > workBound_) fault_ = Fault::kOverBound;
    return fault_ != Fault::kOverBound;
}

bool CheckedBytes::Stopped() {
    if (stop_ && stop_->IsStopped()) fault_ = Fault::kStopped;
    return fault_ == Fault::kStopped;
}

bool CheckedBytes::Load(std::int64_t offset, std::size_t count) {
    if (Stopped()) return false;
    const auto left = static_cast<std::uint64_t>(size_ - offset);
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max(count, kWindow)));
    if (window_.size() < length) window_.resize(length);
    // Emptied before the read overwrites the buffer, so a failed read leaves no stale bytes for At
    // to serve.
    windowLength_ = 0;
    // A window that does not read may still hold the bytes wanted: those alone are read again.
    if (!source_.Read(offset, std::span<std::uint8_t>(window_.data(), length)) &&
        (length <= count || !source_.Read(offset, std::span<std::uint8_t>(window_.data(), length = count)))) {
        if (fault_ == Fault::kNone) fault_ = Fault::kUnreadable;
        return false;
    }
    windowAt_ = offset;
    windowLength_ = length;
    return true;
}

std::optional<platform::ByteReader> CheckedBytes::At(std::int64_t offset, std::size_t count) {
    if (fault_ == Fault::kUnreadable || fault_ == Fault::kStopped || fault_ == Fault::kOverBound) return std::nullopt;
    // Comparing with size_ - offset, once offset is known to lie in 0..size_, avoids a sum of
    // offset and count that could overflow. Zero bytes at the very end are allowed.
    if (offset < 0 || offset > size_ || count > static_cast<std::uint64_t>(size_ - offset)) {
        if (fault_ == Fault::kNone) fault_ = Fault::kPastEnd;
        return std::nullopt;
    }
    // With 100 bytes loaded from 1000 on, 10 bytes at 1090 are served from the window, while 11
    // make it load again from 1090.
    const bool loaded = offset >= windowAt_ && static_cast<std::uint64_t>(offset - windowAt_) <= windowLength_ &&
                        count <= windowLength_ - static_cast<std::size_t>(offset - windowAt_);
    if (!loaded && !Load(offset, count)) return std::nullopt;
    // Clears an earlier kPastEnd, so a check may probe beyond the end and go on with reads inside
    // the file.
    fault_ = Fault::kNone;
    return platform::ByteReader(
        std::span<const std::uint8_t>(window_.data() + (offset - windowAt_), count));
}

std::span<const std::uint8_t> CheckedBytes::Chunk(std::int64_t offset, std::size_t most) {
    // Leaves the fault as it was, which lets InflateRun tell the end of the file from a failed
    // read.
    if (offset < 0 || offset >= size_) return {};
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(most, static_cast<std::uint64_t>(size_ - offset)));
    const auto r = At(offset, count);
    return r ? r->bytes() : std::span<const std::uint8_t>{};
}

ContentCheckResult CheckedWhole(const char* format, std::int64_t end) {
    return {ContentVerdict::kWhole, format, -1, end};
}

ContentCheckResult CheckedStructure(const char* format, std::int64_t end) {
    return {ContentVerdict::kStructureOnly, format, -1, end};
}

ContentCheckResult CheckedBroken(const char* format, std::int64_t at) { return {ContentVerdict::kBroken, format, at}; }

ContentCheckResult NotChecked(const char* format) { return {ContentVerdict::kNotChecked, format, -1}; }

ContentCheckResult NotCheckedForMemory(const char* format) {
    ContentCheckResult result = NotChecked(format);
    result.notCheckedWhy = kNeedsMoreMemoryWhy;
    return result;
}

ContentCheckResult ReadFailed(const CheckedBytes& bytes, const char* format, std::int64_t at) {
    switch (bytes.GetFault()) {
        // The damage is where the file ends, not where the read began: 20 bytes wanted at 4990 of
        // a 5000-byte file give broken at 5000.
        case CheckedBytes::Fault::kPastEnd: return CheckedBroken(format, bytes.Size());
        case CheckedBytes::Fault::kUnreadable:
        case CheckedBytes::Fault::kStopped:
        case CheckedBytes::Fault::kOverBound: return NotChecked(format);
        case CheckedBytes::Fault::kNone: break;
    }
    return CheckedBroken(format, at);
}

bool IsZeroPadding(CheckedBytes& bytes, std::int64_t from, std::int64_t to) {
    // Exactly 4096 bytes still pass, and so does an empty range inside the file.
    if (from < 0 || to < from || to - from > kMostZeroPadding) return false;
    const auto r = bytes.At(from, static_cast<std::size_t>(to - from));
    if (!r) return false;
    const platform::Bytes b = r->bytes();
    return std::all_of(b.begin(), b.end(), [](std::uint8_t c) { return c == 0; });
}

bool CheckedPart::Read(std::int64_t offset, std::span<std::uint8_t> out) {
    // Tested against the part's own size, since the whole would read on into the bytes that follow
    // the part.
    if (offset < 0 || offset > size_ || out.size() > static_cast<std::uint64_t>(size_ - offset)) return false;
    const auto r = whole_.At(start_ + offset, out.size());
    if (!r) return false;
    if (!out.empty()) std::memcpy(out.data(), r->bytes().data(), out.size());
    return true;
}

ContentCheckResult CheckPartWithin(CheckedBytes& whole, std::int64_t start, std::int64_t size,
                                   std::uint64_t mostWork,
                                   const std::function<ContentCheckResult(CheckedBytes&)>& check) {
    CheckedPart part(whole, start, size);
    const std::uint64_t left = whole.WorkBound() - std::min(whole.WorkBound(), whole.Spent());
    // With a bound of 1000, 400 spent and mostWork 100, the part gets 100 units. Overspending them
    // brings the whole to 501 and ends only this part's check.
    CheckedBytes bytes(part, whole.StopOf(), std::min(left, mostWork));
    const ContentCheckResult result = check(bytes);
    whole.Spend(bytes.Spent());
    // Here the part's verdict rests on bytes it never got or on work cut off, so it is dropped. A
    // part's own kPastEnd is not listed: a structure running past the part's end is a real
    // finding.
    if (whole.Stopped() || bytes.GetFault() == CheckedBytes::Fault::kUnreadable ||
        bytes.GetFault() == CheckedBytes::Fault::kOverBound)
        return NotChecked(result.format.c_str());
    return result;
}

ContentCheckResult CheckPart(CheckedBytes& whole, std::int64_t start, std::int64_t size,
                             const std::function<ContentCheckResult(CheckedBytes&)>& check) {
    return CheckPartWithin(whole, start, size, std::numeric_limits<std::uint64_t>::max(), check);
}
