// Volumes for the end-to-end recovery tests: NTFS (mkntfs, filled through
// ntfs-3g), FAT32 (mkfs.fat and mtools) and exFAT (mkfs.exfat, written byte
// by byte), each with deleted files in nested folders, and the check that
// every deleted file came back byte for byte with its folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/BlockDeviceCatalogue.h"
#include "platform/os/ByteReader.h"
#include "tests/fs/fat/ExFatTestWriter.h"
#include "tests/fs/ntfs/NtfsQuickTestVolume.h"
#include "tools/qvscan/Sha256.h"

namespace e2e {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

struct DeletedFile {
    std::string path;  // from the volume's root, '/'-separated
    Bytes content;
};

struct MadeVolume {
    Bytes image;
    std::vector<DeletedFile> deleted;
    std::string skipReason;
};

inline Bytes Pattern(std::size_t size, unsigned seed) { return ntfstest::PatternBytes(size, seed); }

inline MadeVolume MakeNtfs() {
    const ntfstest::QuickVolume& v = ntfstest::SharedQuickVolume();
    MadeVolume m;
    m.skipReason = v.skipReason;
    m.image = v.image;
    for (const auto& f : v.files)
        if (f.deleted) m.deleted.push_back({f.path, f.content});
    return m;
}

inline MadeVolume MakeFat32() {
    MadeVolume m;
    for (const char* tool : {"mkfs.fat", "mmd", "mcopy", "mdel"})
        if (!fat_test::HaveTool(tool)) {
            m.skipReason = std::string(tool) + " not installed";
            return m;
        }
    fat_test::TempDir dir;
    const std::string img = (dir.path() / "fat32.img").string();
    if (fat_test::Run({"mkfs.fat", "-C", "-F", "32", "-s", "1", img, "40000"}) != 0) {
        m.skipReason = "mkfs.fat failed";
        return m;
    }
    for (const char* folder : {"::/Documents", "::/Documents/Letters 2024", "::/Documents/Letters 2024/Old ones",
                               "::/Pictures"})
        if (fat_test::Run({"mmd", "-i", img, folder}) != 0) {
            m.skipReason = "mmd failed";
            return m;
        }
    struct Planned {
        std::string path;
        std::size_t size;
        bool deleted;
    };
    const std::vector<Planned> planned = {
        {"Documents/Kept report.doc", 7000, false},
        {"Documents/Deleted report.doc", 12000, true},
        {"Documents/Letters 2024/Letter to Anna.txt", 900, true},
        {"Documents/Letters 2024/Old ones/First letter ever.txt", 3000, true},
        {"Documents/Letters 2024/Old ones/Kept letter.txt", 1500, false},
        {"Pictures/Holiday picture.jpg", 40000, true},
        {"Top level notes.txt", 600, true},
    };
    unsigned seed = 1;
    for (const Planned& p : planned) {
        const Bytes content = Pattern(p.size, 300 + seed++);
        const fs::path src = dir.path() / "src.bin";
        fat_test::WriteFile(src, content);
        if (fat_test::Run({"mcopy", "-i", img, src.string(), "::/" + p.path}) != 0) {
            m.skipReason = "mcopy failed";
            return m;
        }
        if (p.deleted) m.deleted.push_back({p.path, content});
    }
    for (const DeletedFile& d : m.deleted)
        if (fat_test::Run({"mdel", "-i", img, "::/" + d.path}) != 0) {
            m.skipReason = "mdel failed";
            return m;
        }
    m.image = fat_test::ReadFile(img);
    return m;
}

inline MadeVolume MakeExFat() {
    MadeVolume m;
    fat_test::TempDir dir;
    fat_test::ExFatTestWriter w(dir, 16);
    if (!w.Ok()) {
        m.skipReason = "mkfs.exfat not installed or failed";
        return m;
    }
    const std::uint32_t docs = w.AddFolder(w.Root(), u"Documents");
    const std::uint32_t letters = w.AddFolder(docs, u"Letters 2024");
    const std::uint32_t old = w.AddFolder(letters, u"Old ones");
    const std::uint32_t music = w.AddFolder(w.Root(), u"Music");
    struct Planned {
        std::uint32_t folder;
        std::u16string name;
        std::string path;
        std::size_t size;
        bool chained;
    };
    const std::vector<Planned> planned = {
        {docs, u"Deleted report.pdf", "Documents/Deleted report.pdf", 9000, false},
        {letters, u"Letter to Anna.txt", "Documents/Letters 2024/Letter to Anna.txt", 700, false},
        {old, u"First letter ever.txt", "Documents/Letters 2024/Old ones/First letter ever.txt", 5000, false},
        {music, u"A song with a rather long name.mp3", "Music/A song with a rather long name.mp3", 30000, false},
    };
    w.AddFile(docs, u"Kept.txt", Pattern(100, 7));
    unsigned seed = 1;
    for (const Planned& p : planned) {
        const Bytes content = Pattern(p.size, 500 + seed++);
        w.AddFile(p.folder, p.name, content, !p.chained);
        if (!w.Delete(p.folder, p.name)) {
            m.skipReason = "deleting an exFAT entry set failed";
            return m;
        }
        m.deleted.push_back({p.path, content});
    }
    m.image = w.Image();
    return m;
}

inline std::string Sha(const Bytes& bytes) {
    qvscan::Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.HexDigest();
}

class DiskImagesVariable {
public:
    explicit DiskImagesVariable(const std::string& list) {
        if (const char* old = std::getenv(platform::kDiskImagesVariable)) old_ = old;
        ::setenv(platform::kDiskImagesVariable, list.c_str(), 1);
    }
    ~DiskImagesVariable() {
        if (old_) {
            ::setenv(platform::kDiskImagesVariable, old_->c_str(), 1);
        } else {
            ::unsetenv(platform::kDiskImagesVariable);
        }
    }

private:
    std::optional<std::string> old_;
};

struct Kind {
    const char* name;
    MadeVolume (*make)();
};

inline std::vector<Kind> Kinds() { return {{"Ntfs", &MakeNtfs}, {"Fat32", &MakeFat32}, {"ExFat", &MakeExFat}}; }

// The image as a file in `dir`.
inline fs::path WriteImage(const MadeVolume& made, const fs::path& dir) {
    const fs::path image = dir / "disk.img";
    std::ofstream out(image, std::ios::binary);
    out.write(reinterpret_cast<const char*>(made.image.data()), static_cast<std::streamsize>(made.image.size()));
    return image;
}

// Every deleted file below one of the root folders of the dated folder, with
// its folders and its bytes; the dated folder directly in the target.
inline void ExpectDeletedFilesBelow(const MadeVolume& made, const fs::path& dated, const fs::path& target) {
    EXPECT_EQ(dated.parent_path(), target);
    EXPECT_EQ(dated.filename().string().rfind("Recovered data ", 0), 0u) << dated;
    std::vector<fs::path> rootFolders;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dated, ec))
        if (e.is_directory()) rootFolders.push_back(e.path());
    ASSERT_FALSE(rootFolders.empty()) << dated;
    ASSERT_FALSE(made.deleted.empty());
    for (const DeletedFile& d : made.deleted) {
        SCOPED_TRACE(d.path);
        bool found = false;
        for (const fs::path& root : rootFolders) {
            const fs::path file = root / d.path;
            if (!fs::is_regular_file(file)) continue;
            found = true;
            EXPECT_EQ(Sha(fat_test::ReadFile(file)), Sha(d.content));
        }
        EXPECT_TRUE(found) << "not below any root folder of " << dated;
    }
}

}  // namespace e2e
