#include "carving/check/Mp3Check.h"

#include "carving/analysers/audio/MpegAudioFrameHeader.h"
#include "carving/check/StreamCrc.h"

namespace {

constexpr const char* kMp3 = "MP3";
// Frames that must chain after a break for the stream to be taken to go on.
constexpr int kFramesThatGoOn = 4;
// How far past a break further frames are looked for.
constexpr std::int64_t kLookPastBreak = 1 << 20;

std::optional<std::uint32_t> FrameLength(platform::Bytes b) {
    if (b.size() < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
    MpegAudioFrameHeader header;
    if (!header.Parse(b[0], b[1], b[2], b[3])) return std::nullopt;
    const std::uint32_t length = header.GetFrameLength();
    if (length < 4) return std::nullopt;
    return length;
}

// Whether `count` frames chain from `at`.
bool FramesChain(CheckedBytes& bytes, std::int64_t at, int count) {
    for (int i = 0; i < count; ++i) {
        const auto head = bytes.At(at, 4);
        if (!head) return false;
        const auto length = FrameLength(head->bytes());
        if (!length) return false;
        at += *length;
    }
    return true;
}

// Where the next run of chained frames after `from` starts, looked for up
// to kLookPastBreak on.
std::optional<std::int64_t> FramesAfter(CheckedBytes& bytes, std::int64_t from) {
    const std::int64_t end = std::min(bytes.Size(), from + kLookPastBreak);
    for (std::int64_t p = from; p + 4 <= end;) {
        const auto chunk = bytes.At(p, static_cast<std::size_t>(std::min<std::int64_t>(4096, end - p)));
        if (!chunk) return std::nullopt;
        const platform::Bytes b = chunk->bytes();
        std::optional<std::int64_t> sync;
        for (std::size_t i = 0; i + 1 < b.size(); ++i)
            if (b[i] == 0xFF && (b[i + 1] & 0xE0) == 0xE0) {
                sync = p + static_cast<std::int64_t>(i);
                break;
            }
        if (!sync) {
            p += static_cast<std::int64_t>(b.size()) - 1;
            continue;
        }
        if (FramesChain(bytes, *sync, kFramesThatGoOn)) return sync;
        p = *sync + 1;
    }
    return std::nullopt;
}

std::int64_t SkipId3v2(CheckedBytes& bytes) {
    const auto tag = bytes.At(0, 10);
    if (!tag || !HasBytes(tag->bytes(), "ID3")) return 0;
    std::int64_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) size = (size << 7) | (*tag->U8(i) & 0x7F);
    return 10 + size + ((*tag->U8(5) & 0x10) ? 10 : 0);
}

}  // namespace

bool OpensAsMp3(platform::Bytes head) { return HasBytes(head, "ID3") || FrameLength(head).has_value(); }

ContentCheckResult CheckMp3(CheckedBytes& bytes) {
    std::int64_t p = SkipId3v2(bytes);
    if (p > bytes.Size()) return CheckedBroken(kMp3, bytes.Size());
    int frames = 0;
    while (p < bytes.Size()) {
        const auto head = bytes.At(p, static_cast<std::size_t>(std::min<std::int64_t>(4, bytes.Size() - p)));
        if (!head) return ReadFailed(bytes, kMp3, p);
        const auto length = FrameLength(head->bytes());
        if (!length) break;
        if (*length > bytes.Size() - p) return CheckedBroken(kMp3, bytes.Size());
        p += *length;
        ++frames;
        if ((frames & 1023) == 0 && bytes.Stopped()) return NotChecked(kMp3);
    }
    if (frames == 0) return CheckedBroken(kMp3, p);
    if (const auto tag = bytes.At(p, 3); tag && HasBytes(tag->bytes(), "TAG")) {
        if (p + 128 > bytes.Size()) return CheckedBroken(kMp3, bytes.Size());
        return CheckedWhole(kMp3);
    }
    if (p < bytes.Size() && FramesAfter(bytes, p)) return CheckedBroken(kMp3, p);
    if (bytes.Stopped() || bytes.GetFault() == CheckedBytes::Fault::kUnreadable) return NotChecked(kMp3);
    return CheckedWhole(kMp3);
}
