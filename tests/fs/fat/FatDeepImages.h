// Disks for the FAT deep-scan tests: one FAT12, FAT16 or FAT32 volume at
// sector 2048 of an MBR disk, made by mkfs.fat and filled with mtools: two
// folders, a few files, and a deleted folder whose entries fill more than one
// cluster. Tests damage private copies (MBR, boot sectors zeroed).
#pragma once

#include "FatTestSupport.h"
#include "tests/support/ImageMaker.h"

#include <fstream>
#include <string>
#include <vector>

namespace fat_test {

struct DeepDiskSpec {
    int fatBits;
    std::uint32_t volumeSectors;
    int sectorsPerCluster;
};

inline constexpr DeepDiskSpec kDeepDisks[] = {{12, 8192, 4}, {16, 32768, 4}, {32, 80000, 1}};
inline constexpr std::uint64_t kDeepVolumeStart = 2048;
// Files of the deleted folder: 24 long names of three slots each fill more
// than one cluster of 2048 bytes and three of 512.
inline constexpr int kDeletedFiles = 24;

inline std::string DeletedFileContent(int i) {
    return "deleted file number " + std::to_string(i) + " keeps this text\n";
}
inline std::string DeletedFileName(int i) {
    return "deleted file number " + std::to_string(i) + ".txt";
}

inline qvtest::VolumeRecipe DeepVolumeRecipe(const DeepDiskSpec& spec) {
    qvtest::VolumeRecipe v;
    v.bytes = std::uint64_t{spec.volumeSectors} * 512;
    v.format = {"mkfs.fat", "-F", std::to_string(spec.fatBits), "-s", std::to_string(spec.sectorsPerCluster),
                "-n", "DEEPVOL"};
    if (spec.fatBits == 12) v.format.insert(v.format.end(), {"-M", "0xF8"});
    v.fillName = "fat-deep: Docs/Sub, Pics, deleted Gone of 24 files";
    v.fill = [](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mcopy", "mmd", "mdeltree"}); !missing.empty()) return missing;
        const std::string img = image.string();
        auto copy = [&](const std::string& text, const std::string& target) {
            const fs::path src = work / "src.txt";
            qvtest::WriteFileBytes(src, std::vector<std::uint8_t>(text.begin(), text.end()));
            return qvtest::RunTool({"mcopy", "-i", img, src.string(), target}).Ok();
        };
        for (const char* dir : {"::/Docs", "::/Docs/Sub", "::/Pics", "::/Gone"})
            if (!qvtest::RunTool({"mmd", "-i", img, dir}).Ok()) return "mmd failed";
        if (!copy("top level file\n", "::/top.txt") || !copy("a document\n", "::/Docs/letter.txt") ||
            !copy("deep inside\n", "::/Docs/Sub/inner.txt"))
            return "mcopy failed";
        for (int i = 0; i < kDeletedFiles; ++i)
            if (!copy(DeletedFileContent(i), "::/Gone/" + DeletedFileName(i))) return "mcopy failed";
        if (!qvtest::RunTool({"mdeltree", "-i", img, "::/Gone"}).Ok()) return "mdeltree failed";
        return {};
    };
    return v;
}

// The disk of a spec (shared; never change it): the volume at sector 2048
// and 2048 spare sectors behind it.
inline const qvtest::MadeImage& DeepDisk(const DeepDiskSpec& spec) {
    qvtest::DiskRecipe recipe;
    recipe.bytes = (kDeepVolumeStart + spec.volumeSectors + 2048) * 512;
    recipe.script = "label: dos\nstart=2048, size=" + std::to_string(spec.volumeSectors) + ", type=6\n";
    recipe.volumes.push_back(DeepVolumeRecipe(spec));
    return qvtest::Disk(recipe);
}

// A private copy of `from` in `dir` with the given 512-byte sectors zeroed.
inline fs::path ZeroedCopy(const fs::path& from, const fs::path& dir, const std::vector<std::uint64_t>& sectors) {
    const fs::path to = dir / "damaged.img";
    if (!qvtest::CopyImage(from, to)) return {};
    std::fstream f(to, std::ios::in | std::ios::out | std::ios::binary);
    const std::vector<char> zeros(512, 0);
    for (std::uint64_t s : sectors) {
        f.seekp(static_cast<std::streamoff>(s * 512));
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    return f ? to : fs::path();
}

}  // namespace fat_test
