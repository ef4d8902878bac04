#include <gtest/gtest.h>

#include "carving/analysers/VideoAnalysers.h"
#include "carving/analysers/video/AsfGuids.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/video/ByteBuilder.h"
#include "tests/carving/video/SparseDevice.h"
#include "tests/carving/video/VideoCarve.h"

using qvtest::ByteBuilder;

namespace {

ByteBuilder& Guid(ByteBuilder& b, const asf::Guid& g) {
    for (std::uint8_t byte : g) b.Raw({byte});
    return b;
}

// A stream properties object declaring one stream of the given type.
ByteBuilder& Stream(ByteBuilder& b, const asf::Guid& type) {
    Guid(b, asf::kStreamProperties).LE(78, 8);
    Guid(b, type);
    return b.Fill(78 - 40);
}

struct Layout {
    std::vector<const asf::Guid*> streams;
    std::uint64_t headerSize = 0;  // 0: as built
    std::uint64_t dataSize = 1000;
    bool index = true;
    bool dataGuid = true;
};

// Header Object (with the streams, padded to `headerSize`), Data Object, and
// a Simple Index Object of 100 bytes.
ByteBuilder Asf(const Layout& l) {
    ByteBuilder b;
    Guid(b, asf::kHeaderObject).LE(0, 8).LE(l.streams.size(), 4).Raw({1, 2});
    for (const auto* s : l.streams) Stream(b, *s);
    const std::uint64_t header = l.headerSize ? l.headerSize : b.size();
    b.Fill(header - b.size(), 0x33).PatchBE(16, 0, 8);
    for (int i = 0; i < 8; ++i) b.PatchBE(16 + i, (header >> (8 * i)) & 0xFF, 1);
    Guid(b, l.dataGuid ? asf::kDataObject : asf::kVideoMedia).LE(l.dataSize, 8).Fill(l.dataSize - 24, 0x44);
    if (l.index) Guid(b, asf::kSimpleIndexObject).LE(100, 8).Fill(76, 0x55);
    return b;
}

}  // namespace

TEST(AsfAnalyse, StreamTypesTellWmvWmaAndAsf) {
    const struct {
        const char* name;
        std::vector<const asf::Guid*> streams;
        int typeId;
    } cases[] = {
        {"video and audio", {&asf::kVideoMedia, &asf::kAudioMedia}, 8},
        {"video only", {&asf::kVideoMedia}, 8},
        {"audio only", {&asf::kAudioMedia}, 7},
        {"video and command", {&asf::kVideoMedia, &asf::kCommandMedia}, 6},
        {"video and binary", {&asf::kAudioMedia, &asf::kVideoMedia, &asf::kBinaryMedia}, 6},
        {"command only", {&asf::kCommandMedia}, 6},
        {"no streams", {}, 6},
    };
    for (const auto& c : cases) {
        FileASFAnalyser asf;
        Layout layout;
        layout.streams = c.streams;
        const ByteBuilder sample = Asf(layout);
        const auto r = qvtest::CarveSample(asf, sample);
        ASSERT_TRUE(r.matched) << c.name;
        EXPECT_EQ(r.typeId, c.typeId) << c.name;
        EXPECT_EQ(r.size, static_cast<std::int64_t>(sample.size())) << c.name;
    }
}

// A 30,000-byte header whose stream properties lie past the first 20,480
// bytes is classified from its last sector during the object walk.
TEST(AsfAnalyse, LongHeaderClassifiedFromItsLastSector) {
    for (bool late : {false, true}) {
        ByteBuilder b;
        Guid(b, asf::kHeaderObject).LE(30000, 8).LE(1, 4).Raw({1, 2});
        if (!late) Stream(b, asf::kAudioMedia);
        b.Fill(30000 - 200 - b.size(), 0x33);
        if (late) Stream(b, asf::kAudioMedia);
        b.Fill(30000 - b.size(), 0x33);
        Guid(b, asf::kDataObject).LE(500, 8).Fill(476, 0x44);
        FileASFAnalyser asf;
        const auto r = qvtest::CarveSample(asf, b);
        EXPECT_EQ(r.typeId, 7) << late;
        EXPECT_EQ(r.size, 30500) << late;
    }
}

TEST(AsfAnalyse, ObjectWalk) {
    const struct {
        const char* name;
        Layout layout;
        std::int64_t size;  // -1: the sample's size
    } cases[] = {
        {"no simple index", {{&asf::kAudioMedia}, 0, 1000, false, true}, -1},
        {"second object not data", {{&asf::kAudioMedia}, 0, 1000, true, false}, 0},
        {"data object of zero size", {{&asf::kAudioMedia}, 0, 0, false, true}, 0},
    };
    for (const auto& c : cases) {
        Layout layout = c.layout;
        ByteBuilder b;
        if (layout.dataSize == 0) {
            layout.dataSize = 24;
            b = Asf(layout);
            b.PatchBE(b.size() - 8, 0, 8);
        } else {
            b = Asf(layout);
        }
        FileASFAnalyser asf;
        const auto r = qvtest::CarveSample(asf, b);
        EXPECT_EQ(r.size, c.size < 0 ? static_cast<std::int64_t>(b.size()) : c.size) << c.name;
    }
}

// A Data Object of 2^40 bytes moves the end beyond 100 x 2^32: the size
// becomes 2^32 (and is then capped at the largest carved file).
TEST(AsfAnalyse, HugeDataObjectOnLargeDevice) {
    Layout layout;
    layout.streams = {&asf::kVideoMedia};
    layout.index = false;
    layout.dataSize = 24;
    ByteBuilder b = Asf(layout);
    for (int i = 0; i < 8; ++i) b.PatchBE(b.size() - 8 + i, ((1ull << 40) >> (8 * i)) & 0xFF, 1);
    qvtest::SparseDevice device(b, (1ll << 41) / 512);
    FileASFAnalyser asf;
    qvtest::SetCarvedFileLimit(asf, 1ll << 33);  // the walk limit 10 x 2^33 lies below the end
    const auto r = qvtest::CarveOnDevice(asf, device);
    EXPECT_EQ(r.typeId, 8);
    EXPECT_EQ(r.size, 1ll << 32);

    // On a device that ends first, the file ends with the device.
    qvtest::SparseDevice small(b, 4096);
    EXPECT_EQ(qvtest::CarveOnDevice(asf, small).size, 4096 * 512);
}
