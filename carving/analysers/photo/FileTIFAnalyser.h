// TIFF files and the camera-raw formats built on TIFF directories (NEF, CR2,
// ARW, DNG, RW2, ...) plus the RAF container: sized by walking the
// directories to the largest end of any structure or data block, typed by the
// camera maker and named after the camera model. Offsets and sums are kept
// in 64 bits, so a damaged field makes a large end (which the size limits
// catch), never a wrapped small one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"

class SectorWindow;
class TiffCursor;

class FileTIFAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 64;

    FileTIFAnalyser() : IRawFileAnalyser(kTypeId) {}

    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
    std::string GetText1() override { return text1_; }
    std::string GetText2() override { return text2_; }
    void GetCodeAndText(int* code, std::string& text) override;
    void GetTwoValues(std::int64_t* first, std::int64_t* second) override;

private:
    // One directory entry with its value displaced in a RAF container.
    struct Entry {
        std::uint32_t tag = 0, type = 0;
        std::uint64_t count = 0;
        std::uint32_t raw = 0;    // the value field as stored
        std::uint64_t value = 0;  // raw, plus 160 in a RAF container
        std::uint64_t size = 0;   // TypeSize(type) x count
    };
    // How a directory walk ended.
    enum class Outcome { Go, Finish, Abort, Zero, RafDone };

    // The largest carved file: the bounds of the walk are multiples of it.
    std::uint64_t SizeLimit() const;
    void Reset();
    std::uint64_t WalkStructure(CRawFileInfo* record, SectorWindow& window, std::uint64_t sectorSize);
    bool ReadRafHeader(CRawFileInfo* record, SectorWindow& window, TiffCursor& cursor);
    std::uint64_t Finish(CRawFileInfo* record, std::uint64_t sectorSize);
    Outcome WalkMainDirectories(TiffCursor& cursor, std::uint64_t first);
    std::optional<std::vector<Entry>> ReadEntries(TiffCursor& cursor, std::uint64_t dir, std::uint32_t count, bool all) const;
    Outcome HandleMainEntry(TiffCursor& cursor, const Entry& e);
    // An ASCII entry's text: in the value field when it fits there, else at its offset.
    std::optional<std::string> EntryText(TiffCursor& cursor, const Entry& e) const;
    void WalkSubDirectory(TiffCursor& cursor, std::uint64_t dir, std::uint64_t base);
    void HandleSubEntry(TiffCursor& cursor, const Entry& e, std::uint64_t base);
    void RecordTileOffsets(const Entry& e, std::uint64_t position);
    void RecordTileByteCounts(TiffCursor& cursor, const Entry& e, std::uint64_t position);
    std::uint64_t ReadStripOffset(TiffCursor& cursor, const Entry& e, std::uint64_t base);
    std::uint64_t ReadStripByteCount(TiffCursor& cursor, const Entry& e, std::uint64_t base);
    void AddTileEnd(TiffCursor& cursor, std::uint64_t lastByteCountValue);
    void GiveTexts(CRawFileInfo* record) const;
    void Raise(std::uint64_t to) { end_ = std::max(end_, to); }

    bool bigEndian_ = false;
    std::uint64_t stripOffset_ = 0;
    std::uint64_t end_ = 0;
    std::uint64_t stripLength_ = 0;
    std::uint64_t tileOffsetsPos_ = 0;
    std::uint64_t tileByteCountsPos_ = 0;
    std::uint64_t tileByteCountSize_ = 0;
    std::uint64_t tileCount_ = 0;
    std::uint64_t tileOffsetSize_ = 0;
    std::uint64_t tilesRead_ = 0;  // tile ends read so far, over all directories
    bool raf_ = false;
    bool dng_ = false;
    bool nikon_ = false;
    bool epson_ = false;
    std::string text1_;
    std::string text2_;
    int code_ = 3;
    std::string codeText_;
    std::int64_t previewOffset_ = 0;
    std::int64_t previewLength_ = 0;
    bool sonyA100_ = false;
    std::uint64_t sonyDataPos_ = 0;
    std::uint64_t sonyDataLen_ = 0;
    // Kept for the sub-type decision and the finish of the walk.
    std::string make_;
    bool modelSeen_ = false;
    bool panasonicStyle_ = false;
    bool previewAwaited_ = false;
    int typeId_ = kTypeId;
    int subDirectories_ = 1;
    std::uint64_t dirEndMark_ = 0;  // where the directories seen so far end
};
