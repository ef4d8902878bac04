#include "carving/check/Mp3Check.h"

#include <algorithm>
#include <string_view>

#include "carving/analysers/audio/MpegAudioFrameHeader.h"
#include "carving/check/Mp3InfoTag.h"
#include "carving/check/StreamCrc.h"

namespace {

constexpr const char* kMp3 = "MP3";
// Frames that must chain from the start for bytes without an ID3v2 tag to be
// taken as MPEG audio: chance makes a frame header of four bytes now and
// then, never eight chained ones.
constexpr int kFramesToKnow = 8;
// The trailers looked for at the end, one after another.
constexpr int kMostTrailers = 4;
// How far back from its end marker a Lyrics3 v1 block may start.
constexpr std::int64_t kLyrics3v1Bytes = 5100 + 11 + 9;

struct Frame {
    std::uint32_t length = 0;
    // The version, layer and sample rate bits: the same in every frame of a stream.
    std::uint32_t kind = 0;
    MpegAudioFrameHeader header;
};

std::optional<Frame> FrameOf(platform::Bytes b) {
    if (b.size() < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
    MpegAudioFrameHeader header;
    if (!header.Parse(b[0], b[1], b[2], b[3])) return std::nullopt;
    const std::uint32_t length = header.GetFrameLength();
    if (length < 4) return std::nullopt;
    return Frame{length, (std::uint32_t{b[1]} & 0x1E) << 8 | (b[2] & 0x0C), header};
}

bool IsUtf16Mark(platform::Bytes head) { return HasBytes(head, "\xFF\xFE") || HasBytes(head, "\xFE\xFF"); }

bool TextAt(CheckedBytes& bytes, std::int64_t at, std::string_view text) {
    if (at < 0) return false;
    const auto r = bytes.At(at, text.size());
    return r && HasBytes(r->bytes(), text);
}

// The start of the trailers at `end`: an ID3v1 tag, an APEv2 tag, a Lyrics3
// block (in the order taggers write them); `end` when there is none.
std::int64_t TrailersStart(CheckedBytes& bytes, std::int64_t end) {
    for (int i = 0; i < kMostTrailers; ++i) {
        if (end >= 128 && TextAt(bytes, end - 128, "TAG")) {
            end -= 128;
            continue;
        }
        if (end >= 32 && TextAt(bytes, end - 32, "APETAGEX")) {
            const auto footer = bytes.At(end - 32, 32);
            // A footer that does not read ends the walk; the fault kept decides.
            if (!footer) break;
            // The size counts the items and the footer; the header, when there, is 32 more.
            const std::int64_t size = std::int64_t{*footer->U32(12)} + ((*footer->U32(20) & 0x80000000u) ? 32 : 0);
            if (size < 32 || size > end) break;
            end -= size;
            continue;
        }
        if (end >= 15 && TextAt(bytes, end - 9, "LYRICS200")) {
            const auto digits = bytes.At(end - 15, 6);
            if (!digits) break;
            std::int64_t size = 0;
            bool number = true;
            for (const std::uint8_t c : digits->bytes()) {
                number = number && c >= '0' && c <= '9';
                size = size * 10 + (c - '0');
            }
            if (!number || size < 11 || size + 15 > end || !TextAt(bytes, end - 15 - size, "LYRICSBEGIN")) break;
            end -= 15 + size;
            continue;
        }
        if (end >= 20 && TextAt(bytes, end - 9, "LYRICSEND")) {
            const std::int64_t from = std::max<std::int64_t>(0, end - kLyrics3v1Bytes);
            const auto r = bytes.At(from, static_cast<std::size_t>(end - from));
            if (!r) break;
            const std::string_view text(reinterpret_cast<const char*>(r->bytes().data()), r->size());
            const std::size_t begin = text.rfind("LYRICSBEGIN");
            if (begin == std::string_view::npos) break;
            end = from + static_cast<std::int64_t>(begin);
            continue;
        }
        break;
    }
    return end;
}

// Past the ID3v2 tag at the start (0 when there is none), and whether there is one.
std::int64_t SkipId3v2(CheckedBytes& bytes, bool& tagged) {
    const auto tag = bytes.At(0, 10);
    tagged = tag && HasBytes(tag->bytes(), "ID3");
    if (!tagged) return 0;
    std::int64_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) size = (size << 7) | (*tag->U8(i) & 0x7F);
    return 10 + size + ((*tag->U8(5) & 0x10) ? 10 : 0);
}

// Past the zeros from `p` (at most kMostZeroPadding of them): the padding a
// tagger may leave after its tag.
std::int64_t SkipZeros(CheckedBytes& bytes, std::int64_t p) {
    const auto r = bytes.Chunk(p, static_cast<std::size_t>(kMostZeroPadding));
    std::int64_t n = 0;
    while (n < static_cast<std::int64_t>(r.size()) && r[static_cast<std::size_t>(n)] == 0) ++n;
    return p + n;
}

// Whether `text` lies in the bytes from `from` to `to`.
bool HoldsText(CheckedBytes& bytes, std::int64_t from, std::int64_t to, std::string_view text) {
    const auto length = static_cast<std::int64_t>(text.size());
    for (std::int64_t at = from; to - at >= length;) {
        const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(CheckedBytes::kWindow), to - at);
        const auto r = bytes.At(at, static_cast<std::size_t>(n));
        if (!r) return false;
        const std::string_view part(reinterpret_cast<const char*>(r->bytes().data()), r->size());
        if (part.find(text) != std::string_view::npos) return true;
        at += n - length + 1;
    }
    return false;
}

