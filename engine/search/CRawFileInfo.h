// The record of one carved file: where it starts, how long it is, its file
// type and the analyser that recognised it. Made by the signature search and
// owned by the carved-file store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class IRawFileAnalyser;

// The longest text a record keeps: a name's one-byte length counts its
// terminating zero, so 254 bytes is what a carved file's name can carry.
inline constexpr std::size_t kMaxCarvedTextBytes = 254;

// A text made fit for a file name: blanks cut from its end, each of \ / : ? " < > | *
// CR and LF turned into '_'.
std::string MakeValidFileName(std::string text);
// The text cut to at most `limit` bytes without splitting a UTF-8 character.
std::string CutTextAtCharacter(std::string text, std::size_t limit);

class CRawFileInfo {
public:
    CRawFileInfo() = default;
    CRawFileInfo(const CRawFileInfo&) = delete;
    CRawFileInfo& operator=(const CRawFileInfo&) = delete;

    std::int64_t GetStartSector() const { return startSector; }
    void SetStartSector(std::int64_t sector) { startSector = sector; }
    std::int64_t GetSize() const { return size; }
    // Bytes, as given: a size a file's header states is kept even above the
    // largest carved file (the callers of a size walk cut what it finds).
    // Negative sizes become 0 (unknown).
    void SetSize(std::int64_t bytes);
    int GetTypeId() const { return typeId; }
    void SetTypeId(int id) { typeId = id; }
    int GetAnalyserType() const { return analyserType; }
    void SetAnalyserType(int type) { analyserType = type; }
    IRawFileAnalyser* GetAnalyser() const { return analyser; }
    void SetAnalyser(IRawFileAnalyser* a) { analyser = a; }

    // Through MakeValidFileName, then cut to kMaxCarvedTextBytes.
    void SetExtraText(std::string text);
    // Cut to kMaxCarvedTextBytes, otherwise unchanged.
    void SetExtraText2(std::string text);
    std::string GetExtraText() const { return extras_ ? extras_->texts[0] : std::string(); }
    std::string GetExtraText2() const { return extras_ ? extras_->texts[1] : std::string(); }
    // The code and, through MakeValidFileName and cut, its text.
    void SetCodeText(int value, std::string text);
    int GetCode() const { return extras_ ? extras_->code : -1; }
    std::string GetCodeText() const { return extras_ ? extras_->texts[2] : std::string(); }
    void SetPreviewRange(std::int64_t offset, std::int64_t length);
    std::int64_t GetPreviewOffset() const { return extras_ ? extras_->previewOffset : 0; }
    std::int64_t GetPreviewLength() const { return extras_ ? extras_->previewLength : 0; }
    // The length the file's own header states, in bytes; 0 where its format
    // states none (a walked file whose end only its end marker tells). Kept
    // when the listed size is cut, so that the bytes cut off can be counted.
    void SetStatedSize(std::int64_t bytes);
    std::int64_t GetStatedSize() const { return extras_ ? extras_->statedSize : 0; }
    // The size the header states, as both the size and the stated size.
    void SetSizeAsStated(std::int64_t bytes) {
        SetSize(bytes);
        SetStatedSize(size);
    }

    std::int64_t startSector = 0;
    std::int64_t size = 0;  // 0 while not known
    int typeId = 0;
    int analyserType = 0xFFFF;             // -1: the analyser has no type id of its own
    IRawFileAnalyser* analyser = nullptr;  // borrowed from the analyser registry

private:
    // What only some analysers attach. Most carved files have none of it, and
    // a disk can hold millions of them: it is made on the first non-empty set.
    struct Extras {
        std::string texts[3];  // extra text, extra text 2, code text
        int code = -1;
        std::int64_t previewOffset = 0;
        std::int64_t previewLength = 0;
        std::int64_t statedSize = 0;
    };
    Extras& MakeExtras();

    std::unique_ptr<Extras> extras_;
};
