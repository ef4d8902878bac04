// qvscan deep --recover over an image with no file system that holds one
// file of each carved format at known sectors: each comes back under its
// type's extension, byte for byte where its format tells its exact length.
// The formats are the rows of tests/support/CarvingSamples.
#include <gtest/gtest.h>

#include "tests/support/CarvingSamples.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

#ifdef QVSCAN_PATH

TEST(CarvingEndToEnd, QvscanDeepRecoversEveryFormatFromAnImage) {
    qvtest::TempDir dir("qvcarve");
    const qvtest::CarvingImage image = qvtest::MakeCarvingImage(dir.path());
    if (image.path.empty()) GTEST_SKIP() << "no sample could be made";
    const std::filesystem::path out = dir / "out";
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", image.path.string(), "--recover", out.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    qvtest::ExpectEverySampleRecovered(image, out, run.out);
}

#endif

}  // namespace
