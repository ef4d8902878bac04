/*
 * Inflates a deflate stream only to measure it. Input comes chunk by chunk from the checked bytes,
 * each buffer of output is charged as work, added to the CRC and then overwritten, and the run
 * ends at the stream's end, the limit, a fault or bad data. The outcome starts as kCorrupt, so a
 * plain early return means the stream did not end properly.
 */
#include "carving/check/InflateRun.h"

#include <algorithm>
#include <array>
#include <zlib.h>

namespace {

// The inflate state for one run, ended on every path.
class RawInflate {
public:
    // Negative window bits make zlib expect raw deflate, without header or Adler-32.
    explicit RawInflate(bool wrapped) { ok_ = inflateInit2(&z_, wrapped ? MAX_WBITS : -MAX_WBITS) == Z_OK; }
    ~RawInflate() {
        if (ok_) inflateEnd(&z_);
    }
    RawInflate(const RawInflate&) = delete;
    RawInflate& operator=(const RawInflate&) = delete;
    bool Ok() const { return ok_; }
    z_stream& Stream() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

// What one run holds: zlib's state and window, and the bytes given at once.
constexpr std::uint64_t kInflateBytes = std::uint64_t{96} << 10;

}  // namespace

InflateResult InflateRun(CheckedBytes& bytes, std::int64_t at, std::uint64_t limit, bool zlibWrapped) {
    InflateResult result;
    // Declared before the inflater, so the memory stays counted until inflateEnd has run.
    CheckMemory::Counted held(bytes.Memory());
    if (!bytes.Hold(held, kInflateBytes)) {
        result.outcome = InflateResult::Outcome::kReadFault;
        return result;
    }
    RawInflate inflater(zlibWrapped);
    if (!inflater.Ok()) return result;
    z_stream& z = inflater.Stream();
    std::array<std::uint8_t, 32 * 1024> out{};
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t fed = 0;
    while (true) {
        if (fed >= limit) return result;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(limit - fed, CheckedBytes::kWindow));
        const auto in = bytes.Chunk(at + static_cast<std::int64_t>(fed), want);
        if (in.empty()) {
            if (bytes.GetFault() != CheckedBytes::Fault::kNone) result.outcome = InflateResult::Outcome::kReadFault;
            return result;
        }
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        int status = Z_OK;
        // A full output buffer may hide more output even when no input is left: 40000 bytes
        // pending take one round of 32768 and another of 7232.
        while (status == Z_OK && (z.avail_in > 0 || z.avail_out == 0)) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            const std::size_t made = out.size() - z.avail_out;
            // Each byte given is work: a stream that gives more than the
            // check's bound is not inflated to its end.
            if (!bytes.Spend(made * kInflatedByteWork)) {
                result.outcome = InflateResult::Outcome::kReadFault;
                return result;
            }
            crc = crc32(crc, out.data(), static_cast<uInt>(made));
            result.size += made;
            // If the output had filled exactly, the extra round makes no progress and reports
            // Z_BUF_ERROR; that only asks for more input.
            if (status == Z_BUF_ERROR && z.avail_in == 0) status = Z_OK;
        }
        // Only consumed bytes count, so packed stops right at the stream's end: 65536 fed before,
        // then 5536 used of a full chunk, give 71072.
        fed += in.size() - z.avail_in;
        result.packed = fed;
        if (status == Z_STREAM_END) {
            result.outcome = InflateResult::Outcome::kEnded;
            result.crc = static_cast<std::uint32_t>(crc);
            return result;
        }
        if (status != Z_OK) return result;
        if (z.avail_in > 0) return result;
    }
}
