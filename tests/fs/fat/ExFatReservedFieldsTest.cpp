// An exFAT folder whose stream entries carry non-zero reserved fields, as
// Windows writes them in an encrypted folder's entries: qvscan quick and
// deep list every file of the folder, live and deleted, and recover each
// byte for byte. The set's checksum guards such a set: one whose checksum
// does not match is left out, and the sets after it are still read.
#include "ExFatTestWriter.h"
#include "FatVolumeEdits.h"

#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <string>

using namespace fat_test;

namespace {

#ifdef QVSCAN_PATH

struct Case {
    const char* name;
    std::size_t offset;  // in the entry set: the stream entry starts at 32
    std::uint64_t value;
    int width;
    bool sumFixed;       // the set's checksum was written for the changed bytes
    bool deleted;
};

TEST(ExFatReservedFields, EveryFileOfAFolderWithReservedStreamBytesIsListed) {
    ExFatTestWriter w(8);
    if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat is not available";
    // In folder order; the folder's files after a damaged set must still come.
    const Case cases[] = {
        {"plain.txt", 0, 0, 0, true, false},
        {"byte 2.txt", 32 + 2, 0x01, 1, true, false},
        {"byte 2 deleted.txt", 32 + 2, 0x0F, 1, true, true},
        {"word 6.txt", 32 + 6, 0x0700, 2, true, false},
        {"dword 16 deleted.txt", 32 + 16, 0x0A, 4, true, true},
        {"damaged set.txt", 32 + 2, 0x03, 1, false, false},
        {"after live.txt", 32 + 2, 0x05, 1, true, false},
        {"after deleted.txt", 32 + 2, 0x09, 1, true, true},
    };
    const std::uint32_t folder = w.AddFolder(w.Root(), u"Encrypted");
    std::vector<std::vector<std::uint8_t>> contents;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::u16string name(c.name, c.name + std::char_traits<char>::length(c.name));
        contents.push_back(Content(5000 + 3000 * i, static_cast<int>(i)));
        w.AddFile(folder, name, contents.back(), i % 2 == 0);
        if (c.width) {
            ASSERT_TRUE(w.SetEntryField(folder, name, c.offset, c.value, c.width, false, !c.sumFixed)) << c.name;
        }
        if (c.deleted) {
            ASSERT_TRUE(w.Delete(folder, name)) << c.name;
        }
    }
    qvtest::TempDir dir;
    const fs::path image = dir.path() / "exfat.img";
    qvtest::WriteFileBytes(image, w.Image());

    for (const char* command : {"quick", "deep"}) {
        SCOPED_TRACE(command);
        const fs::path out = dir.path() / command;
        const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, command, image.string(), "--recover", out.string()});
        ASSERT_TRUE(run.Ok()) << run.Describe();
        std::map<std::string, std::vector<std::uint8_t>> written;
        if (fs::is_directory(out))
            for (const auto& e : fs::recursive_directory_iterator(out))
                if (e.is_regular_file()) written[e.path().filename().string()] = qvtest::ReadFileBytes(e.path());
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            bool listed = false;
            for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out))
                listed = listed || row.path.ends_with(std::string("/") + c.name);
            if (!c.sumFixed) {
                EXPECT_FALSE(listed) << "a set whose checksum fails is not taken\n" << run.out;
                continue;
            }
            EXPECT_TRUE(listed) << run.out;
            const auto file = written.find(c.name);
            if (file == written.end())
                ADD_FAILURE() << "not written\n" << run.out;
            else
                EXPECT_EQ(file->second, contents[i]) << "written byte for byte";
        }
    }
}

#endif

}  // namespace
