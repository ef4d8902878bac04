// FAT volumes made by mkfs.fat and filled with mtools, for the tests that
// need a real layout; each made once and shared (tests/support/ImageMaker.h).
#pragma once

#include "FatTestSupport.h"
#include "tests/support/ImageMaker.h"

#include <map>
#include <string>
#include <vector>

namespace fat_test {

struct FatImageSpec {
    int fatBits;          // 12, 16, 32
    int sizeKiB;
    int sectorsPerCluster;
};

// The volume with a folder and a few files (one with a long non-ASCII
// name), one file deleted. Empty when a tool is missing or fails.
inline std::vector<std::uint8_t> MakeFatImage(const FatImageSpec& spec) {
    qvtest::VolumeRecipe recipe;
    recipe.bytes = std::uint64_t(spec.sizeKiB) * 1024;
    recipe.format = {"mkfs.fat", "-F", std::to_string(spec.fatBits), "-s", std::to_string(spec.sectorsPerCluster)};
    if (spec.fatBits == 12) recipe.format.insert(recipe.format.end(), {"-M", "0xF8"});
    recipe.fillName = "fat-images: Folder, four files, one deleted";
    recipe.fill = [](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mcopy", "mmd", "mdel"}); !missing.empty()) return missing;
        const std::string img = image.string();
        const fs::path src = work / "src.bin";
        std::vector<std::uint8_t> data(5000);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
        qvtest::WriteFileBytes(src, data);
        if (!qvtest::RunTool({"mmd", "-i", img, "::/Folder"}).Ok()) return "mmd failed";
        for (const char* target : {"::/Folder/one.txt", "::/two.bin", "::/Grüße aus Köln.txt", "::/gone with a long name.txt"})
            if (!qvtest::RunTool({"mcopy", "-i", img, src.string(), target}).Ok()) return "mcopy failed";
        if (!qvtest::RunTool({"mdel", "-i", img, "::/gone with a long name.txt"}).Ok()) return "mdel failed";
        return {};
    };
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    return made.Ok() ? qvtest::ReadFileBytes(made.path) : std::vector<std::uint8_t>();
}

// The three volumes the FAT tests share: FAT12 on 4 MiB (media 0xF8), FAT16
// on 16 MiB, FAT32 on 40000 KiB with 512-byte clusters.
inline constexpr FatImageSpec kMkfsSpecs[] = {{12, 4096, 4}, {16, 16384, 4}, {32, 40000, 1}};

// The image of one of kMkfsSpecs (by FAT width); empty when a tool is missing.
inline const std::vector<std::uint8_t>& MkfsImage(int fatBits) {
    static std::map<int, std::vector<std::uint8_t>> made;
    auto it = made.find(fatBits);
    if (it != made.end()) return it->second;
    for (const auto& spec : kMkfsSpecs)
        if (spec.fatBits == fatBits) return made[fatBits] = MakeFatImage(spec);
    return made[fatBits];
}

}  // namespace fat_test