// What the walk learns of the frames' own checks: the encoder's info tag in
// the first frame, and the first protected frame whose CRC does not match.
struct FrameChecks {
    std::optional<Mp3InfoTag> tag;
    std::int64_t tagFrame = -1;
    std::int64_t audio = -1;  // the first frame after the tag's
    std::int64_t badCrc = -1;
};

// Reads the first frame's tag, or compares a protected frame's CRC; false
// when a read fails.
bool CheckFrame(CheckedBytes& bytes, std::int64_t p, const Frame& frame, bool first, FrameChecks& checks) {
    const auto covered = ProtectedBytes(frame.header);
    const bool crc = frame.header.crcProtected && covered && checks.badCrc < 0;
    if (!first && !crc) return true;
    // A frame the file's end cuts is the walk's to tell.
    const std::int64_t wanted = first ? frame.length : 6 + static_cast<std::int64_t>(covered.value_or(0));
    const std::int64_t want = std::min(wanted, bytes.Size() - p);
    const auto body = bytes.At(p, static_cast<std::size_t>(want));
    if (!body) return false;
    // The tag's frame holds no audio: the tag's own CRC speaks for it.
    const bool xing = first && HoldsXingTag(body->bytes(), frame.header);
    if (first) {
        checks.tag = ReadMp3InfoTag(body->bytes(), frame.header);
        checks.tagFrame = p;
        checks.audio = p + frame.length;
    }
    if (crc && !xing && want >= 6 + static_cast<std::int64_t>(*covered) && !FrameCrcMatches(body->bytes(), *covered))
        checks.badCrc = p;
    return true;
}

// Whether the music CRC of the encoder's info tag matches the audio frames
// from the first one to `end`; nothing when a read fails.
std::optional<bool> MusicMatches(CheckedBytes& bytes, const FrameChecks& checks, std::int64_t end) {
    std::uint16_t crc = 0;
    for (std::int64_t at = checks.audio; at < end;) {
        const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(CheckedBytes::kWindow), end - at);
        const auto r = bytes.At(at, static_cast<std::size_t>(n));
        if (!r) return std::nullopt;
        crc = MusicCrc(r->bytes(), crc);
        at += n;
    }
    return crc == checks.tag->musicCrc;
}

// The verdict on frames that cover the file to its trailers. Whole only when
// the encoder's info tag speaks for these frames (they end where its music
// length says) and its music CRC matches them; damaged from the first audio
// frame when it does not, unless a gain tool has noted that it changed the
// audio after the encoder (its CRC then speaks for other bytes). Without
// such a tag the chain is a walk of blocks: structure only.
ContentCheckResult MusicVerdict(CheckedBytes& bytes, const FrameChecks& checks, std::int64_t framesEnd,
                                std::int64_t tagsEnd, std::int64_t audioEnd) {
    if (!checks.tag || checks.tagFrame + checks.tag->musicLength != framesEnd || checks.audio > framesEnd)
        return CheckedStructure(kMp3, bytes.Size());
    const auto matches = MusicMatches(bytes, checks, framesEnd);
    if (!matches) return ReadFailed(bytes, kMp3, checks.audio);
    if (*matches) return CheckedWhole(kMp3, bytes.Size());
    constexpr std::string_view kGainChanged = "MP3GAIN_UNDO";
    if (HoldsText(bytes, 0, tagsEnd, kGainChanged) || HoldsText(bytes, audioEnd, bytes.Size(), kGainChanged))
        return CheckedStructure(kMp3, bytes.Size());
    if (bytes.GetFault() == CheckedBytes::Fault::kUnreadable || bytes.Stopped()) return NotChecked(kMp3);
    return CheckedBroken(kMp3, checks.audio);
}

