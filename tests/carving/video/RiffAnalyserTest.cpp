#include <gtest/gtest.h>

#include "carving/analysers/VideoAnalysers.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/video/ByteBuilder.h"

using qvtest::ByteBuilder;

namespace {

// "RIFF", the size field, then the form type and what follows it.
ByteBuilder Riff(std::uint32_t sizeField, const std::string& formAndMore) {
    ByteBuilder b;
    b.Text("RIFF").LE(sizeField, 4).Text(formAndMore);
    return b.Fill(600);
}

}  // namespace

TEST(RiffMatch, FormTypeAndFirstChunkPickSubForm) {
    const struct {
        const char* formAndMore;
        int typeId;
    } cases[] = {
        {"WAVEfmt ", 67},
        {"WAVEdata", 59},
        {"wavEFMT ", 67},
        {"AVI LIST", 10},
        {"avi list", 10},
        {"AVI JUNK", 59},
        {"ACONanih", 4},
        {"ACONLIST", 4},
        {"CMX1LIST1234{Corel Binary Meta File}", 16},
        {"cmx1LIST1234{Corel Binary Meta File}", 59},
        {"CMX1LIST1234{corel binary meta file}", 59},
        {"CARCvrsn", 15},
        {"CSL2VRSN", 19},
        {"CDR7vrsn", 13},
        {"cdrcvrsn", 13},
        {"CDRDvrsn", 59},
        {"XYZWabcd", 59},
    };
    for (const auto& c : cases) {
        FileRIFFAnalyser riff;
        const auto r = qvtest::CarveSample(riff, Riff(100, c.formAndMore));
        ASSERT_TRUE(r.matched) << c.formAndMore;
        EXPECT_EQ(r.typeId, c.typeId) << c.formAndMore;
    }
}

TEST(RiffAnalyse, SizeFieldPlusHeaderInWholeSectors) {
    const struct {
        std::uint32_t field;
        std::uint32_t sectorSize;
        std::int64_t size;
    } cases[] = {
        {1000, 512, 1024}, {1020, 512, 1536}, {0, 512, 512}, {504, 512, 512}, {505, 512, 1024}, {1000, 4096, 4096},
        {0xFFFFFFFFu, 512, 0},  // past the device's end: cut there (see below)
    };
    for (const auto& c : cases) {
        FileRIFFAnalyser riff;
        qvtest::CarveOptions options;
        options.sectorSize = c.sectorSize;
        const ByteBuilder sample = Riff(c.field, "WAVEfmt ");
        const auto r = qvtest::CarveSample(riff, sample, options);
        if (c.size == 0) {
            // The device ends after the sample's two sectors and 64 KiB of random bytes.
            EXPECT_EQ(r.size, 1024 + 64 * 1024) << c.field;
        } else {
            EXPECT_EQ(r.size, c.size) << c.field << " in sectors of " << c.sectorSize;
        }
    }
}
