// An NTFS volume of 50 files in nested folders for the quick-search tests:
// made with mkntfs and filled through an ntfs-3g mount (resident, plain,
// fragmented and sparse files), then 20 files deleted as the file system
// deletes them: the in-use flag of their MFT records cleared, their clusters
// freed in $Bitmap.
// Made once (tests/support/ImageMaker.h); empty when mkntfs or the mount is
// unavailable.
#pragma once

#include "tests/fs/ntfs/NtfsTestVolume.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ntfstest {

struct QuickFile {
    std::string path;  // from the volume root, '/'-separated
    ByteVec content;
    bool deleted = false;
};

struct QuickVolume {
    ByteVec image;
    std::vector<QuickFile> files;
    std::vector<std::string> folders;
    std::string skipReason;
};

inline ByteVec PatternBytes(std::size_t size, unsigned seed) {
    ByteVec out(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return out;
}

inline bool WriteAt(const fs::path& path, const ByteVec& bytes, std::ios::openmode mode) {
    std::ofstream out(path, std::ios::binary | mode);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The piece a fragmented file gets in one turn of writing.
inline ByteVec FragmentPiece(unsigned round, unsigned file) { return PatternBytes(8192 + 512 * file, 100 + round * 10 + file); }

// The folders and files the volume holds, in the order they are written.
inline QuickVolume PlanQuickVolume() {
    QuickVolume v;
    v.folders = {"docs", "docs/letters", "docs/letters/old", "media", "media/photos", "misc"};
    const char* homes[] = {"", "docs", "docs/letters", "docs/letters/old", "media", "media/photos", "misc"};
    // Plain files: resident (below ~700 bytes) and non-resident ones.
    for (unsigned i = 0; i < 40; ++i) {
        const std::size_t size = i % 3 == 0 ? 1 + i * 13 : 3000 + i * 1777;
        v.files.push_back({std::string(homes[i % 7]) + (i % 7 ? "/" : "") + "file" + std::to_string(i) + ".bin",
                           PatternBytes(size, i), false});
    }
    // Fragmented: six files grown in turns, each turn closing the file.
    for (unsigned i = 0; i < 6; ++i) {
        QuickFile f{std::string(homes[1 + i % 6]) + "/frag" + std::to_string(i) + ".dat", {}, false};
        for (unsigned round = 0; round < 4; ++round) {
            const ByteVec piece = FragmentPiece(round, i);
            f.content.insert(f.content.end(), piece.begin(), piece.end());
        }
        v.files.push_back(std::move(f));
    }
    // Sparse: data after a hole.
    for (unsigned i = 0; i < 4; ++i) {
        QuickFile f{std::string(homes[i + 2]) + "/sparse" + std::to_string(i) + ".img", ByteVec(262144 * (i + 1), 0), false};
        const ByteVec tail = PatternBytes(6000, 200 + i);
        std::copy(tail.begin(), tail.end(), f.content.end() - static_cast<std::ptrdiff_t>(tail.size()));
        v.files.push_back(std::move(f));
    }
    return v;
}

// Writes the plan into the mounted volume; false on any failure.
inline bool WriteQuickVolume(const fs::path& mnt, const QuickVolume& v) {
    for (const auto& f : v.folders)
        if (!fs::create_directory(mnt / f)) return false;
    for (std::size_t i = 0; i < 40; ++i)
        if (!WriteAt(mnt / v.files[i].path, v.files[i].content, std::ios::trunc)) return false;
    for (unsigned round = 0; round < 4; ++round)
        for (unsigned i = 0; i < 6; ++i)
            if (!WriteAt(mnt / v.files[40 + i].path, FragmentPiece(round, i), std::ios::app)) return false;
    for (std::size_t i = 46; i < 50; ++i) {
        const QuickFile& f = v.files[i];
        const std::size_t tail = 6000;
        std::fstream out(mnt / f.path, std::ios::binary | std::ios::out | std::ios::trunc);
        out.seekp(static_cast<std::streamoff>(f.content.size() - tail));
        out.write(reinterpret_cast<const char*>(f.content.data() + f.content.size() - tail), static_cast<std::streamsize>(tail));
        if (!out) return false;
    }
    return true;
}

// mkntfs, then the plan written through an ntfs-3g mount; why not, or nothing.
inline std::string MakeQuickImage(const fs::path& image, const fs::path& work, const QuickVolume& plan) {
    if (std::string missing = qvtest::MissingTools({"mkntfs", "ntfs-3g", "umount"}); !missing.empty()) return missing;
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse for the ntfs-3g mount that fills the volume";
    const fs::path mnt = work / "mnt";
    fs::create_directory(mnt);
    if (!qvtest::MakeSparseFile(image, 24u << 20)) return "cannot make the image file";
    if (!qvtest::RunTool({"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", "-L", "QUICKVOL", image.string()}).Ok())
        return "mkntfs failed";
    if (!qvtest::RunTool({"ntfs-3g", image.string(), mnt.string()}).Ok())
        return "ntfs-3g could not mount the image (FUSE needs root here)";
    const bool filled = WriteQuickVolume(mnt, plan);
    const bool unmounted = qvtest::RunTool({"umount", mnt.string()}).Ok();
    return filled && unmounted ? std::string() : "filling the mounted volume failed";
}

inline QuickVolume MakeQuickVolume() {
    QuickVolume v = PlanQuickVolume();
    const qvtest::MadeImage& made =
        qvtest::CachedImage("ntfs quick volume: 50 files written through an ntfs-3g mount",
                            [&v](const fs::path& image, const fs::path& work) { return MakeQuickImage(image, work, v); });
    if (!made.Ok()) {
        v.skipReason = made.skipReason;
        v.files.clear();
        return v;
    }
    v.image = qvtest::ReadFileBytes(made.path);

    // 20 of the 50 are deleted: resident, plain, fragmented and sparse ones.
    Volume vol(v.image);
    if (!vol.ok) {
        v.skipReason = "the made volume does not load";
        return v;
    }
    for (std::size_t i = 0, deleted = 0; i < v.files.size() && deleted < 20; ++i) {
        if ((i < 40 && (i % 5 == 1 || i % 5 == 3)) || i == 40 || i == 41 || i == 46 || i == 47) {
            QuickFile& f = v.files[i];
            const std::string leaf = f.path.substr(f.path.rfind('/') + 1);
            const std::int64_t record = vol.FindRecord(std::u16string(leaf.begin(), leaf.end()));
            if (record < 0) {
                v.skipReason = "record of " + f.path + " not found";
                return v;
            }
            if (!vol.DeleteRecordIn(v.image, record)) {
                v.skipReason = "record of " + f.path + " could not be deleted";
                return v;
            }
            f.deleted = true;
            ++deleted;
        }
    }
    return v;
}

inline const QuickVolume& SharedQuickVolume() {
    static const QuickVolume volume = MakeQuickVolume();
    return volume;
}

}  // namespace ntfstest