// A chain whose frames stop at `stop` before the file's end, `last` the
// frame before (its length, read from its header, may be what is wrong).
// Their data is seen only by the encoder's music CRC, when there is one:
// it sees a change but not where, so the damage is placed from the first
// audio frame; when the music lies inside the file and its CRC matches,
// the audio is the encoder's and the damage lies after it. A music length
// the file does not hold leaves the CRC unread, the frames before the stop
// as much in doubt. Without a tag, the headers are all the check sees.
ContentCheckResult ChainBroken(CheckedBytes& bytes, const FrameChecks& checks, std::int64_t last, std::int64_t stop) {
    if (!checks.tag || checks.audio >= stop) return CheckedBroken(kMp3, last);
    const std::int64_t musicEnd = checks.tagFrame + checks.tag->musicLength;
    if (musicEnd >= checks.audio && musicEnd <= bytes.Size()) {
        const auto matches = MusicMatches(bytes, checks, musicEnd);
        if (!matches) return ReadFailed(bytes, kMp3, checks.audio);
        if (*matches) return CheckedBroken(kMp3, std::max(last, std::min(stop, musicEnd)));
    }
    return CheckedBroken(kMp3, checks.audio);
}

}  // namespace

bool OpensAsMp3(platform::Bytes head) {
    if (IsUtf16Mark(head)) return false;
    return HasBytes(head, "ID3") || FrameOf(head).has_value();
}

ContentCheckResult CheckMp3(CheckedBytes& bytes) {
    bool tagged = false;
    std::int64_t p = SkipId3v2(bytes, tagged);
    if (p > bytes.Size()) return CheckedBroken(kMp3, bytes.Size());
    const std::int64_t tagsEnd = p;
    if (tagged) p = SkipZeros(bytes, p);
    const std::int64_t audioEnd = TrailersStart(bytes, bytes.Size());
    if (bytes.GetFault() == CheckedBytes::Fault::kUnreadable || bytes.Stopped()) return NotChecked(kMp3);
    int frames = 0;
    std::uint32_t kind = 0;
    std::int64_t last = p;
    FrameChecks checks;
    while (p < audioEnd) {
        const auto head = bytes.At(p, static_cast<std::size_t>(std::min<std::int64_t>(4, bytes.Size() - p)));
        if (!head) return ReadFailed(bytes, kMp3, p);
        const auto frame = FrameOf(head->bytes());
        if (!frame || (frames > 0 && frame->kind != kind)) break;
        if (!CheckFrame(bytes, p, *frame, frames == 0, checks)) return ReadFailed(bytes, kMp3, p);
        kind = frame->kind;
        last = p;
        p += frame->length;
        ++frames;
        if ((frames & 1023) == 0 && bytes.Stopped()) return NotChecked(kMp3);
    }
    // Too few frames to tell MPEG audio from chance, with no tag to say so.
    if (!tagged && frames < kFramesToKnow) return {};
    // A protected frame whose bytes are not those its CRC was taken over.
    if (checks.badCrc >= 0) return CheckedBroken(kMp3, checks.badCrc);
    // Cut in the last frame, or in the ID3v1 tag after it.
    if (p > bytes.Size() || (p < audioEnd && audioEnd - p < 128 && TextAt(bytes, p, "TAG")))
        return CheckedBroken(kMp3, bytes.Size());
    // The last frame runs into what reads as a trailer: it is cut.
    if (p > audioEnd) return ChainBroken(bytes, checks, last, last);
    if (frames == 0 || (p < audioEnd && !IsZeroPadding(bytes, p, audioEnd))) {
        if (bytes.GetFault() == CheckedBytes::Fault::kUnreadable) return NotChecked(kMp3);
        // Where no header follows the last frame, that frame's own header
        // (its length) may be what is wrong: the damage is placed from it.
        return ChainBroken(bytes, checks, frames > 0 ? last : p, p);
    }
    return MusicVerdict(bytes, checks, p, tagsEnd, audioEnd);
}
