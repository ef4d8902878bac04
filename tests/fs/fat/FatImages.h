// FAT volumes made by mkfs.fat and filled with mtools in a temporary folder,
// for the tests that need a real layout.
#pragma once

#include "FatTestSupport.h"

#include <map>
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

// The three volumes the FAT tests share, made once per test run: FAT12 on
// 4 MiB (media 0xF8), FAT16 on 16 MiB, FAT32 on 40000 KiB with 512-byte clusters.
inline constexpr FatImageSpec kMkfsSpecs[] = {{12, 4096, 4}, {16, 16384, 4}, {32, 40000, 1}};

// The image of one of kMkfsSpecs (by FAT width); empty when a tool is missing.
inline const std::vector<std::uint8_t>& MkfsImage(int fatBits) {
    static std::map<int, std::vector<std::uint8_t>> made;
    auto it = made.find(fatBits);
    if (it != made.end()) return it->second;
    for (const auto& spec : kMkfsSpecs)
        if (spec.fatBits == fatBits) {
            TempDir dir;
            return made[fatBits] = MakeFatImage(dir, spec);
        }
    return made[fatBits];
}

}  // namespace fat_test
