// MPEG audio files: an ID3v2 tag (named from its title, artist and year,
// then a frame walk with resynchronisation and trailing tags), a first frame
// with a "Xing"/"Info" header (its byte count), or bare frames (a frame
// walk that remembers the last file it found, so frames inside it are not
// carved again).
#pragma once

#include <cstdint>
#include <string>

#include "carving/analysers/IRawFileAnalyser.h"

class FileBytes;

class FileMP3Analyser final : public IRawFileAnalyser {
public:
    FileMP3Analyser() : IRawFileAnalyser(43) {}
    // Its frame walk remembers the last file itself.
    FamilyRule Rule() const override { return FamilyRule::kOwn; }
    bool ChecksWhole() const override { return true; }

    int Match(SectorView sector, CRawFileInfo* record) override;
    int Analyse(CRawFileInfo* record, IStorageDevice* device) override;
    std::string GetText1() override { return title_; }
    std::string GetText2() override { return year_; }
    void GetCodeAndText(int* code, std::string& text) override;
    void GetTwoValues(std::int64_t* first, std::int64_t* second) override;
    // Forgets the last file the tag-less walk accepted.
    void BeginSearch() override;

private:
    struct TagTexts {
        std::string title, artist, year;
    };

    void Reset();
    int AnalyseTagged(CRawFileInfo* record, FileBytes& file);
    int AnalyseVbrHeader(CRawFileInfo* record, FileBytes& file);
    int AnalyseUntagged(CRawFileInfo* record, FileBytes& file);
    void ReadTagFrames(CRawFileInfo* record, FileBytes& file, std::uint64_t tagSize, TagTexts& texts);
    std::uint64_t WalkFrames(FileBytes& file, std::uint64_t start, TagTexts& texts);

    std::string title_, year_, artist_;
    int code_ = -1;
    std::int64_t pictureOffset_ = 0, pictureLength_ = 0;
    // The last file the tag-less walk accepted in this search, in sectors of
    // the device.
    std::uint64_t lastStart_ = 0, lastLength_ = 0;
};
