// Helpers of the tests that run qvscan over FAT volumes made by mkfs.fat and
// mtools and changed byte by byte afterwards: file contents, reads and writes
// at byte offsets, where a volume's root directory and clusters lie, and a
// qvscan run with --recover and what it wrote.
#pragma once

#include "FatTestSupport.h"
#include "tests/support/QvscanOutput.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fat_test {

using ByteVec = std::vector<std::uint8_t>;

// Bytes of a file, different for every seed and position, without a
// signature the carving knows.
inline ByteVec Content(std::size_t size, int seed) {
    ByteVec out(size);
    std::uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(seed + 1);
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[i] = static_cast<std::uint8_t>('a' + (x >> 40) % 26);
    }
    return out;
}

// mcopy of `content` to `target` ("::/DIR/NAME") of the image.
inline bool CopyInto(const std::string& image, const fs::path& work, const std::string& target, const ByteVec& content) {
    const fs::path source = work / "copy-source";
    qvtest::WriteFileBytes(source, content);
    return qvtest::RunTool({"mcopy", "-i", image, source.string(), target}).Ok();
}

inline ByteVec ReadAt(const fs::path& file, std::uint64_t offset, std::size_t count) {
    ByteVec out(count);
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
    return in ? out : ByteVec{};
}

inline bool WriteAt(const fs::path& file, std::uint64_t offset, const ByteVec& bytes) {
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(offset));
    io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(io);
}

inline std::uint32_t LE(const ByteVec& b, std::size_t off, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint32_t{b[off + i]} << (8 * i);
    return v;
}

// Where a volume's directories lie, from its boot sector (all in bytes).
struct FatLayout {
    std::uint64_t rootOffset = 0;   // the fixed root directory; FAT32: its first cluster
    std::size_t rootLength = 0;     // its bytes; FAT32: one cluster
    std::uint64_t clusterBase = 0;  // cluster 2
    std::uint64_t clusterBytes = 0;

    bool Ok() const { return clusterBytes != 0; }
    std::uint64_t ClusterOffset(std::uint32_t cluster) const { return clusterBase + (cluster - 2ull) * clusterBytes; }
};

inline FatLayout LayoutOf(const fs::path& image) {
    const ByteVec boot = ReadAt(image, 0, 512);
    if (boot.size() < 512) return {};
    const std::uint64_t sector = LE(boot, 11, 2), spc = boot[13], reserved = LE(boot, 14, 2), fats = boot[16];
    const std::uint32_t rootEntries = LE(boot, 17, 2), fat16 = LE(boot, 22, 2);
    FatLayout l;
    l.clusterBytes = spc * sector;
    if (fat16 != 0) {
        l.rootOffset = (reserved + fats * fat16) * sector;
        l.rootLength = rootEntries * 32u;
        l.clusterBase = l.rootOffset + (l.rootLength + sector - 1) / sector * sector;
    } else {
        l.clusterBase = (reserved + fats * LE(boot, 36, 4)) * sector;
        l.rootOffset = l.ClusterOffset(LE(boot, 44, 4));
        l.rootLength = static_cast<std::size_t>(l.clusterBytes);
    }
    return l;
}

// The byte offset and length of a volume's root directory (its first
// cluster on FAT32).
inline std::pair<std::uint64_t, std::size_t> RootDirectory(const fs::path& image) {
    const FatLayout l = LayoutOf(image);
    return {l.rootOffset, l.rootLength};
}

// The start cluster of the first short entry in `dir` whose 11-byte name is
// `name11`; 0 when there is none.
inline std::uint32_t StartClusterOf(const ByteVec& dir, const std::string& name11) {
    for (std::size_t at = 0; at + 32 <= dir.size() && dir[at] != 0; at += 32)
        if (dir[at + 11] != 0x0F && std::string(dir.begin() + at, dir.begin() + at + 11) == name11)
            return (LE(dir, at + 20, 2) << 16) | LE(dir, at + 26, 2);
    return 0;
}

