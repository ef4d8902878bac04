// The directory walk of FileTIFAnalyser: the main directory chain, the
// sub-directories it links to, and the strips and tiles whose ends size the file.
#include <algorithm>
#include <array>
#include <cctype>

#include "carving/analysers/photo/FileTIFAnalyser.h"
#include "carving/analysers/photo/TiffCursor.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::uint64_t kRafShift = 160;
constexpr std::uint32_t kMaxEntries = 512;
// Sub-directories walked per file, counted over all nesting and chains.
constexpr int kMaxSubDirectories = 15;
// Tiles whose ends are read: a picture of more has its last ones read.
constexpr std::uint64_t kMostTilesRead = 65536;
// Tile ends read in one walk, over all its directories: a directory that
// lists its tile byte counts again and again (each entry would read the
// arrays anew) costs no more than sixteen pictures of the most tiles read.
constexpr std::uint64_t kMostTilesPerWalk = 16 * kMostTilesRead;
// Tile offsets read at a time before their byte counts, so that the window
// loads each array's bytes once rather than once for every tile when the
// two arrays lie in different blocks.
constexpr std::size_t kTileRun = 4096;

bool StartsWithNikon(const std::string& model) {
    std::string upper = model;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return upper == "NIKON" || model.rfind("NIKON", 0) == 0;
}

}  // namespace

std::optional<std::string> FileTIFAnalyser::EntryText(TiffCursor& cursor, const Entry& e) const {
    if (e.size > 4) return cursor.Text(e.value);
    // A text of up to four bytes lies in the value field itself.
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const int shift = cursor.BigEndian() ? 24 - 8 * i : 8 * i;
        const char c = static_cast<char>((e.raw >> shift) & 0xFF);
        if (c == 0) break;
        text += c;
    }
    return text;
}

std::optional<std::vector<FileTIFAnalyser::Entry>> FileTIFAnalyser::ReadEntries(TiffCursor& cursor, std::uint64_t dir,
                                                                               std::uint32_t count, bool all) const {
    // Copied out first: reads made for one entry may move the window.
    std::vector<Entry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = dir + 2 + 12 * std::uint64_t{i};
        const auto tag = cursor.U16(at), type = cursor.U16(at + 2);
        const auto count32 = cursor.U32(at + 4), value = cursor.U32(at + 8);
        if (!tag || !type || !count32 || !value) {
            if (all) return std::nullopt;
            break;
        }
        Entry e{*tag, *type, *count32, *value, *value + (raf_ ? kRafShift : 0), 0};
        e.size = TiffTypeSize(e.type) * e.count;
        entries.push_back(e);
    }
    return entries;
}

FileTIFAnalyser::Outcome FileTIFAnalyser::WalkMainDirectories(TiffCursor& cursor, std::uint64_t dir) {
    const std::uint64_t fourL = 4 * SizeLimit();
    bool contiguous = true;
    std::uint64_t previousNext = 0;
    for (;;) {
        if (dir > fourL || dirEndMark_ > fourL) return Outcome::Abort;
        // A directory the device does not hold (it lies past the device's
        // end, as a directory written after the image data does when the
        // device cuts the file) still says the file reaches it: the size
        // walk cuts the file at the device's end and lists it as not whole.
        const auto count = cursor.U16(dir);
        if (!count) {
            Raise(dir + 2);
            return Outcome::Abort;
        }
        if (*count == 0 || *count > kMaxEntries) return Outcome::Abort;
        if (dirEndMark_ < dir + 2)
            dirEndMark_ = dir + 2;
        else if (contiguous)
            dirEndMark_ += 2;
        if (contiguous) dirEndMark_ += 12 * std::uint64_t{*count};
        const auto entries = ReadEntries(cursor, dir, *count, true);
        if (!entries) {
            Raise(dir + 2 + 12 * std::uint64_t{*count});
            return Outcome::Abort;
        }
        for (const Entry& e : *entries) {
            if (const Outcome o = HandleMainEntry(cursor, e); o != Outcome::Go) return o;
        }
        if (raf_) return Outcome::RafDone;
        const std::uint64_t after = dir + 2 + 12 * std::uint64_t{*count};
        const auto next = cursor.U32(after);
        if (!next) return Outcome::Finish;
        if (*next != 0 && *next <= previousNext) return Outcome::Finish;
        contiguous = after < *next;
        dirEndMark_ = std::max(dirEndMark_ + 4, std::uint64_t{*next});
        if (*next == 0) return Outcome::Finish;
        previousNext = *next;
        dir = *next;
    }
}

