#include "app/scanresult/FolderListSection.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/IRSData.h"
#include "engine/rsf/RsfFormat.h"
#include "platform/os/ByteReader.h"

namespace {
// Read in pieces, so a damaged length never makes a large allocation: only
// bytes that are really in the section are ever held.
constexpr std::uint32_t kReadPiece = 65536;
}  // namespace

void WriteFolderListSection(IRSData& file, const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& folder : folders) text += folder + ";";
    std::uint8_t length[4];
    const auto n = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) length[i] = static_cast<std::uint8_t>(n >> (8 * i));
    file.BeginSection(kRsfFolderPathSection);
    file.Write(length, 4);
    if (n) file.Write(text.data(), n);
    file.EndSection();
}

std::vector<std::string> ReadFolderListSection(IRSData& file) {
    file.BeginSection(kRsfFolderPathSection);
    std::uint8_t lengthBytes[4];
    file.Read(lengthBytes, 4);
    const std::uint32_t length = *platform::le32(platform::Bytes(lengthBytes, 4), 0);
    std::string text;
    if (length > 1) {
        for (std::uint32_t left = length; left > 0;) {
            const std::uint32_t piece = std::min(left, kReadPiece);
            const std::size_t at = text.size();
            text.resize(at + piece);
            file.Read(text.data() + at, piece);
            left -= piece;
        }
    }
    file.EndSection();

    std::vector<std::string> folders;
    std::size_t start = 0;
    for (std::size_t semicolon = text.find(';'); semicolon != std::string::npos;
         start = semicolon + 1, semicolon = text.find(';', start)) {
        std::string folder = text.substr(start, semicolon - start);
        // A zero byte ends a folder text as it ended the stored one.
        folder.resize(std::strlen(folder.c_str()));
        if (!folder.empty()) folders.push_back(std::move(folder));
    }
    return folders;
}
