/*
 * Inflates a byte span into a string in chunks, so memory grows with the output produced and ends
 * at the caller's limit. InflateStream owns the zlib state; the loop feeds it input and room until
 * zlib reports anything but progress.
 */
#include "browser/preview/BoundedInflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace FileSelCtrl {

namespace {

// inflateEnd however the inflation ends.
class InflateStream {
public:
    explicit InflateStream(DeflateWrapping wrapping) {
        // Negative window bits make zlib expect raw deflate, without header or checksum.
        ok_ = inflateInit2(&stream_, wrapping == DeflateWrapping::kRaw ? -MAX_WBITS : MAX_WBITS) == Z_OK;
    }
    ~InflateStream() {
        if (ok_) inflateEnd(&stream_);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
    bool Ok() const { return ok_; }
    z_stream& Get() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

std::string InflateBounded(std::span<const std::uint8_t> data, DeflateWrapping wrapping, std::size_t limit) {
    std::string out;
    InflateStream inflater(wrapping);
    if (!inflater.Ok() || data.empty() || limit == 0) return out;
    z_stream& z = inflater.Get();
    std::size_t fed = 0;
    while (out.size() < limit) {
        if (z.avail_in == 0) {
            if (fed >= data.size()) break;
            // avail_in is a uInt, so longer input goes in by pieces.
            const std::size_t piece = std::min<std::size_t>(data.size() - fed, std::numeric_limits<uInt>::max());
            z.next_in = const_cast<Bytef*>(data.data() + fed);
            z.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        const std::size_t before = out.size();
        // With a limit of 100000 the first round offers 65536 bytes, the second 34464.
        const std::size_t room = std::min(kChunk, limit - before);
        out.resize(before + room);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        z.avail_out = static_cast<uInt>(room);
        const int result = inflate(&z, Z_NO_FLUSH);
        // Cuts off the room inflate left unused, before the result is looked at, so a failing
        // round keeps its output too.
        out.resize(before + room - z.avail_out);
        // A dictionary no found file can name, bad data, or no way on.
        if (result != Z_OK) break;
    }
    return out;
}

}  // namespace FileSelCtrl
