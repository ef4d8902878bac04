#include <gtest/gtest.h>

#include <filesystem>

#include "tests/carving/ContentCheckCases.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HostileContent.h"
#include "tests/support/TempDir.h"

namespace qvtest {
namespace {

// The offset of the first scan's data: past the SOS segment.
std::size_t ScanData(const FileBytes& jpeg) {
    for (std::size_t p = 2; p + 4 < jpeg.size();) {
        const std::size_t length = (jpeg[p + 2] << 8) | jpeg[p + 3];
        if (jpeg[p + 1] == 0xDA) return p + 2 + length;
        p += 2 + length;
    }
    return 0;
}

// A SEF block as phones append it: data, the "SEFH" directory, its length
// and "SEFT".
FileBytes SefTrailer() {
    FileBytes b = Noise(200, 11);
    const std::string directory = std::string("SEFH") + std::string(20, '\x01');
    b.insert(b.end(), directory.begin(), directory.end());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(directory.size() >> (8 * i)));
    b.insert(b.end(), {'S', 'E', 'F', 'T'});
    return b;
}

std::vector<ContentCase> DamageCases(const std::string& kind, const FileBytes& jpeg) {
    const std::size_t data = ScanData(jpeg);
    const std::size_t middle = data + (jpeg.size() - data) / 2;
    const auto at = static_cast<std::int64_t>(middle);
    const auto n = static_cast<std::int64_t>(jpeg.size());
    const FileBytes other = MakeJpegSample(64, 48, false);
    // Damage inside the scan data is placed at the start of the MCU it falls
    // in: no MCU of these pictures takes a kilobyte.
    const std::int64_t mcuBefore = at - 1024;
    return {
        {kind + " intact", jpeg, ContentVerdict::kWhole},
        {kind + " with zero padding after its end", Followed(jpeg, Zeros(3000)), ContentVerdict::kWhole},
        {kind + " with another file's bytes after its end", Followed(jpeg, Noise(3000, 4)),
         ContentVerdict::kStructureOnly, n, n},
        {kind + " with more zeros after its end than padding", Followed(jpeg, Zeros(9000)), ContentVerdict::kBroken, n,
         n},
        {kind + " with other bytes after its end, then more zeros than padding",
         Followed(Followed(jpeg, Noise(700, 5)), Zeros(9000)), ContentVerdict::kBroken, n, n},
        {kind + " followed by another JPEG", Followed(jpeg, other), ContentVerdict::kWhole},
        // A phone's SEF trailer: its data is not verified.
        {kind + " followed by a SEF trailer", Followed(jpeg, SefTrailer()), ContentVerdict::kStructureOnly},
        {kind + " followed by a SEF trailer cut short", Followed(jpeg, Cut(SefTrailer(), 30)),
         ContentVerdict::kStructureOnly, n, n},
        // A motion photo: the movie's media data is not verified.
        {kind + " followed by a movie", Followed(jpeg, MakeMp4Sample(5000)), ContentVerdict::kStructureOnly},
        {kind + " followed by another JPEG cut short", Followed(jpeg, Cut(other, other.size() - 2)),
         ContentVerdict::kBroken, n, n + static_cast<std::int64_t>(other.size())},
        {kind + " cut in its scan data", Cut(jpeg, middle), ContentVerdict::kBroken, at, at},
        {kind + " without its end marker", Cut(jpeg, jpeg.size() - 2), ContentVerdict::kBroken, n - 2, n - 2},
        {kind + " cut where another JPEG starts", Followed(Cut(jpeg, middle), other), ContentVerdict::kBroken,
         mcuBefore, at},
        {kind + " with a foreign cluster in its scan data", Overwritten(jpeg, middle, Noise(4096, 5)),
         ContentVerdict::kBroken, mcuBefore, n},
        {kind + " with a cluster of zeros in its scan data", Overwritten(jpeg, middle, Zeros(4096)),
         ContentVerdict::kBroken, mcuBefore, n},
        {kind + " with an end marker in its scan data", Overwritten(jpeg, middle, {0xFF, 0xD9}), ContentVerdict::kBroken,
         mcuBefore, at + 2},
    };
}

TEST(ContentCheckJpeg, ScanDataDecodesToItsEnd) {
    ExpectCases(DamageCases("baseline", MakeJpegSample(320, 240, false)), "JPEG");
    ExpectCases(DamageCases("progressive", MakeJpegSample(320, 240, true)), "JPEG");
    ExpectCases(DamageCases("with restart markers", MakeJpegSample(320, 240, false, 1)), "JPEG");
}

// A process or precision libjpeg is built without says nothing of the bytes.
TEST(ContentCheckJpeg, ImagesTheDecoderCannotTakeAreNotChecked) {
    FileBytes lossless = MakeJpegSample(64, 48, false);
    FileBytes twelveBits = lossless;
    for (std::size_t p = 2; p + 4 < lossless.size();) {
        if (lossless[p + 1] == 0xC0) {
            lossless[p + 1] = 0xC3;
            twelveBits[p + 4] = 12;
            break;
        }
        p += 2 + ((lossless[p + 2] << 8) | lossless[p + 3]);
    }
    ExpectCases({{"a lossless frame", lossless, ContentVerdict::kNotChecked},
                 {"12-bit samples", twelveBits, ContentVerdict::kNotChecked}},
                "JPEG");
}

// A progressive frame whose coefficients need more than a check may hold
// (134 megapixels of grey: 268 MB) is not checked, and says why in the
// words every check stopped by the memory bound gives; a frame the decoder
// cannot take for other reasons gives no such reason.
TEST(ContentCheckJpeg, AFrameTooLargeForTheChecksMemorySaysSo) {
    const ContentCheckResult large = CheckBytes(MakeZeroProgressiveJpeg(16384, 8192, 1, 0));
    EXPECT_EQ(large.verdict, ContentVerdict::kNotChecked);
    EXPECT_EQ(large.format, "JPEG");
    EXPECT_EQ(ContentNotCheckedText(large, false), "it needs more memory than the check allows");
    FileBytes lossless = MakeJpegSample(64, 48, false);
    for (std::size_t p = 2; p + 4 < lossless.size(); p += 2 + ((lossless[p + 2] << 8) | lossless[p + 3])) {
        if (lossless[p + 1] != 0xC0) continue;
        lossless[p + 1] = 0xC3;
        break;
    }
    const ContentCheckResult other = CheckBytes(lossless);
    EXPECT_EQ(other.verdict, ContentVerdict::kNotChecked);
    EXPECT_EQ(other.notCheckedWhy, "");
}

// JPEGs as cameras and programs wrote them (the shared fixtures): each is
// whole, but for the one whose end-of-image marker (ending at byte 22,193)
// a trailer nothing here reads follows: not checked from there, never
// damaged.
TEST(ContentCheckJpeg, RealPhotosAreWholeOrNotCheckedNeverDamaged) {
    const std::filesystem::path folder = SharedFixtures() / "exiftool-samples";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << folder << " is not there";
    int photos = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".jpg") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++photos;
        const ContentCheckResult result = CheckBytes(ReadFileBytes(entry.path()));
        EXPECT_EQ(result.format, "JPEG");
        if (entry.path().filename() != "ExifTool.jpg") {
            EXPECT_EQ(result.verdict, ContentVerdict::kWhole);
            continue;
        }
        EXPECT_EQ(result.verdict, ContentVerdict::kStructureOnly);
        EXPECT_EQ(result.unknownTailAt, 22193);
        EXPECT_EQ(ContentNotCheckedText(result, false),
                  "its JPEG ends at byte 22193 and the bytes after it are not its format's");
    }
    EXPECT_GT(photos, 0);
}

TEST(ContentCheckJpeg, HeaderWithoutImageIsBroken) {
    const FileBytes jpeg = MakeJpegSample(64, 48, false);
    ExpectCases({{"only the header", Cut(jpeg, ScanData(jpeg) - 20), ContentVerdict::kBroken}}, "JPEG");
}

}  // namespace
}  // namespace qvtest
