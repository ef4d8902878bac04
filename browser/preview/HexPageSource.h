// The hex view's pages: a header line, then rows of 16 bytes with their
// offset, the bytes in hex and the bytes as characters, separated by tabs.
// Every row, the short last one too, has the same number of tabs before its
// characters, so the character column lines up.
#pragma once

#include "browser/preview/FilePageSource.h"

namespace FileSelCtrl {

class HexPageSource : public FilePageSource {
public:
    static constexpr std::uint32_t kRowBytes = 16;
    // The header line: the offset column's caption ("Offset" unless set),
    // `tabs` tabs, then the column numbers 0 to F.
    std::string Header() const;
    void SetHeaderCaption(std::string caption, int tabs);

    std::uint32_t OffsetToLine(std::uint32_t offset) const override;
    std::uint32_t LineToOffset(std::uint32_t row) const override;

protected:
    bool LoadFile() override;
    std::string FormatPage(std::uint32_t first, std::uint32_t end) override;

private:
    void FormatRow(std::uint32_t row, std::string& out);

    std::string caption_ = "Offset  ";
    int captionTabs_ = 3;
};

}  // namespace FileSelCtrl
