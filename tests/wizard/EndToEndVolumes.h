// Volumes for the end-to-end recovery tests: NTFS (mkntfs, filled through
// ntfs-3g), FAT32 (mkfs.fat and mtools) and exFAT (mkfs.exfat, written byte
// by byte), each with deleted files in nested folders and made once
// (tests/support/ImageMaker.h), and the check that every deleted file came
// back byte for byte with its folders.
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
#include "tests/support/ImageMaker.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"
#include "tools/qvscan/Sha256.h"

namespace e2e {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Builds small NTFS, FAT32 and exFAT volumes holding files that were written and then deleted, and
// checks the output of a recovery against them. A maker returns a MadeVolume, which carries the
// image together with the paths and contents a recovery has to bring back. A test picks a maker
// from Kinds, stores the image with WriteImage, runs the recovery and hands the dated output
// folder to ExpectDeletedFilesBelow. Kept files are left out of the expected list, so the check
// says nothing about them.
struct DeletedFile {
    std::string path;  // from the volume's root, '/'-separated
    Bytes content;
};

// Look at skipReason before using the rest: the FAT32 maker fills `deleted` before it knows
// whether the image can be made, so a filled list does not mean that there is an image.
struct MadeVolume {
    Bytes image;
    std::vector<DeletedFile> deleted;
    std::string skipReason;
};

inline Bytes Pattern(std::size_t size, unsigned seed) { return ntfstest::PatternBytes(size, seed); }

// Makes (or takes from the cache) the recipe's image into `m`: its bytes, or
// why it could not be made.
inline void TakeImage(const qvtest::VolumeRecipe& recipe, MadeVolume& m) {
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    if (!made.Ok()) {
        m.skipReason = made.skipReason;
        return;
    }
    m.image = qvtest::ReadFileBytes(made.path);
}

inline MadeVolume MakeNtfs() {
    // The volume is shared and const, so its bytes are copied here and a test may alter its own
    // image.
    const ntfstest::QuickVolume& v = ntfstest::SharedQuickVolume();
    MadeVolume m;
    m.skipReason = v.skipReason;
    m.image = v.image;
    for (const auto& f : v.files)
        if (f.deleted) m.deleted.push_back({f.path, f.content});
    return m;
}

inline MadeVolume MakeFat32() {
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
    MadeVolume m;
    unsigned seed = 1;
    // Runs parallel to `planned`: contents[i] belongs to planned[i]. Both are worked out before
    // the recipe is used, because an image taken from the cache need not run the fill, and the
    // expected bytes must be known all the same.
    std::vector<Bytes> contents;
    for (const Planned& p : planned) {
        contents.push_back(Pattern(p.size, 300 + seed++));
        if (p.deleted) m.deleted.push_back({p.path, contents.back()});
    }
    // FAT32 needs at least 65525 clusters. 40000 * 1024 bytes are 80000 sectors of 512 bytes, and
    // with one sector per cluster about 78700 clusters remain after the two tables. A smaller
    // volume or larger clusters could fall below the limit.
    qvtest::VolumeRecipe recipe{40000 * 1024, {"mkfs.fat", "-F", "32", "-s", "1"}};
    recipe.fillName = "e2e fat32: nested folders, five deleted files";
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mmd", "mcopy", "mdel"}); !missing.empty()) return missing;
        const std::string img = image.string();
        // mmd makes one level at a time, so a parent has to come before its subfolders.
        for (const char* folder : {"::/Documents", "::/Documents/Letters 2024", "::/Documents/Letters 2024/Old ones",
                                   "::/Pictures"})
            if (!qvtest::RunTool({"mmd", "-i", img, folder}).Ok()) return "mmd failed";
        for (std::size_t i = 0; i < planned.size(); ++i) {
            const fs::path src = work / "src.bin";
            qvtest::WriteFileBytes(src, contents[i]);
            if (!qvtest::RunTool({"mcopy", "-i", img, src.string(), "::/" + planned[i].path}).Ok()) return "mcopy failed";
        }
        // Deleting waits until every file is copied. A file deleted earlier would free clusters
        // and directory entries that a later mcopy could take, and its content would be gone.
        for (const DeletedFile& d : m.deleted)
            if (!qvtest::RunTool({"mdel", "-i", img, "::/" + d.path}).Ok()) return "mdel failed";
        return {};
    };
    TakeImage(recipe, m);
    return m;
}

inline MadeVolume MakeExFat() {
    MadeVolume m;
    fat_test::ExFatTestWriter w(16);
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
    // Unlike the FAT32 maker, this one deletes each file before it adds the next. The expected
    // contents therefore hold only as long as the writer does not give freed clusters to a later
    // file.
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
    // Comparing digests keeps a failed check readable: it prints two short texts instead of up to
    // 40000 bytes.
    qvscan::Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.HexDigest();
}

struct Kind {
    const char* name;
    MadeVolume (*make)();
};

inline std::vector<Kind> Kinds() { return {{"Ntfs", &MakeNtfs}, {"Fat32", &MakeFat32}, {"ExFat", &MakeExFat}}; }

// The image as a file in `dir`.
inline fs::path WriteImage(const MadeVolume& made, const fs::path& dir) {
    const fs::path image = dir / "disk.img";
    // The stream's destructor flushes and closes the file before the caller gets the path.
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
    // With an error code, a dated folder that does not exist gives an empty range instead of an
    // exception, and the assertion on rootFolders reports it.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dated, ec))
        if (e.is_directory()) rootFolders.push_back(e.path());
    ASSERT_FALSE(rootFolders.empty()) << dated;
    ASSERT_FALSE(made.deleted.empty());
    for (const DeletedFile& d : made.deleted) {
        SCOPED_TRACE(d.path);
        bool found = false;
        // The loop does not stop at the first hit: if two root folders hold the same path, both
        // copies must match.
        for (const fs::path& root : rootFolders) {
            const fs::path file = root / d.path;
            if (!fs::is_regular_file(file)) continue;
            found = true;
            EXPECT_EQ(Sha(qvtest::ReadFileBytes(file)), Sha(d.content));
        }
        EXPECT_TRUE(found) << "not below any root folder of " << dated;
    }
}

}  // namespace e2e
