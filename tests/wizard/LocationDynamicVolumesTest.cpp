// The location page over the program's own enumeration of the shared LDM
// fixture (19 dynamic disks served through QUARVELTON_DISK_IMAGES): every
// dynamic volume of both disk groups is a tile, named by its NTFS label.
#include <gtest/gtest.h>

#include "tests/support/Fixtures.h"
#include "tests/wizard/EndToEndHarness.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/main/CQMTUIDlg.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using namespace UiCtrl;

namespace {

// The fixture's images (unpacked once), their paths joined for the
// variable, or empty when the fixture or tar is missing.
std::string UnpackLdmImages() {
    for (const fs::path& base : {fs::path(QV_SOURCE_DIR) / "..", fs::path(QV_SOURCE_DIR) / ".." / ".."}) {
        const fs::path source = base / "shared" / "fixtures" / "libldm" / "ldm-data.tar.xz";
        if (!fs::exists(source)) continue;
        const fs::path dir = qvtest::UnpackedArchive(source);
        if (dir.empty()) return {};
        std::vector<std::string> images;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.path().extension() == ".img") images.push_back(entry.path().string());
        std::sort(images.begin(), images.end());
        std::string joined;
        for (const auto& image : images) joined += (joined.empty() ? "" : ":") + image;
        return images.size() == 19 ? joined : std::string();
    }
    return {};
}

TEST(LocationPage, DynamicVolumesOfBothDiskGroupsAreTiles) {
    const std::string images = UnpackLdmImages();
    if (images.empty()) GTEST_SKIP() << "the shared LDM fixture is not present";
    e2e::WizardSession session(images);
    CQMTUIDlg& dialog = session.Dialog();
    ASSERT_TRUE(session.ClickNext());
    ASSERT_TRUE(session.WaitLocationReady());
    // The volumes are not mounted here, so they are tiles of the second group.
    std::map<std::string, int> tiles;
    auto* list = dialog.LocationPage().LostGroup().List();
    for (int row = 0; list != nullptr && list->Tile(row) != nullptr; ++row) {
        const VolumeItem* tile = list->Tile(row);
        if (tile->FileSystemText() == "NTFS") ++tiles[tile->Title()];
    }
    // The labels each group's volumes were given (each group has one of each).
    const std::map<std::string, int> expected = {
        {"Simple (*:)", 1}, {"Spanned (*:)", 2},  {"Spanned2 (*:)", 2},
        {"Striped (*:)", 2}, {"Mirrored (*:)", 2}, {"Raid5 (*:)", 2},
    };
    EXPECT_EQ(tiles, expected);
}

}  // namespace
