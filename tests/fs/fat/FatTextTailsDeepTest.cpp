// qvscan deep on a FAT32 volume of text and program files whose last sector
// holds a few bytes and then zeros (some shaped like the entry of an empty
// file), beside a deleted folder whose entry a
// newer file took: the folder's files are listed, and no file's last sector
// is taken for a lost folder of junk names.
#include "FatTestSupport.h"
#include "tests/support/ImageMaker.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

using Bytes = std::vector<std::uint8_t>;

// `sectors` sectors of words, then `tail`: the file's last sector holds the
// tail and zeros.
Bytes EndingIn(std::size_t sectors, const Bytes& tail) {
    const std::string words = "Permission is hereby granted, free of charge, to any person. ";
    Bytes b;
    while (b.size() < sectors * 512) b.push_back(static_cast<std::uint8_t>(words[b.size() % words.size()]));
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// A text's last line, a program's last bytes shaped like a file entry but
// for its start cluster, far past any a volume has, and a text's last line
// shaped like the entry of an empty file (a name, then an attribute byte).
const Bytes kTextTail = {'S', ' ', 'S', 'O', 'F', 'T', 'W', 'A', 'R', 'E', '.', '\n'};
Bytes ProgramTail() {
    Bytes b(32, 0);
    const std::string name = "PROG    BIN";
    std::copy(name.begin(), name.end(), b.begin());
    b[11] = 0x20;
    PutLE(b, 20, 0xFFFF, 2);
    PutLE(b, 26, 0x1234, 2);
    PutLE(b, 28, 100, 4);
    return b;
}

const Bytes kEmptyEntryTail = {'H', 'E', 'L', 'L', 'O', '_', 'W', 'O', 'R', 'L', 'D', '!'};

std::string Fill(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"mcopy", "mmd", "mdeltree"}); !missing.empty()) return missing;
    const std::string img = image.string();
    const auto put = [&](const Bytes& content, const std::string& target) {
        qvtest::WriteFileBytes(work / "f", content);
        return qvtest::RunTool({"mcopy", "-i", img, (work / "f").string(), target}).Ok();
    };
    if (!qvtest::RunTool({"mmd", "-i", img, "::/OLD"}).Ok()) return "mmd failed";
    for (int i = 0; i < 10; ++i)
        if (!put(Bytes(3000 + 100 * i, static_cast<std::uint8_t>(i + 1)), "::/OLD/FILE" + std::to_string(i) + ".BIN"))
            return "mcopy failed";
    if (!qvtest::RunTool({"mdeltree", "-i", img, "::/OLD"}).Ok()) return "mdeltree failed";
    // The newer file takes the folder's entry.
    if (!put(Bytes{'h', 'i', '\n'}, "::/NEW.TXT")) return "mcopy failed";
    for (int i = 0; i < 6; ++i) {
        if (!put(EndingIn(2 + i, kTextTail), "::/TEXT" + std::to_string(i) + ".TXT") ||
            !put(EndingIn(3 + i, ProgramTail()), "::/PROG" + std::to_string(i) + ".BIN") ||
            !put(EndingIn(4 + i, kEmptyEntryTail), "::/EMPTY" + std::to_string(i) + ".TXT"))
            return "mcopy failed";
    }
    return {};
}

TEST(FatTextTailsDeep, OnlyRealFoldersAreListedAsLostFolders) {
    QV_SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdeltree");
    qvtest::VolumeRecipe recipe{40u << 20, {"mkfs.fat", "-F", "32", "-s", "1"}};
    recipe.fillName =
        "fat32: a deleted folder of ten files whose entry NEW.TXT took, text and program tails, tails like an empty "
        "file's entry";
    recipe.fill = Fill;
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    ASSERT_TRUE(made.Ok()) << made.skipReason;
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", made.path.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();

    std::map<std::string, std::string> folderFiles;  // name -> size
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ", 0) == 0) continue;
        const std::string path = line.substr(0, line.find('\t'));
        EXPECT_EQ(path.find("Lost Folders/"), std::string::npos) << "no file's last sector is a folder: " << line;
        const std::string name = path.substr(path.rfind('/', path.size() - 2) + 1);
        if (path.find('/') != std::string::npos && name.starts_with("#ILE")) {
            const std::size_t tab = line.find('\t');
            folderFiles[name] = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        }
    }
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 10; ++i) expected["#ILE" + std::to_string(i) + ".BIN"] = std::to_string(3000 + 100 * i);
    EXPECT_EQ(folderFiles, expected) << run.out;
}

#endif

}  // namespace
