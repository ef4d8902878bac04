// Camera files placed at known sectors of an image, found by the raw search
// with the registered analysers: each carves to its exact size (camera
// JPEGs end at their end-of-image marker) or its raw sub-type, with the
// camera model from its Exif for a name.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "carving/registry/RawAnalyserRegistry.h"
#include "carving/search/CRAWSearchController.h"
#include "engine/search/DeepBlockFeed.h"
#include "engine/search/CRawFileStore.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"

TEST(PhotoSearch, CameraFilesAtKnownSectorsCarveToTheirSizesTypesAndNames) {
    const auto dir = qvtest::SharedFixtures() / "exiftool-samples";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared fixtures at " << dir;
    struct Case {
        std::int64_t sector;
        const char* file;
        int typeId;
        const char* name;
        bool exactSize;
    } cases[] = {
        {100, "Canon.jpg", 35, "Canon EOS DIGITAL REBEL", true},
        {200, "Nikon.jpg", 35, "E775", true},
        {300, "Sony.jpg", 35, "DSC-F828", true},
        {1000, "CanonRaw.cr2", 83, "Canon EOS 350D DIGITAL", false},
        {2000, "Nikon.nef", 77, "NIKON D70", false},
        {3000, "FujiFilm.raf", 89, "FinePix S5Pro", false},
    };
    std::vector<std::uint8_t> image(8192 * 512, 0);
    std::map<std::int64_t, std::size_t> sizes;
    for (const Case& c : cases) {
        const auto bytes = qvtest::ReadFileBytes(dir / c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        std::memcpy(&image[static_cast<std::size_t>(c.sector) * 512], bytes.data(), bytes.size());
        sizes[c.sector] = bytes.size();
    }
    const ScanContext context;
    CMemoryStorageDevice device(std::move(image));
    RawAnalyserRegistry registry;
    CRawFileStore store;
    CRAWSearchController search(registry);
    search.Attach({&device, nullptr, &store});
    // Blocks of 256 sectors: twenty blocks pass and the records are sized
    // while the search runs, as on a disk.
    search.BeginSearch(context);
    AnalyzeInBlocks(device, 256, {&search});
    search.EndSearch();

    for (const Case& c : cases) {
        const CRawFileInfo* r = store.FindByStartSector(c.sector);
        ASSERT_NE(r, nullptr) << c.file;
        EXPECT_EQ(r->GetTypeId(), c.typeId) << c.file;
        EXPECT_EQ(r->GetExtraText(), c.name) << c.file;
        if (c.exactSize) {
            EXPECT_EQ(r->GetSize(), static_cast<std::int64_t>(sizes[c.sector])) << c.file;
        }
    }
}
