// FAT volumes made by mkfs.fat and filled with mtools in a temporary folder,
// for the tests that need a real layout.
#pragma once

#include "FatTestSupport.h"

#include <string>
#include <vector>

namespace fat_test {

struct FatImageSpec {
    int fatBits;          // 12, 16, 32
    int sizeKiB;
    int sectorsPerCluster;
};

// Makes the volume, creates a folder and a few files (one with a long
// non-ASCII name), deletes one file. Empty when a tool is missing or fails.
inline std::vector<std::uint8_t> MakeFatImage(const TempDir& dir, const FatImageSpec& spec) {
    if (!HaveTool("mkfs.fat") || !HaveTool("mcopy") || !HaveTool("mmd") || !HaveTool("mdel")) return {};
    const std::string img = (dir.path() / ("fat" + std::to_string(spec.fatBits) + ".img")).string();
    std::vector<std::string> mk = {"mkfs.fat", "-C", "-F", std::to_string(spec.fatBits), "-s",
                                   std::to_string(spec.sectorsPerCluster)};
    if (spec.fatBits == 12) mk.insert(mk.end(), {"-M", "0xF8"});
    mk.insert(mk.end(), {img, std::to_string(spec.sizeKiB)});
    if (fat_test::Run(mk) != 0) return {};
    const fs::path src = dir.path() / "src.bin";
    std::vector<std::uint8_t> data(5000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    WriteFile(src, data);
    if (fat_test::Run({"mmd", "-i", img, "::/Folder"}) != 0) return {};
    for (const char* target : {"::/Folder/one.txt", "::/two.bin", "::/Grüße aus Köln.txt", "::/gone with a long name.txt"})
        if (fat_test::Run({"mcopy", "-i", img, src.string(), target}) != 0) return {};
    if (fat_test::Run({"mdel", "-i", img, "::/gone with a long name.txt"}) != 0) return {};
    return ReadFile(img);
}

}  // namespace fat_test
