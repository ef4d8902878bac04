#include "carving/analysers/image/FileGIFAnalyser.h"

#include "carving/analysers/FileBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::uint32_t kLargestGap = 1024;  // stray bytes tolerated between two blocks

std::uint64_t ColourTableBytes(std::uint8_t packed) {
    return (packed & 0x80) ? 3ull << ((packed & 7) + 1) : 0;
}

// The walk over a GIF's blocks. Each step answers false when a read fails
// (the file is dropped) or sets `size` when it found the file's end.
class GifWalk {
public:
    GifWalk(IStorageDevice* device, std::int64_t startSector, bool version89a, std::uint64_t limit)
        : file_(device, startSector), version89a_(version89a), limit_(limit) {}

    bool Run(std::uint64_t start, std::uint64_t& size);
    // Where the walk last wanted a byte the device did not give (past its
    // end, or at a read that failed); 0 when every byte read.
    std::uint64_t Missed() const { return missed_; }

private:
    bool SkipExtensions();
    bool FindImage(bool& found);
    bool SkipImage(bool& ended);
    bool Read(std::uint64_t at) {
        const auto b = file_.Byte(at);
        if (b) byte_ = *b;
        else missed_ = at;
        return b.has_value();
    }

    FileBytes file_;
    bool version89a_;
    std::uint64_t limit_;
    std::uint64_t p_ = 0;
    std::uint8_t byte_ = 0;
    std::uint64_t missed_ = 0;
};

bool GifWalk::Run(std::uint64_t start, std::uint64_t& size) {
    // A walk that has not ended within ten times the largest carved file is
    // no GIF: the bound keeps a walk over foreign bytes from running to the
    // device's end.
    p_ = start;
    if (!Read(p_)) return false;
    while (p_ <= limit_) {
        if (byte_ == ';') {
            size = p_ + 1;
            return true;
        }
        bool found = false;
        if (!SkipExtensions() || !FindImage(found)) return false;
        if (!found) continue;  // the scan stopped at the trailer
        bool ended = false;
        if (!SkipImage(ended)) return false;
        if (ended) {
            size = p_ + 1;
            return true;
        }
    }
    return false;
}

bool GifWalk::SkipExtensions() {
    while (byte_ == '!') {
        p_ += 2;
        if (!Read(p_)) return false;
        while (byte_ != 0) {
            p_ += byte_ + 1u;
            if (!Read(p_)) return false;
        }
        p_ += 1;
        if (!Read(p_)) return false;
    }
    return true;
}

// Steps over up to kLargestGap stray bytes to the next image separator;
// `found` is false when the scan met the trailer (";" and a zero) instead.
bool GifWalk::FindImage(bool& found) {
    std::uint32_t gap = 0;
    if (!Read(p_)) return false;
    while (byte_ != ',') {
        if (version89a_ && byte_ == '!') {
            const auto jump = file_.Byte(p_ + gap + 2);
            if (!jump) {
                missed_ = p_ + gap + 2;
                return false;
            }
            p_ += *jump;
        }
        if (gap == kLargestGap) return false;
        ++gap;
        if (!Read(p_ + gap)) return false;
        if (byte_ == ';') {
            const auto next = file_.Byte(p_ + gap + 1);
            if (!next) {
                missed_ = p_ + gap + 1;
                return false;
            }
            if (*next == 0) break;
        }
    }
    p_ += gap;
    found = byte_ == ',';
    return true;
}

// The image descriptor, its colour table and its data sub-blocks. A read
// that fails inside the data ends the data there; `ended` tells that the
// byte after it could not be read either (the file ends).
bool GifWalk::SkipImage(bool& ended) {
    if (!file_.At(p_ + 5, 2) || !file_.At(p_ + 7, 2)) {
        missed_ = p_ + 9;
        return false;
    }
    if (!Read(p_ + 9)) return false;
    p_ += 10 + ColourTableBytes(byte_);
    p_ += 1;
    if (!Read(p_)) return false;
    while (byte_ != 0) {
        p_ += byte_ + 1u;
        if (!Read(p_)) break;
    }
    p_ += 1;
    ended = !Read(p_);
    return true;
}

}  // namespace

int FileGIFAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const platform::ByteReader r(sector);
    const auto version = r.U8(4);
    if ((version != '7' && version != '9') || r.U8(5) != 'a') return 0;
    record->SetTypeId(30);
    return 1;
}

int FileGIFAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record || !device) return 0;
    FileBytes head(device, record->GetStartSector());
    const auto screen = head.At(0, 13);
    if (!screen) return 0;
    GifWalk walk(device, record->GetStartSector(), screen->U8(4) == '9', Session().CarveLimit(10));
    std::uint64_t size = 0;
    if (!walk.Run(13 + ColourTableBytes(*screen->U8(10)), size)) return KeepCutAtEnd(record, device, walk.Missed()) ? 1 : 0;
    // An image whose data ran to the device's end has no trailer there: it
    // is kept to the end and is not known whole.
    if (walk.Missed() != 0 && KeepCutAtEnd(record, device, walk.Missed())) return 1;
    record->SetSize(static_cast<std::int64_t>(size));
    return 1;
}
