// Five files written with mtools (one in a folder), three of them deleted,
// and the listing of `qvscan` read back: the shared fill of the tests that
// recover deleted files from volumes mkfs.fat made.
#pragma once

#include "FatTestSupport.h"
#include "tests/support/ImageMaker.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fat_test {

struct MtoolsFile {
    const char* target;  // mtools path
    const char* shown;   // the deleted file's path in the listing; null for a file kept
    std::size_t size;
};

// Written in this order, so the first data cluster holds a deleted file and
// its FAT entry is free. Sizes that take one cluster, several clusters and a
// part of one; the folder's files sit in a directory cluster rather than in
// the fixed root.
inline constexpr MtoolsFile kMtoolsFiles[] = {
    {"::/ALPHA.BIN", "#LPHA.BIN", 3000},
    {"::/KEPT.TXT", nullptr, 7000},
    {"::/BRAVO.BIN", "#RAVO.BIN", 20000},
    {"::/DOCS/CHARLIE.TXT", "DOCS/#HARLIE.TXT", 1234},
    {"::/DOCS/STAYS.TXT", nullptr, 600},
};

inline std::vector<std::uint8_t> ContentOf(const MtoolsFile& file) {
    std::vector<std::uint8_t> bytes(file.size);
    // Seeded by the whole path, so no file starts like another.
    std::size_t seed = 0;
    for (const char* c = file.target; *c; ++c) seed = seed * 131 + static_cast<unsigned char>(*c);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 31 + seed * 17 + (i >> 8)) & 0xFF);
    return bytes;
}

inline std::string FillWithMtoolsFiles(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mcopy", "mmd", "mdel"}); !missing.empty()) return missing;
    const std::string img = image.string();
    bool folderMade = false;
    for (const MtoolsFile& file : kMtoolsFiles) {
        if (!folderMade && std::string(file.target).starts_with("::/DOCS/")) {
            if (!qvtest::RunTool({"mmd", "-i", img, "::/DOCS"}).Ok()) return "mmd failed";
            folderMade = true;
        }
        const fs::path source = work / "source";
        qvtest::WriteFileBytes(source, ContentOf(file));
        if (!qvtest::RunTool({"mcopy", "-i", img, source.string(), file.target}).Ok()) return "mcopy failed";
    }
    for (const MtoolsFile& file : kMtoolsFiles)
        if (file.shown && !qvtest::RunTool({"mdel", "-i", img, file.target}).Ok()) return "mdel failed";
    return {};
}
inline constexpr const char* kMtoolsFillName = "five files seeded by path, DOCS made before the fourth, three deleted";

// The deleted files of the fill as the listing gives them: path -> size, state.
inline std::map<std::string, std::string> ExpectedDeletedFiles() {
    std::map<std::string, std::string> expected;
    for (const MtoolsFile& file : kMtoolsFiles)
        if (file.shown) expected[file.shown] = std::to_string(file.size) + "\tdeleted";
    return expected;
}

// The listed files (not folders) by path, with their size and state; the
// header and count lines start with "# ".
inline std::map<std::string, std::string> ListedFiles(const std::string& listing) {
    std::map<std::string, std::string> files;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ", 0) == 0) continue;
        std::istringstream fields(line);
        std::string path, size, state;
        if (!std::getline(fields, path, '\t') || !std::getline(fields, size, '\t') ||
            !std::getline(fields, state, '\t') || path.ends_with('/'))
            continue;
        // A deleted file of more than one cluster is read from its start
        // without a chain: not damaged, but its place is a guess its bytes
        // (of no format with a check) cannot settle. That is not asked here.
        if (state == "deleted,not checked") state = "deleted";
        files[path] = size + "\t" + state;
    }
    return files;
}

}  // namespace fat_test
