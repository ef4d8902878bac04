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

TEST(RiffAnalyse, EndsWhereTheRiffChunkEnds) {
    // The chunk's identifier and size field and the bytes the field counts,
    // exactly: no pad byte after an odd count; the rest of the last sector is
    // not the file's. Whatever lies behind the file is never taken.
    const struct {
        std::uint32_t field;
        std::uint32_t sectorSize;
        std::int64_t size;  // 0: the device's end
    } cases[] = {
        {1000, 512, 1008},     {1020, 512, 1028},  {0, 512, 8},        {504, 512, 512},
        {505, 512, 513},       {1001, 512, 1009},  {1000, 4096, 1008}, {183670, 512, 183678},
        {183671, 4096, 183679}, {0xFFFFFFFFu, 512, 0},
    };
    for (const auto& c : cases) {
        FileRIFFAnalyser riff;
        qvtest::CarveOptions options;
        options.sectorSize = c.sectorSize;
        options.after.assign(256 * 1024, 0xA5);
        // One data chunk that fills the RIFF chunk: the chunks chain to its end.
        ByteBuilder sample;
        sample.Text("RIFF").LE(c.field, 4).Text("WAVE").Text("data").LE(c.field >= 12 ? c.field - 12 : 0, 4).Fill(600);
        const auto r = qvtest::CarveSample(riff, sample, options);
        // The sample fills whole sectors, then the bytes behind it.
        const std::int64_t deviceEnd = static_cast<std::int64_t>((sample.size() + c.sectorSize - 1) / c.sectorSize * c.sectorSize + options.after.size());
        EXPECT_EQ(r.size, c.size == 0 ? deviceEnd : c.size) << c.field << " in sectors of " << c.sectorSize;
    }
}

TEST(RiffAnalyse, ChunksThatDoNotChainToTheStatedEndEndTheFileWhereTheyStop) {
    // What program files hold: a wave header whose sizes the bytes after it
    // do not bear out. The file is not known whole; it ends where its chunks
    // stop, or at its stated length when a chunk claims more than that (and
    // then where the next file found by its content starts).
    const struct {
        const char* what;
        std::uint32_t field;
        std::uint32_t dataSize;  // 0: no data chunk, other bytes after the format chunk
        std::int64_t size;
    } cases[] = {
        {"other bytes after the format chunk", 0x566E4A00, 0, 36},
        {"a data chunk followed by other bytes", 0x566E4A00, 300, 36 + 8 + 300},
        {"a data chunk longer than the file", 1000, 5000, 1008},
    };
    for (const auto& c : cases) {
        ByteBuilder sample;
        sample.Text("RIFF").LE(c.field, 4).Text("WAVE").Text("fmt ").LE(16, 4).LE(1, 2).LE(2, 2).LE(44100, 4);
        sample.LE(44100 * 4, 4).LE(4, 2).LE(16, 2);
        if (c.dataSize) sample.Text("data").LE(c.dataSize, 4).Fill(c.dataSize, 0x11);
        sample.Fill(64, 0xA5);
        qvtest::CarveOptions options;
        options.after.assign(256 * 1024, 0xA5);
        FileRIFFAnalyser riff;
        const auto r = qvtest::CarveSample(riff, sample, options);
        EXPECT_EQ(r.size, c.size) << c.what;
        EXPECT_TRUE(r.cut) << c.what;
    }
}
