/*
 * Sizes a file by the furthest byte its structure reaches and gathers a name, a date and a preview
 * range on the way. Analyse hands over to WalkStructure, which resets the members, reads a RAF
 * header if there is one, settles the byte order, walks the directories and mostly ends in Finish.
 * The steps share their results through members such as end_ and text1_, so Reset has to run
 * before any of them, or one file's values would carry over into the next.
 */
#include "carving/analysers/photo/FileTIFAnalyser.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "carving/analysers/photo/ExifReader.h"
#include "carving/analysers/photo/RawSubType.h"
#include "carving/analysers/photo/TiffCursor.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/IStorageDevice.h"

namespace {

constexpr int kRafType = 89;
// Where the TIFF structure starts in a RAF container; the first directory's offset is counted from
// here.
constexpr std::uint64_t kRafStructure = 160;
const std::string kRafMagic = "FUJIFILMCCD-RAW ";

}  // namespace

std::uint64_t FileTIFAnalyser::SizeLimit() const { return Session().CarveLimit(); }

int FileTIFAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const bool fuji = sector.size() >= 4 && std::memcmp(sector.data(), "FUJI", 4) == 0;
    // A sector that opens with FUJI must carry the whole RAF magic; one with any other opening is
    // accepted as it is.
    if (fuji && (sector.size() < kRafMagic.size() || std::memcmp(sector.data(), kRafMagic.data(), kRafMagic.size()) != 0))
        return 0;
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

void FileTIFAnalyser::GetCodeAndText(int* code, std::string& text) {
    if (code) *code = code_;
    text = codeText_;
}

void FileTIFAnalyser::GetTwoValues(std::int64_t* first, std::int64_t* second) {
    if (first) *first = previewOffset_;
    if (second) *second = previewLength_;
}

void FileTIFAnalyser::Reset() {
    bigEndian_ = raf_ = dng_ = nikon_ = epson_ = sonyA100_ = modelSeen_ = panasonicStyle_ = previewAwaited_ = false;
    stripOffset_ = end_ = stripLength_ = 0;
    tileOffsetsPos_ = tileByteCountsPos_ = tileByteCountSize_ = tileCount_ = tileOffsetSize_ = tilesRead_ = 0;
    text1_.clear();
    text2_.clear();
    code_ = 3;
    codeText_.clear();
    previewOffset_ = previewLength_ = 0;
    sonyDataPos_ = sonyDataLen_ = 0;
    make_.clear();
    typeId_ = kTypeId;
    subDirectories_ = 1;
    dirEndMark_ = 0;
}

int FileTIFAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    // Cleared ahead of the early returns, which leave before Reset runs, so the previous file's
    // texts are not given for this one.
    text1_.clear();
    text2_.clear();
    if (!record || !device) return 0;
    const std::uint32_t sectorSize = device->GetSectorSize();
    if (sectorSize == 0) return 0;
    std::vector<std::uint8_t> first(sectorSize);
    // Only the success of this read counts: a first sector that cannot be read ends the analysis
    // before the walk.
    if (!device->ReadSectors(first.data(), record->GetStartSector(), 1)) return 0;
    SectorWindow window(device, record->GetStartSector());
    const std::uint64_t size = WalkStructure(record, window, sectorSize);
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX)));
    return 1;
}

void FileTIFAnalyser::GiveTexts(CRawFileInfo* record) const {
    record->SetExtraText(text1_);
    record->SetExtraText2(text2_);
    if (!codeText_.empty()) record->SetCodeText(3, codeText_);
    record->SetPreviewRange(previewOffset_, previewLength_);
}

