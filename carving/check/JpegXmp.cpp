#include "carving/check/JpegXmp.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

// The code units of a packet: its bytes, or its 16-bit units in the order
// its first two bytes show (one of them zero: a character of ASCII).
class PacketUnits {
public:
    explicit PacketUnits(platform::Bytes packet) : packet_(packet) {
        if (packet.size() >= 2 && ((packet[0] == 0) != (packet[1] == 0) || IsByteOrderMark(packet))) {
            width_ = 2;
            big_ = packet[0] == 0 || packet[0] == 0xFE;
        }
    }
    std::size_t Count() const { return packet_.size() / width_; }
    bool Wide() const { return width_ == 2; }
    std::uint32_t operator[](std::size_t i) const {
        if (width_ == 1) return packet_[i];
        const std::uint32_t a = packet_[2 * i], b = packet_[2 * i + 1];
        return big_ ? (a << 8 | b) : (b << 8 | a);
    }
    // Whether the units from `at` are `text`'s characters.
    bool Has(std::size_t at, std::string_view text) const {
        if (text.size() > Count() - at) return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if ((*this)[at + i] != static_cast<std::uint8_t>(text[i])) return false;
        return true;
    }
    // The odd byte of a packet of 16-bit units, zero when it is padding.
    bool OddByteIsZero() const { return packet_.size() % width_ == 0 || packet_.back() == 0; }

private:
    static bool IsByteOrderMark(platform::Bytes p) {
        return (p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE);
    }

    platform::Bytes packet_;
    std::size_t width_ = 1;
    bool big_ = false;
};

bool IsTextUnit(std::uint32_t u) { return u >= 0x20 || u == '\t' || u == '\n' || u == '\r'; }

// The characters after a UTF-8 lead byte; -1 for a byte that leads none.
int Continuations(std::uint32_t lead) {
    if (lead < 0x80) return 0;
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return -1;
}

// Whether the units before `end` are text: characters of their encoding
// (UTF-8 sequences whole, UTF-16 surrogates in pairs, no non-character),
// no control character but tab and line ends.
bool IsText(const PacketUnits& units, std::size_t end) {
    for (std::size_t i = 0; i < end; ++i) {
        const std::uint32_t u = units[i];
        if (!IsTextUnit(u)) return false;
        if (units.Wide()) {
            if (u == 0xFFFE || u == 0xFFFF || (u >= 0xDC00 && u <= 0xDFFF)) return false;
            if (u >= 0xD800 && u <= 0xDBFF && (++i >= end || units[i] < 0xDC00 || units[i] > 0xDFFF)) return false;
            continue;
        }
        const int more = Continuations(u);
        if (more < 0) return false;
        for (int k = 0; k < more; ++k)
            if (++i >= end || (units[i] & 0xC0) != 0x80) return false;
    }
    return true;
}
bool IsPaddingUnit(std::uint32_t u) { return u == 0 || u == ' ' || u == '\t' || u == '\n' || u == '\r'; }

// The last unit at which `text` starts; nothing when it does not.
std::optional<std::size_t> LastOf(const PacketUnits& units, std::string_view text, std::size_t from = 0) {
    for (std::size_t i = units.Count(); i-- > from;)
        if (units.Has(i, text)) return i;
    return std::nullopt;
}

// Where the packet's closing tag ends: its trailer's "?>", or past
// "</x:xmpmeta>" where it has no trailer after that (and no header that
// calls for one); nothing when it has neither.
std::optional<std::size_t> PacketEnd(const PacketUnits& units) {
    constexpr std::string_view kTrailer = "<?xpacket end";
    constexpr std::string_view kMeta = "</x:xmpmeta>";
    std::optional<std::size_t> end;
    if (const auto meta = LastOf(units, kMeta)) end = *meta + kMeta.size();
    const auto trailer = LastOf(units, kTrailer, end.value_or(0));
    if (!trailer) return LastOf(units, "<?xpacket begin") ? std::nullopt : end;
    for (std::size_t j = *trailer + kTrailer.size(); j < units.Count(); ++j)
        if (units.Has(j, "?>")) return j + 2;
    return end;
}

}  // namespace

SegmentWalk CheckXmpPacket(platform::Bytes packet) {
    const PacketUnits units(packet);
    const auto closed = PacketEnd(units);
    if (!closed) return SegmentWalk::kBroken;
    const std::size_t end = *closed;
    if (!IsText(units, end)) return SegmentWalk::kBroken;
    for (std::size_t i = end; i < units.Count(); ++i)
        if (!IsPaddingUnit(units[i])) return SegmentWalk::kBroken;
    return units.OddByteIsZero() ? SegmentWalk::kWalks : SegmentWalk::kBroken;
}

SegmentWalk CheckXmpPortion(platform::Bytes portion) {
    constexpr std::size_t kGuid = 32;
    if (portion.size() < kGuid + 8) return SegmentWalk::kBroken;
    const auto hex = [](std::uint8_t c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    if (!std::all_of(portion.begin(), portion.begin() + kGuid, hex)) return SegmentWalk::kBroken;
    const auto be32 = [&](std::size_t at) {
        return std::uint64_t{portion[at]} << 24 | std::uint64_t{portion[at + 1]} << 16 |
               std::uint64_t{portion[at + 2]} << 8 | portion[at + 3];
    };
    const platform::Bytes text = portion.subspan(kGuid + 8);
    if (be32(kGuid + 4) + text.size() > be32(kGuid)) return SegmentWalk::kBroken;
    return std::all_of(text.begin(), text.end(), IsTextUnit) ? SegmentWalk::kWalks : SegmentWalk::kBroken;
}
