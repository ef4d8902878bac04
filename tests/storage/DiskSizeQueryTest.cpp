// Sector size and count of a disk from its geometry, its length and, when the
// length is short of the geometry, from READ CAPACITY.
#include "storage/DiskSizeQuery.h"

#include "platform/os/BlockDevice.h"

#include <gtest/gtest.h>

namespace {

// A device with canned answers feeds the size queries, so each source of a disk's size can be
// present, absent or contradictory. An optional left unset stands for a query that fails.
// QueryDiskSize weighs the geometry, the byte length and the two capacity answers against each
// other, while QueryDiskGeometrySectorSize looks at the sector size alone. The last test needs no
// device and checks the arithmetic of MadeUpGeometry.
class AnsweringDevice : public platform::IBlockDevice {
public:
    std::optional<platform::DiskGeometry> geometry;
    std::optional<std::uint64_t> length;
    std::optional<std::uint64_t> capacity[2];

    platform::BlockReadResult ReadAt(std::uint64_t, void*, std::size_t) override { return {}; }
    std::optional<platform::DiskGeometry> Geometry() override { return geometry; }
    std::optional<std::uint64_t> LengthBytes() override { return length; }
    std::optional<std::uint64_t> ReadCapacity10(int target) override {
        // The check on target keeps the index inside the two-element array.
        return target == 0 || target == 1 ? capacity[target] : std::nullopt;
    }
};

platform::DiskGeometry Geometry(std::int64_t cylinders, std::uint32_t bytesPerSector) {
    platform::DiskGeometry g;
    g.cylinders = cylinders;
    g.tracksPerCylinder = 255;
    g.sectorsPerTrack = 63;
    g.bytesPerSector = bytesPerSector;
    return g;
}

TEST(DiskSizeQuery, LengthWhenItCoversTheGeometryElseAnAcceptableCapacityElseTheGeometry) {
    // Sectors in one cylinder, 16065. A capacity is accepted only strictly between g and g + h,
    // that is from 16065001 to 16081064.
    const std::uint64_t h = 255 * 63;
    const std::uint64_t g = 1000 * h;  // sectors of 1000 cylinders
    struct Case {
        const char* what;
        std::optional<std::uint64_t> lengthSectors;
        std::optional<std::uint64_t> c0, c1;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"length covers geometry", g + 77, std::nullopt, std::nullopt, g + 77},
        {"length equals geometry", g, g + 5, g + 5, g},
        {"short length, equal capacities inside", g - 1, g + 5, g + 5, g + 5},
        {"no length, capacity inside", std::nullopt, g + 1, std::nullopt, g + 1},
        {"capacity equal to G is refused", g - 1, g, g, g},
        {"capacity equal to G + H is refused", g - 1, g + h, g + h, g},
        {"first outside, second inside", g - 1, g + h + 9, g + 9, g + 9},
        {"first inside wins over second", g - 1, g + 3, g + 9, g + 3},
        {"only second answers", g - 1, std::nullopt, g + 9, g + 9},
        {"neither answers", g - 1, std::nullopt, std::nullopt, g},
    };
    for (const auto& c : cases) {
        AnsweringDevice dev;
        dev.geometry = Geometry(1000, 512);
        // Rows count in sectors but the device answers in bytes; without a value the length query
        // fails.
        if (c.lengthSectors) dev.length = *c.lengthSectors * 512;
        dev.capacity[0] = c.c0;
        dev.capacity[1] = c.c1;
        const DiskSize size = QueryDiskSize(&dev);
        EXPECT_EQ(size.sectorCount, static_cast<std::int64_t>(c.expected)) << c.what;
        EXPECT_EQ(size.sectorSize, 512u) << c.what;
    }
}

TEST(DiskSizeQuery, SectorSizeFallsBackTo512) {
    struct Case {
        std::optional<std::uint32_t> bytesPerSector;  // nullopt: the geometry query fails
        std::uint32_t geometrySize;                   // QueryDiskGeometrySectorSize
        std::uint32_t countSize;                      // the size the count is worked out with
    };
    // The two queries differ at the edges: a reported size of 0 stays 0 in the geometry query but
    // counts as 512, while a failed geometry gives 512 there and no size for the count.
    const Case cases[] = {{4096, 4096, 4096}, {512, 512, 512}, {520, 512, 512}, {0, 0, 512}, {std::nullopt, 512, 0}};
    for (const auto& c : cases) {
        AnsweringDevice dev;
        // With zero cylinders the geometry covers no sectors, so the length decides the count: 1
        // MiB gives 256 sectors of 4096 bytes or 2048 of 512.
        if (c.bytesPerSector) dev.geometry = Geometry(0, *c.bytesPerSector);
        dev.length = 1 << 20;
        EXPECT_EQ(QueryDiskGeometrySectorSize(&dev), c.geometrySize);
        const DiskSize size = QueryDiskSize(&dev);
        EXPECT_EQ(size.sectorSize, c.countSize);
        // The failed geometry has size 0, which must not be divided by; its count is 0.
        EXPECT_EQ(size.sectorCount, c.countSize ? std::int64_t{1 << 20} / c.countSize : 0);
    }
    EXPECT_EQ(QueryDiskGeometrySectorSize(nullptr), 0u);
    EXPECT_EQ(QueryDiskSize(nullptr).sectorCount, 0);
}

TEST(DiskSizeQuery, MadeUpGeometryNeverExceedsTheLength) {
    // 8225280 is one cylinder of 512-byte sectors (16065 * 512). The extra 511 bytes fall short of
    // a sector, so that length still gives three cylinders.
    for (const std::uint64_t bytes : {0ull, 4096ull, 8225280ull, 8225280ull * 3 + 511, 1ull << 40}) {
        for (const std::uint32_t ss : {512u, 4096u}) {
            const auto g = platform::MadeUpGeometry(bytes, ss);
            EXPECT_EQ(g.tracksPerCylinder, 255u);
            EXPECT_EQ(g.sectorsPerTrack, 63u);
            const std::uint64_t cyl = std::uint64_t{255} * 63;
            // Together the two bounds pin the cylinder count to the quotient rounded down: 4096
            // bytes are 8 sectors of 512, less than a cylinder, so the count must be 0.
            EXPECT_LE(static_cast<std::uint64_t>(g.cylinders) * cyl, bytes / ss);
            EXPECT_GT((static_cast<std::uint64_t>(g.cylinders) + 1) * cyl, bytes / ss);
        }
    }
}

}  // namespace
