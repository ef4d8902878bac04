// What `blkid -p` says about a volume file: the oracle for file-system type
// and label in the volume-analyser tests.
#pragma once

#include "tests/support/Tool.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace fixture {

// The udev-style keys (ID_FS_TYPE, ID_FS_VERSION, ID_FS_LABEL_ENC, ...).
inline std::optional<std::map<std::string, std::string>> Blkid(const std::filesystem::path& file) {
    if (qvtest::FindTool("blkid").empty()) return std::nullopt;
    const auto out = qvtest::RunTool({"blkid", "-p", "-o", "udev", file.string()}).Output();
    std::map<std::string, std::string> keys;
    if (!out) return keys;
    std::size_t start = 0;
    while (start < out->size()) {
        std::size_t end = out->find('\n', start);
        if (end == std::string::npos) end = out->size();
        const std::string line = out->substr(start, end - start);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return keys;
}

// The label bytes of an ID_FS_LABEL_ENC value (\xHH escapes undone).
inline std::string DecodeBlkidText(const std::string& enc) {
    std::string out;
    for (std::size_t i = 0; i < enc.size(); ++i) {
        if (enc[i] == '\\' && i + 3 < enc.size() && enc[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(enc.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += enc[i];
        }
    }
    return out;
}

}  // namespace fixture
