// Camera cards as people use them, made with the real tools (mkfs.fat and
// mtools; mkfs.exfat and entries written as a camera's driver writes them):
// a generation of photos, some deleted, the next generation written into the
// freed clusters (one folder each), some of those deleted too; and a card
// reformatted over its photos. The photos are the shared fixtures' camera
// JPEGs and the JPEG test data Debian ships, with photos made here that carry
// an Exif block and a real thumbnail. qvscan quick and deep with --check and
// --recover: of the photos written byte for byte as they were, at most 5 %
// are marked (damaged or not checked); of those written with other bytes,
// none is whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/carving/PhotoSamples.h"
#include "tests/fs/fat/ExFatTestWriter.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

namespace fs = std::filesystem;

#ifdef QVSCAN_PATH

using Photos = std::map<std::string, qvtest::Bytes>;  // by name

std::string PhotoName(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", number);
    return name;
}

// The real JPEGs the machine has: the fixtures' camera photos (not the one
// with a trailer after its end) and Debian's JPEG test data.
std::vector<qvtest::Bytes> RealJpegs() {
    std::vector<fs::path> files;
    const fs::path cameras = qvtest::SharedFixtures() / "exiftool-samples";
    if (fs::is_directory(cameras))
        for (const auto& e : fs::directory_iterator(cameras))
            if (e.path().extension() == ".jpg" && e.path().filename() != "ExifTool.jpg") files.push_back(e.path());
    const fs::path debian = "/usr/share/libjxl-testdata/jxl/flower";
    if (fs::is_directory(debian))
        for (const auto& e : fs::directory_iterator(debian))
            if (e.path().extension() == ".jpg") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<qvtest::Bytes> jpegs;
    for (const auto& f : files) jpegs.push_back(qvtest::ReadFileBytes(f));
    return jpegs;
}

// One generation: the real JPEGs, from the `shift`-th on (so no photo of
// the next generation is the same photo written again where it was), and
// `made` photos of their own sizes, numbered from `first`.
Photos Generation(int first, int made, const std::vector<qvtest::Bytes>& real, std::size_t shift = 0) {
    Photos photos;
    int number = first;
    for (std::size_t k = 0; k < real.size(); ++k) photos[PhotoName(number++)] = real[(k + shift) % real.size()];
    for (int i = 0; i < made; ++i)
        photos[PhotoName(number++)] = qvtest::MakeCameraJpeg(320 + 24 * i + first, 240 + 8 * i, i % 2 == 1).jpeg;
    return photos;
}

struct Card {
    std::string skip;  // why the card could not be made
    Photos every;      // every photo ever written, by name
};

// FAT32 through mtools: generation one in 100CAM, every other photo
// deleted, generation two in 101CAM (into the freed clusters), every third
// of it deleted. With `reformat`, the card is quick-formatted after.
Card Fat32Card(const fs::path& image, const fs::path& work, bool reformat, const std::vector<qvtest::Bytes>& real) {
    Card card;
    if (const std::string missing = qvtest::MissingTools({"mkfs.fat", "mcopy", "mdel", "mmd"}); !missing.empty())
        return {missing, {}};
    const std::string img = image.string();
    // FAT32 needs 65,525 clusters: 4 KiB clusters on 320 MiB (sparse).
    const std::vector<std::string> format = {"mkfs.fat", "-F", "32", "-s", "8", img};
    if (!qvtest::MakeSparseFile(image, 320u << 20) || !qvtest::RunTool(format).Ok()) return {"mkfs.fat failed", {}};
    if (!qvtest::RunTool({"mmd", "-i", img, "::/DCIM", "::/DCIM/100CAM", "::/DCIM/101CAM"}).Ok())
        return {"mmd failed", {}};
    const Photos generations[] = {Generation(1, 40, real), Generation(101, 30, real, 7)};
    for (int g = 0; g < 2; ++g) {
        const std::string folder = g == 0 ? "::/DCIM/100CAM/" : "::/DCIM/101CAM/";
        int i = 0;
        for (const auto& [name, bytes] : generations[g]) {
            const fs::path file = work / name;
            qvtest::WriteFileBytes(file, bytes);
            if (!qvtest::RunTool({"mcopy", "-i", img, file.string(), folder + name}).Ok()) return {"mcopy failed", {}};
            card.every[name] = bytes;
        }
        for (const auto& [name, bytes] : generations[g])
            if (i++ % (g == 0 ? 2 : 3) == 0 && !qvtest::RunTool({"mdel", "-i", img, folder + name}).Ok())
                return {"mdel failed", {}};
        // The next free cluster unknown (as a camera leaves it): the next
        // generation fills the freed clusters from the volume's start.
        std::fstream fsinfo(image, std::ios::in | std::ios::out | std::ios::binary);
        fsinfo.seekp(512 + 492);
        fsinfo.write("\xFF\xFF\xFF\xFF", 4);
        if (!fsinfo) return {"cannot write the FSInfo sector", {}};
    }
    if (reformat && !qvtest::RunTool(format).Ok()) return {"mkfs.fat failed", {}};
    return card;
}

