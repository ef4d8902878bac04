// The shipped sample script carves its format in a deep scan: qvscan deep,
// with the scripts beside it as beside the program, lists the file under the
// script's extension name and recovers the bytes the script's size covers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#ifdef QVSCAN_PATH

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSector = 512;
constexpr std::size_t kArchiveAt = 4096 * kSector;  // 2 MiB into the disk
constexpr std::size_t kCarved = 0x400000;           // FILESIZE of the sample

TEST(CustomScriptDeepScan, SampleScriptCarvesItsArchivesWithTheScriptsSize) {
    const fs::path scripts = fs::path(QVSCAN_PATH).parent_path() / "CustomFileScript";
    ASSERT_TRUE(fs::exists(scripts / "7z.fhs")) << "the sample script is copied beside qvscan";

    // Zeros, then an archive header and bytes that no analyser claims.
    std::vector<std::uint8_t> disk(8u << 20, 0);
    for (std::size_t i = kArchiveAt; i < kArchiveAt + kCarved + 3 * kSector; ++i)
        disk[i] = static_cast<std::uint8_t>(0x80 | ((i * 13) >> 9));
    const std::uint8_t header[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04};
    std::memcpy(&disk[kArchiveAt], header, sizeof header);
    qvtest::TempDir dir("qvscript");
    const fs::path image = dir / "disk.img";
    ASSERT_TRUE(qvtest::WriteFileBytes(image, disk));

    const fs::path out = dir / "out";
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", image.string(), "--recover", out.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    EXPECT_NE(run.out.find("\n7Z/Plenmoreth_000.7Z\t" + std::to_string(kCarved) + "\t"), std::string::npos) << run.out;

    std::vector<std::uint8_t> recovered;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file() && e.path().extension() == ".7Z") recovered = qvtest::ReadFileBytes(e.path());
    ASSERT_EQ(recovered.size(), kCarved) << run.out;
    EXPECT_TRUE(std::equal(recovered.begin(), recovered.end(), disk.begin() + kArchiveAt));
}

}  // namespace

#endif