FileTIFAnalyser::Outcome FileTIFAnalyser::HandleMainEntry(TiffCursor& cursor, const Entry& e) {
    // Texts (Make, Model, DateTime) of four bytes or less lie in the value
    // field, which is then no offset: only longer ones raise the end.
    if (e.size > 4) Raise(e.value + e.size);
    const std::uint64_t dataEnd = e.value + e.size;
    switch (e.tag) {
    case 46: {  // an embedded JPEG of the Panasonic kind
        const auto k = cursor.U32Stored(e.value + 16);
        if (!k) break;
        WalkSubDirectory(cursor, e.value + 12 + *k, e.value + 12);
        Raise(dataEnd);
        break;
    }
    case 271: {
        const auto make = EntryText(cursor, e);
        if (!make) return Outcome::Zero;
        make_ = *make;
        if (make_.find("EPSON") != std::string::npos) epson_ = true;
        break;
    }
    case 272: {
        const auto model = EntryText(cursor, e);
        if (!model) return Outcome::Zero;
        modelSeen_ = true;
        text1_ = model->size() > 40 ? std::string() : MakeValidFileName(*model);
        codeText_ = text1_;
        if (raf_) return Outcome::RafDone;
        if (text1_.size() > 4 && StartsWithNikon(*model)) nikon_ = true;
        if (text1_.size() > 8 && text1_.rfind("DSLR-A100", 0) == 0) sonyA100_ = true;
        break;
    }
    case 273:
    case 513: stripOffset_ = ReadStripOffset(cursor, e, 0); break;
    case 279:
    case 514:
        stripLength_ = ReadStripByteCount(cursor, e, 0);
        if (stripLength_ == 0) stripOffset_ = 0;
        Raise(stripOffset_ + stripLength_);
        break;
    case 306: {
        const auto date = EntryText(cursor, e);
        if (!date) return Outcome::Zero;
        text2_ = *date;
        break;
    }
    case 324:
        Raise(dataEnd);
        RecordTileOffsets(e, e.value);
        break;
    case 325:
        Raise(dataEnd);
        RecordTileByteCounts(cursor, e, e.value);
        break;
    case 330:
        Raise(dataEnd);
        if (sonyA100_) {
            sonyDataPos_ = e.value;
            break;
        }
        if (TiffTypeSize(e.type) == 0 || e.count > kMaxEntries) break;
        for (std::uint64_t i = 0; i < e.count; ++i) {
            if (!cursor.U32(e.value)) break;
            std::uint64_t sub = e.value;
            if (e.size > 4) {
                const auto element = cursor.U32(e.value + i * TiffTypeSize(e.type));
                if (!element) break;
                sub = *element + (raf_ ? kRafShift : 0);
            }
            WalkSubDirectory(cursor, sub, 0);
        }
        break;
    case 33723: {
        if (const auto n = cursor.U32(e.value)) Raise(e.value + *n);
        Raise(dataEnd);
        break;
    }
    case 34665:
        Raise(dataEnd);
        WalkSubDirectory(cursor, e.value, 0);
        break;
    case 37724:
        if (dataEnd > end_) {
            end_ = dataEnd;
            dirEndMark_ = std::max(dirEndMark_, end_);
        }
        break;
    case 50706: dng_ = true; break;
    case 50740: {
        if (!sonyA100_) break;
        const auto m = cursor.U16(e.value + 4);
        if (!m) break;
        const auto length = cursor.U32Stored(e.value + *m + 4);
        if (!length) break;
        sonyDataLen_ = *length;
        Raise(sonyDataPos_ + sonyDataLen_);
        break;
    }
    default: break;
    }
    return Outcome::Go;
}

void FileTIFAnalyser::WalkSubDirectory(TiffCursor& cursor, std::uint64_t dir, std::uint64_t base) {
    // Each directory of a sub-directory chain counts, so a chain that points
    // back at itself ends with the count.
    while (dir != 0 && ++subDirectories_ <= kMaxSubDirectories) {
        const auto count = cursor.U16(dir);
        if (!count || *count > kMaxEntries) return;
        const auto entries = ReadEntries(cursor, dir, *count, false);
        for (const Entry& e : *entries) HandleSubEntry(cursor, e, base);
        const std::uint64_t after = dir + 2 + 12 * std::uint64_t{*count};
        const auto next = cursor.U32(after);
        if (!next) return;
        std::uint64_t n = *next;
        if (n != 0) n += base + (raf_ ? kRafShift : 0);
        Raise(after + 4);
        Raise(stripOffset_ + stripLength_);
        dir = n;
    }
}

