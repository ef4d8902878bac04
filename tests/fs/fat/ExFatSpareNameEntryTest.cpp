// An exFAT entry set renamed to a shorter name in place keeps its secondary
// count: the name entries its new name does not need stay in the set as
// spares (zeroed, or name entries with no characters), and its checksum and
// name hash cover them. Such a set is a file under its new name, and its
// spare entries neither end its folder's walk nor join the next file's name:
// qvscan quick and deep list all 36 files of four folders of 9, each under
// its own name, and write each one's bytes.
#include "ExFatTestWriter.h"
#include "FatVolumeEdits.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fat_test;

#ifdef QVSCAN_PATH

struct Placed {
    std::string path;  // as written below the target folder
    ByteVec content;
};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(ExFatSpareNameEntry, ShortenedSetKeepsItsFolderWhole) {
    struct Case {
        const char* what;
        std::uint8_t spareType;  // 0: the spare entry zeroed
        bool deleted;
        std::u16string shorter;
    };
    const Case cases[] = {
        {"second name entry zeroed", 0, false, u"abc.jpg"},
        {"second name entry with no characters", 0xC1, false, u"abc.jpg"},
        {"second name entry marked unused", 0x41, false, u"abc.jpg"},
        {"deleted, second name entry zeroed", 0, true, u"abc.jpg"},
        {"deleted, second name entry marked unused", 0x41, true, u"abc.jpg"},
        {"renamed to a name of dots", 0, false, u"..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExFatTestWriter w(16);
        if (!w.Ok()) GTEST_SKIP() << "mkfs.exfat missing";
        std::vector<Placed> placed;
        const std::u16string longName = u"a-name-of-two-name-entries.jpg";
        std::uint32_t shortenedIn = 0;
        for (int f = 0; f < 4; ++f) {
            const std::u16string folderName = u"dir" + std::u16string(1, static_cast<char16_t>(u'0' + f));
            const std::uint32_t folder = w.AddFolder(w.Root(), folderName);
            for (int i = 0; i < 9; ++i) {
                const int seed = f * 10 + i;
                // The third file of the second folder is the one renamed.
                const bool renamed = f == 1 && i == 2;
                const std::u16string name =
                    renamed ? longName : u"file" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".bin";
                ByteVec content = Content(3000 + 97 * static_cast<std::size_t>(seed), seed);
                w.AddFile(folder, name, content);
                placed.push_back({Narrow(folderName) + "/" + Narrow(renamed ? c.shorter : name), std::move(content)});
                if (renamed) shortenedIn = folder;
            }
        }
        ASSERT_TRUE(w.ShortenName(shortenedIn, longName, c.shorter, c.spareType));
        if (c.deleted) {
            ASSERT_TRUE(w.Delete(shortenedIn, c.shorter));
        }

        qvtest::TempDir dir;
        const fs::path image = dir.path() / "spare.img";
        ASSERT_TRUE(qvtest::WriteFileBytes(image, w.Image()));
        for (const char* command : {"quick", "deep"}) {
            SCOPED_TRACE(command);
            const Recovered r = Recover(command, image, dir.path() / command);
            ASSERT_LE(r.run.exitCode, 1) << r.run.Describe();
            int found = 0;
            for (const Placed& p : placed) {
                const std::string written = WrittenAs(r, p.content);
                // Deep writes the rebuilt volume below a folder of its own.
                const bool here = written == p.path || written.ends_with("/" + p.path);
                found += here ? 1 : 0;
                EXPECT_TRUE(here) << p.path << " written as \"" << written << "\"";
            }
            EXPECT_EQ(found, 36) << r.run.out;
            for (const auto& [path, row] : r.rows)
                EXPECT_EQ(path.find(".jpgfile"), std::string::npos) << "names joined: " << path;
        }
    }
}

#endif

}  // namespace
