// JPEG photographs: recognised by the JFIF or Exif header (or a bare start of
// image followed by any other marker a JPEG may open with), sized by walking the segments to
// the start of scan and then looking for the end-of-image marker in the
// sectors that end in zeros, and named after the camera in the Exif block.
#pragma once

#include <cstdint>
#include <string>

#include "carving/analysers/IRawFileAnalyser.h"

class SectorWindow;

class FileJPGAnalyser final : public IRawFileAnalyser {
public:
    static constexpr int kTypeId = 35;

    FileJPGAnalyser() : IRawFileAnalyser(kTypeId) {}
    // Thumbnails and copies inside a photo have a rule of their own.
    FamilyRule Rule() const override { return FamilyRule::kOwn; }
    bool ChecksWhole() const override { return true; }

    // Whether a start of image followed by this marker may open a JPEG: an
    // application segment, a comment, a table, a restart interval or a frame.
    static bool OpensJpeg(std::uint8_t marker);

    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
    std::string GetText1() override { return text1_; }
    std::string GetText2() override { return text2_; }
    void GetCodeAndText(int* code, std::string& text) override;

private:
    enum class Path { Exif, Jfif, Bare };

    void Reset();
    // The camera texts of the Exif block whose APP1 length field is at
    // `lengthAt` (the block follows it), given to the record at once.
    void ReadExifTexts(SectorView first, std::size_t lengthAt, CRawFileInfo* record);
    int Walk(Path path, SectorWindow& window, CRawFileInfo* record);
    // Where the image ends: past its end-of-image marker (`ended`), or where
    // the next photo starts or the search gave up (not `ended`).
    std::uint64_t FindImageEnd(SectorWindow& window, std::uint64_t p, std::uint64_t limit, bool& ended) const;

    std::string text1_;
    std::string text2_;
    std::int64_t sectorSize_ = 0;
    int code_ = -1;
    std::string codeText_;
};