void FileTIFAnalyser::HandleSubEntry(TiffCursor& cursor, const Entry& e, std::uint64_t base) {
    if (e.size > 4) Raise(e.value + e.size);
    switch (e.tag) {
    case 273:
    case 513: stripOffset_ = ReadStripOffset(cursor, e, base) + base; break;
    case 279:
    case 514:
        stripLength_ = ReadStripByteCount(cursor, e, base);
        Raise(stripOffset_ + stripLength_);
        break;
    case 324: RecordTileOffsets(e, e.value + base); break;
    case 325: RecordTileByteCounts(cursor, e, e.value + base); break;
    case 640:
    case 33723: Raise(e.value + base + e.size); break;
    case 36867:
        if (const auto date = cursor.Text(e.value + base); date && text2_.empty()) text2_ = *date;
        break;
    case 34665:
        Raise(e.value + base + e.size);
        WalkSubDirectory(cursor, e.value + base, base);
        break;
    case 37500: WalkSubDirectory(cursor, e.value + base, nikon_ ? 18 : epson_ ? 8 : 0); break;
    case 50706: dng_ = true; break;
    default: break;
    }
}

void FileTIFAnalyser::RecordTileOffsets(const Entry& e, std::uint64_t position) {
    tileOffsetsPos_ = position;
    tileCount_ = e.count;
    tileOffsetSize_ = TiffTypeSize(e.type);
}

void FileTIFAnalyser::RecordTileByteCounts(TiffCursor& cursor, const Entry& e, std::uint64_t position) {
    tileByteCountsPos_ = position;
    tileByteCountSize_ = TiffTypeSize(e.type);
    if (tileByteCountSize_ != 0 && e.count == tileCount_) AddTileEnd(cursor, e.value);
}

void FileTIFAnalyser::AddTileEnd(TiffCursor& cursor, std::uint64_t lastByteCountValue) {
    // One tile: its offset and byte count stand in the entries themselves.
    if (tileCount_ == 1) {
        Raise(tileOffsetsPos_ + lastByteCountValue);
        return;
    }
    // Arrays of four bytes or less stand in the entries' value fields.
    if (tileOffsetSize_ * tileCount_ <= 4 || tileByteCountSize_ * tileCount_ <= 4) return;
    // Tiles lie in any order, and the two arrays wherever the writer put
    // them: every tile's end counts (the last ones, when there are very many).
    const std::uint64_t read = std::min({tileCount_, kMostTilesRead, kMostTilesPerWalk - tilesRead_});
    if (read == 0) return;
    tilesRead_ += read;
    std::array<std::uint32_t, kTileRun> offsets{};
    for (std::uint64_t i = tileCount_ - read; i < tileCount_;) {
        const std::uint64_t run = std::min<std::uint64_t>(kTileRun, tileCount_ - i);
        std::uint64_t held = 0;
        for (; held < run; ++held) {
            const auto offset = cursor.Element(tileOffsetsPos_ + (i + held) * tileOffsetSize_, tileOffsetSize_);
            if (!offset) break;
            offsets[held] = *offset;
        }
        // Up to the first tile whose offset or byte count does not read.
        for (std::uint64_t k = 0; k < held; ++k) {
            const auto count = cursor.Element(tileByteCountsPos_ + (i + k) * tileByteCountSize_, tileByteCountSize_);
            if (!count) return;
            Raise(std::uint64_t{offsets[k]} + *count);
        }
        if (held < run) return;
        i += run;
    }
}

std::uint64_t FileTIFAnalyser::ReadStripOffset(TiffCursor& cursor, const Entry& e, std::uint64_t base) {
    if (e.raw == 0xFFFFFFFFu) return 0;
    const std::uint64_t at = base + e.value;
    if (!cursor.U16(at)) return 0;
    if (e.count == 1) {
        for (const char* jpeg : {"\xFF\xD8\xFF\xE0", "\xFF\xD8\xFF\xE1", "\xFF\xD8\xFF\xDB"}) {
            if (cursor.StartsWith(at, std::string(jpeg, 4))) {
                previewOffset_ = static_cast<std::int64_t>(at);
                previewAwaited_ = true;
            }
        }
        return e.value;
    }
    const std::uint64_t size = TiffTypeSize(e.type);
    return cursor.Element(at + (e.count - 1) * size, size).value_or(0);
}

std::uint64_t FileTIFAnalyser::ReadStripByteCount(TiffCursor& cursor, const Entry& e, std::uint64_t base) {
    if (e.count == 1) {
        const std::uint64_t length = raf_ ? e.value - kRafShift : e.value;
        if (previewAwaited_) previewLength_ = static_cast<std::int64_t>(length);
        return length;
    }
    const std::uint64_t size = TiffTypeSize(e.type);
    return cursor.Element(base + e.value + (e.count - 1) * size, size).value_or(0);
}