// Sets the RAF type before any check, so the record keeps it even when a false return makes the
// size 0.
bool FileTIFAnalyser::ReadRafHeader(CRawFileInfo* record, SectorWindow& window, TiffCursor& cursor) {
    typeId_ = kRafType;
    record->SetTypeId(kRafType);
    raf_ = true;
    const auto jpegOffset = cursor.BigU32(84);
    const auto jpegLength = cursor.BigU32(88);
    if (!jpegOffset || !jpegLength) return false;
    const std::uint64_t sixL = 6 * SizeLimit();
    if (*jpegOffset > 0x80000 && (*jpegOffset > sixL || *jpegLength > sixL)) return false;

    // The embedded JPEG's Exif block: APP1 length at +4, its header at +6.
    const SectorView jpeg = window.GetSector(*jpegOffset);
    if (jpeg.size() >= 6) {
        const std::uint32_t app1Length = (std::uint32_t{jpeg[4]} << 8) | jpeg[5];
        if (const std::optional<ExifInfo> info = ParseExifBlock(jpeg.subspan(6), app1Length)) {
            text1_ = CameraNameFromExif(*info);
            codeText_ = text1_;
            text2_ = info->dateTimeOriginal;
            previewOffset_ = *jpegOffset;
            previewLength_ = *jpegLength;
            // Given at once, because a walk that fails later returns without reaching Finish.
            GiveTexts(record);
        }
    }
    Raise(std::uint64_t{*jpegOffset} + *jpegLength);
    for (std::uint64_t at : {92u, 100u}) {
        const auto offset = cursor.BigU32(at), length = cursor.BigU32(at + 4);
        if (offset && length) Raise(std::uint64_t{*offset} + *length);
    }
    // Added to the end rather than compared with it, so it must follow the raises above: an end of
    // 5000 and a value of 300 give 5300.
    if (const auto extra = cursor.BigU32(132); extra && *extra) end_ += *extra;
    return true;
}

std::uint64_t FileTIFAnalyser::WalkStructure(CRawFileInfo* record, SectorWindow& window, std::uint64_t sectorSize) {
    Reset();
    TiffCursor cursor(window);
    if (window.GetSector(0).empty()) return 0;
    std::uint64_t structure = 0;
    if (cursor.StartsWith(0, kRafMagic)) {
        if (!ReadRafHeader(record, window, cursor)) return 0;
        structure = kRafStructure;
    }
    // The length 4 is passed because the zero byte inside the text would otherwise end the string
    // early.
    if (cursor.StartsWith(structure, std::string("MM\0*", 4))) bigEndian_ = true;
    if (cursor.StartsWith(structure, std::string("IIU\0", 4))) {
        typeId_ = 86;
        record->SetTypeId(86);
        panasonicStyle_ = true;
    }
    // Must come before the U32 below, which reads the first directory's offset in the file's own
    // byte order.
    cursor.SetBigEndian(bigEndian_);
    const auto first = cursor.U32(structure + 4);
    if (!first) return 0;
    // In a RAF container a stored offset of 8 leads to byte 168.
    const Outcome outcome = WalkMainDirectories(cursor, *first + (raf_ ? kRafStructure : 0));
    switch (outcome) {
    case Outcome::Zero: return 0;
    // Keeps the end reached so far, without the cap and rounding of Finish.
    case Outcome::Abort: return end_;
    case Outcome::RafDone:
        typeId_ = kRafType;
        record->SetTypeId(kRafType);
        GiveTexts(record);
        return end_;
    default: break;
    }
    return Finish(record, sectorSize);
}

std::uint64_t FileTIFAnalyser::Finish(CRawFileInfo* record, std::uint64_t sectorSize) {
    if (!modelSeen_ || text1_.empty()) Raise(dirEndMark_);
    // The type is chosen before text1_ is made a valid file name, so the choice sees the text as
    // the walk left it.
    typeId_ = RawSubType({dng_, make_, text1_, panasonicStyle_, typeId_});
    record->SetTypeId(typeId_);
    text1_ = MakeValidFileName(text1_);
    record->SetExtraText(text1_);
    record->SetExtraText2(text2_);
    if (!text1_.empty()) {
        code_ = 3;
        record->SetCodeText(3, text1_);
    } else {
        code_ = -1;
    }
    record->SetPreviewRange(previewOffset_, previewLength_);
    Raise(dirEndMark_);
    // A TIFF ends where its last directory, value, strip or tile does, to
    // the byte, however small it is: the bytes after it are another file's
    // or free space. A camera's raw file holds blocks its directories do not
    // lead to (a maker's notes point at them): it runs on to its last
    // sector's end. An end past any file's is no end the structure shows.
    const std::uint64_t sixL = 6 * SizeLimit();
    // With a limit of 1000, an end above 6000 becomes 600.
    if (end_ > sixL) end_ = sixL / 10;
    if (typeId_ == kTypeId) return end_;
    // Rounds up to a whole sector: with 512-byte sectors 1000 becomes 1024, and 1024 stays.
    // Analyse has already turned away a sector size of 0, which would divide by zero here.
    return (end_ + sectorSize - 1) / sectorSize * sectorSize;
}
