// Reader and line parser of one user signature script (*.fhs): at most 1024
// bytes of 8-bit text, lines joined by CR LF, each line "KEY: fields" with the
// keys FILEINFO (EXTNAME, optional FILESIZE), FILESIGN (OFFSET, TYPE, VALUE)
// and REMARK. Every offset, length and count read from a script is checked
// against its limit before use; one bad line rejects the whole script.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "carving/analysers/scripts/FileSignRecord.h"

class CScriptProcess {
public:
    static constexpr std::size_t kMaxScriptBytes = 1024;
    static constexpr std::uint32_t kMaxOffset = 496;
    static constexpr std::uint32_t kMaxPattern = 16;
    static constexpr std::size_t kMaxExtName = 16;

    // Opens the script for reading only and reads it; nonzero on success.
    int Open(const std::string& path);
    // The script's bytes as if read from a file (tests and the fuzz target).
    void OpenText(std::string_view bytes);
    void Close();
    bool IsOpen() const { return open_; }

    // 1 when a script is open, it is at most 1024 bytes and every line
    // passes ValidateLine. `badLine` (when given) gets the first failing line.
    int Validate(int* badLine = nullptr) const;
    // Line n (from 0), trimmed of blanks and tabs; 0 when the text has fewer
    // than n CR LF pairs.
    int GetLine(std::size_t n, std::string& line) const;
    std::size_t LineCount() const { return lines_.size(); }
    int ValidateLine(std::string_view line) const;
    // The extension name of the first FILEINFO line; 0 when there is none.
    int GetExtName(std::string& name) const;
    // The FILESIZE of the first FILEINFO line: how many bytes a match of this
    // script carves; 0 when the line gives none (the file is not sized).
    std::uint32_t GetFileSize() const;
    // The next FILESIGN line from `index` on, parsed; the index moves past it
    // (and past the lines before it). 0 when none is left or it fails.
    int NextFileSign(std::size_t& index, FileSignRecord& record) const;

    // The text before the first colon, trimmed; empty without a colon.
    static std::string GetKey(std::string_view line);
    // The value of the field `name` (case-sensitive, first occurrence in the
    // line): a quoted value runs through the line's last quote, another ends
    // at the first blank, tab or LF. Empty when missing.
    static std::string GetValue(std::string_view line, std::string_view name);

    static int ParseExtName(std::string_view line, std::string& name);
    static int ParseFileSize(std::string_view line, std::uint32_t& size);
    static int ParseFileSign(std::string_view line, FileSignRecord& record);
    static int ParseOffset(std::string_view line, std::uint32_t& offset);
    static int ParseType(std::string_view line, std::uint32_t& length);
    static int ParseValue(std::string_view line, std::span<std::uint8_t> pattern);
    static int ParseText(std::string_view value, std::span<std::uint8_t> pattern);
    static int ParseBytes(std::string_view value, std::span<std::uint8_t> pattern);
    static int ParseHexNumber(std::string_view text, std::uint32_t& value);

private:
    bool open_ = false;
    bool tooLong_ = false;
    std::vector<std::string> lines_;
};