// exFAT: the same two generations, the second written as a driver writes on
// a used card (into the clusters the bitmap calls free, chained).
Card ExFatCard(const fs::path& image, const std::vector<qvtest::Bytes>& real) {
    fat_test::ExFatTestWriter w(64);
    if (!w.Ok()) return {"mkfs.exfat is not available", {}};
    Card card;
    const std::uint32_t dcim = w.AddFolder(w.Root(), u"DCIM", 1);
    const Photos generations[] = {Generation(1, 40, real), Generation(101, 30, real, 7)};
    for (int g = 0; g < 2; ++g) {
        const std::uint32_t folder = w.AddFolder(dcim, g == 0 ? u"100CAM" : u"101CAM", 4, true);
        std::vector<std::u16string> names;
        for (const auto& [name, bytes] : generations[g]) {
            names.emplace_back(name.begin(), name.end());
            if (g == 0)
                w.AddFile(folder, names.back(), bytes, false);
            else
                w.AddFileInFreeClusters(folder, names.back(), bytes);
            card.every[name] = bytes;
        }
        for (std::size_t i = 0; i < names.size(); i += (g == 0 ? 2 : 3))
            if (!w.Delete(folder, names[i])) return {"delete failed", {}};
    }
    if (!qvtest::WriteFileBytes(image, w.Image())) return {"cannot write the image", {}};
    return card;
}

// What one scan said of the photos it checked.
struct Figures {
    int intact = 0;        // written byte for byte
    int intactMarked = 0;  // of those, damaged or not checked
    int wrong = 0;         // written with other bytes
    int wrongWhole = 0;    // of those, whole
    int carvedIntact = 0;  // of the intact, found by their content alone
    std::vector<std::string> marked, wrongWholeNames;
};

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    return fields;
}

// A listed photo's name without its first letter (FAT marks a deleted
// entry there).
std::string Key(const std::string& path) {
    const std::string leaf = path.substr(path.rfind('/') + 1);
    return leaf.empty() ? leaf : leaf.substr(1);
}

Figures Scan(const std::string& command, const fs::path& image, const fs::path& out, const Photos& every) {
    const qvtest::ToolRun run =
        qvtest::RunTool({QVSCAN_PATH, command, image.string(), "--check", "--recover", out.string()});
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.Describe();
    std::map<std::string, const qvtest::Bytes*> byKey;
    std::set<qvtest::Bytes> all;
    for (const auto& [name, bytes] : every) {
        byKey[Key(name)] = &bytes;
        all.insert(bytes);
    }
    std::set<std::string> marked;
    std::vector<std::pair<std::string, std::string>> listed;  // path, state
    std::stringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto f = Fields(line);
        if (f.size() >= 2 && (f[0] == "# damaged" || f[0] == "# not checked")) marked.insert(f[1]);
        // Live files of the card are their own; carved ones are listed live too.
        if (f.size() >= 3 && !line.starts_with("#") && !f[0].ends_with("/") &&
            (f[2] != "live" || f[0].starts_with("More Lost Files")))
            listed.emplace_back(f[0], f[2]);
    }
    Figures figures;
    for (const auto& [path, state] : listed) {
        const fs::path written = out / path;
        if (!fs::exists(written)) continue;
        const qvtest::Bytes bytes = qvtest::ReadFileBytes(written);
        const bool isMarked = marked.contains(path) || state.find("damaged") != std::string::npos ||
                              state.find("not checked") != std::string::npos;
        // A carved photo is intact when it is one of the photos written.
        const auto original = byKey.find(Key(path));
        const bool carved = path.starts_with("More Lost Files");
        if (!carved && original == byKey.end()) continue;
        if (carved ? all.contains(bytes) : bytes == *original->second) {
            ++(carved ? figures.carvedIntact : figures.intact);
            if (isMarked) {
                ++figures.intactMarked;
                figures.marked.push_back(path);
            }
        } else {
            ++figures.wrong;
            if (!isMarked) {
                ++figures.wrongWhole;
                figures.wrongWholeNames.push_back(path);
            }
        }
    }
    return figures;
}

TEST(CameraCardCheck, FewIntactPhotosAreMarkedAndNoWrongPhotoIsWhole) {
    const std::vector<qvtest::Bytes> real = RealJpegs();
    qvtest::TempDir dir;
    fs::create_directories(dir.path() / "work");
    struct Shape {
        const char* name;
        Card card;
        std::vector<std::string> commands;
    };
    const Shape shapes[] = {
        {"FAT32", Fat32Card(dir.path() / "fat32.img", dir.path() / "work", false, real), {"quick", "deep"}},
        {"exFAT", ExFatCard(dir.path() / "exfat.img", real), {"quick", "deep"}},
        {"FAT32 reformatted", Fat32Card(dir.path() / "reformatted.img", dir.path() / "work", true, real), {"deep"}},
    };
    const char* files[] = {"fat32.img", "exfat.img", "reformatted.img"};
    for (const Shape& shape : shapes) {
        if (!shape.card.skip.empty()) {
            std::printf("[ SKIPPED  ] %s: %s\n", shape.name, shape.card.skip.c_str());
            continue;
        }
        for (const std::string& command : shape.commands) {
            SCOPED_TRACE(std::string(shape.name) + ", " + command);
            const fs::path out = dir.path() / "out" / (std::to_string(&shape - shapes) + command);
            const Figures f = Scan(command, dir.path() / files[&shape - shapes], out, shape.card.every);
            const int intact = f.intact + f.carvedIntact;
            std::printf(
                "%s %s: %d intact photos (%d carved), %d of them marked; %d with other bytes, %d of them whole\n",
                shape.name, command.c_str(), intact, f.carvedIntact, f.intactMarked, f.wrong, f.wrongWhole);
            EXPECT_GE(intact, 10);
            EXPECT_LE(f.intactMarked * 20, intact) << "marked: " << ::testing::PrintToString(f.marked);
            EXPECT_EQ(f.wrongWhole, 0) << ::testing::PrintToString(f.wrongWholeNames);
        }
    }
}

#endif

}  // namespace