// Changes every root entry whose 11-byte short name passes `pick`.
template <typename Pick, typename Change>
bool ChangeRootEntries(const fs::path& image, Pick pick, Change change) {
    const auto [offset, length] = RootDirectory(image);
    ByteVec root = ReadAt(image, offset, length);
    if (root.empty()) return false;
    int changed = 0;
    for (std::size_t at = 0; at + 32 <= root.size() && root[at] != 0; at += 32) {
        if (root[at + 11] == 0x0F) continue;  // a long-name part
        if (!pick(std::string(root.begin() + at, root.begin() + at + 11))) continue;
        change(root, at);
        ++changed;
    }
    return changed > 0 && WriteAt(image, offset, root);
}

// A FAT16 and a FAT32 volume as mkfs.fat makes them, for tests that fill
// them with mtools.
struct MadeFatVolume {
    const char* name;
    std::uint64_t bytes;
    std::vector<std::string> format;
};

inline const MadeFatVolume kMadeFatVolumes[] = {
    {"FAT16", 16u << 20, {"mkfs.fat", "-F", "16"}},
    {"FAT32", 40u << 20, {"mkfs.fat", "-F", "32", "-s", "1"}},
};

// A root folder `name` (an upper-case 8.3 name) holding `files` (name,
// content; "SUB/NAME" in a subfolder made for it), deleted with its tree by mdeltree; then `patch` is written at
// byte `offset` of the folder's first cluster. Answers why it failed, or
// nothing.
inline std::string DeletedFolderPatched(const fs::path& image, const fs::path& work, const std::string& name,
                                        const std::vector<std::pair<std::string, ByteVec>>& files,
                                        std::uint64_t offset, const ByteVec& patch) {
    const std::string img = image.string();
    if (!qvtest::RunTool({"mmd", "-i", img, "::/" + name}).Ok()) return "mmd failed";
    for (const auto& [file, content] : files) {
        // A file in a subfolder gets its folder first.
        if (const std::size_t slash = file.rfind('/'); slash != std::string::npos)
            qvtest::RunTool({"mmd", "-D", "s", "-i", img, "::/" + name + "/" + file.substr(0, slash)});
        if (!CopyInto(img, work, "::/" + name + "/" + file, content)) return "mcopy failed";
    }
    if (!qvtest::RunTool({"mdeltree", "-i", img, "::/" + name}).Ok()) return "mdeltree failed";
    const FatLayout layout = LayoutOf(image);
    if (!layout.Ok()) return "no boot sector";
    std::string name11 = "\xE5" + name.substr(1);
    name11.resize(11, ' ');
    const std::uint32_t folder = StartClusterOf(ReadAt(image, layout.rootOffset, layout.rootLength), name11);
    if (folder < 2) return "deleted " + name + " not found";
    return WriteAt(image, layout.ClusterOffset(folder) + offset, patch) ? std::string() : "write failed";
}

struct Recovered {
    qvtest::ToolRun run;
    std::map<std::string, qvtest::ListingRow> rows;  // the files, by listed path
    std::map<std::string, ByteVec> files;            // by path below the target folder
};

#ifdef QVSCAN_PATH
// qvscan `command` (quick or deep) with --recover into `out`.
inline Recovered Recover(const char* command, const fs::path& image, const fs::path& out) {
    Recovered r;
    r.run = qvtest::RunTool({QVSCAN_PATH, command, image.string(), "--recover", out.string()});
    for (qvtest::ListingRow& row : qvtest::ListingRows(r.run.out))
        if (!row.path.ends_with("/")) r.rows[row.path] = std::move(row);
    if (fs::is_directory(out))
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (e.is_regular_file()) r.files[fs::relative(e.path(), out).string()] = qvtest::ReadFileBytes(e.path());
    return r;
}
#endif

// The written path whose bytes are `content`, or "".
inline std::string WrittenAs(const Recovered& r, const ByteVec& content) {
    for (const auto& [path, bytes] : r.files)
        if (bytes == content) return path;
    return {};
}

}  // namespace fat_test
