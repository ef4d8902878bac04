// The raster and vector image analysers: samples written by ImageMagick and
// hand-built files carve to their exact sizes; the header checks and the
// walks' limits hold at their edges.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carving/analysers/ImageAnalysers.h"
#include "carving/toolkit/CarveSession.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/HeaderCases.h"
#include "tests/carving/SampleBuilder.h"

using qvtest::CarveOptions;
using qvtest::CarveSample;
using qvtest::Make;
using qvtest::SampleBuilder;

namespace {

// Writes a 61 by 37 gradient with ImageMagick and returns the file's bytes. The odd width matters
// for formats that pad their rows: 61 pixels of 3 bytes take 183 bytes, which a BMP stores as 184.
std::vector<std::uint8_t> Convert(const std::vector<std::string>& options, const std::string& output,
                                  std::string& error) {
    std::vector<std::string> args{"convert", "-size", "61x37", "gradient:red-blue"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(output);
    // Keeps the part after the `@`, so `gif87:@a.gif` gives `a.gif`. Without an `@`, `npos + 1` is
    // 0 and the whole text is used.
    const std::string file = output.substr(output.find('@') + 1);
    return qvtest::MakeWithTools({args}, file, error);
}

TEST(ImageAnalysers, ImageMagickSamplesCarveToTheirSizes) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string output;
        std::function<std::unique_ptr<IRawFileAnalyser>()> make;
        int type;
    };
    auto png = [] { return std::make_unique<FilePNGAnalyser>(); };
    auto gif = [] { return std::make_unique<FileGIFAnalyser>(); };
    auto psd = [] { return std::make_unique<FilePSDAnalyser>(); };
    const Case cases[] = {
        {"PNG", {}, "@a.png", png, 51},
        {"PNG, text chunks after the image data", {"-set", "comment", std::string(3000, 'x')}, "@a.png", png, 51},
        {"GIF 87a", {}, "gif87:@a.gif", gif, 30},
        {"GIF 89a, global colour table", {"-colors", "16"}, "@a.gif", gif, 30},
        {"GIF 89a, two frames with extensions", {"(", "-size", "61x37", "xc:red", ")", "-set", "delay", "10", "-loop", "0"},
         "@a.gif", gif, 30},
        {"BMP3", {}, "bmp3:@a.bmp", [] { return std::make_unique<FileBMPAnalyser>(); }, 11},
        {"BMP, 124-byte header", {}, "bmp:@a.bmp", [] { return std::make_unique<FileBMPAnalyser>(); }, 11},
        {"ICO, three sizes", {"-define", "icon:auto-resize=48,32,16"}, "@a.ico",
         [] { return std::make_unique<FileICOAnalyser>(); }, 34},
        {"PSD, run-length rows", {"-depth", "8"}, "@a.psd", psd, 54},
        {"PSD, raw planes", {"-depth", "8", "-compress", "none"}, "@a.psd", psd, 54},
        {"PSD, 16-bit raw planes", {"-compress", "none"}, "@a.psd", psd, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::vector<std::uint8_t> sample = Convert(c.options, c.output, error);
        // This ends the whole test, so the cases after a failed sample do not run either.
        if (sample.empty()) GTEST_SKIP() << "ImageMagick could not write the sample: " << error;
        const auto analyser = c.make();
        const auto result = CarveSample(*analyser, sample);
        EXPECT_TRUE(result.matched);
        EXPECT_EQ(result.typeId, c.type);
        EXPECT_EQ(result.size, static_cast<std::int64_t>(sample.size()));
    }
}

// --- PNG -------------------------------------------------------------------

SampleBuilder PngHead() {
    // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4, so the first chunk a test
    // adds starts at 33. Checksums are written as 0 here and in Chunk, and the intact case still
    // carves, so the walk does not depend on them.
    SampleBuilder b;
    b.U8(0x89).Text("PNG\r\n\x1a\n").Be32(13).Text("IHDR").Be32(61).Be32(37).Fill(5).Be32(0);
    return b;
}

// `length` is what the chunk claims and `dataBytes` what it holds; they are separate so that a
// case can claim 20 MiB without building it.
void Chunk(SampleBuilder& b, const char* type, std::uint32_t length, std::size_t dataBytes) {
    b.Be32(length).Text(type).Fill(dataBytes, 0x55).Be32(0);
}

// A length of 20971521 is one above 20 MiB. After image data, a bad chunk ends the file where that
// chunk starts: 33 + 12 + 10 = 55. A length of exactly 20 MiB puts the next chunk at 33 + 12 +
// 20971520 = 20971565, so that file is dropped too.
TEST(ImageAnalysers, PngWalkLimits) {
    struct Case {
        const char* name;
        std::function<void(SampleBuilder&)> chunks;
        std::int64_t size;  // 0: dropped; -1: the sample's size
    };
    const std::int64_t intactEnd = -1;
    const Case cases[] = {
        {"intact", [](SampleBuilder& b) { Chunk(b, "IDAT", 10, 10); Chunk(b, "IEND", 0, 0); }, intactEnd},
        {"an impossible length before any image data",
         [](SampleBuilder& b) { Chunk(b, "gAMA", 20971521, 4); }, 0},
        {"an impossible length after image data ends the file at that chunk",
         [](SampleBuilder& b) { Chunk(b, "IDAT", 10, 10); b.Be32(0xFFFFFFFF).Text("tEXt"); }, 33 + 22},
        {"a chunk starting past 20 MiB", [](SampleBuilder& b) { Chunk(b, "IDAT", 20971520, 8); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleBuilder b = PngHead();
        c.chunks(b);
        FilePNGAnalyser analyser;
        const auto result = CarveSample(analyser, b.bytes());
        ASSERT_TRUE(result.matched);
        EXPECT_EQ(result.size, c.size == intactEnd ? static_cast<std::int64_t>(b.size()) : c.size);
    }
}

TEST(ImageAnalysers, PngHeaderChecks) {
    SampleBuilder wide = PngHead();
    // The width lies at 16, behind the signature and the chunk's length and type. A bad width
    // costs the size, a bad signature byte the match.
    wide.PatchBe32(16, 0x80000000u);  // a negative width
    Chunk(wide, "IEND", 0, 0);
    FilePNGAnalyser analyser;
    EXPECT_EQ(CarveSample(analyser, wide.bytes()).size, 0);
    SampleBuilder wrongSignature = PngHead();
    wrongSignature.bytes()[7] = 0;
    EXPECT_FALSE(CarveSample(analyser, wrongSignature.bytes()).matched);
}

// --- GIF -------------------------------------------------------------------

// An image of `dataBytes` bytes in one sub-block, without a local colour table.
void GifImage(SampleBuilder& b, std::uint8_t dataBytes) {
    // `dataBytes` must not be 0, because a sub-block length of 0 is itself the end of the image
    // data.
    b.Text(",").Le16(0).Le16(0).Le16(4).Le16(4).U8(0).U8(2).U8(dataBytes).Fill(dataBytes, 0x11).U8(0);
}

SampleBuilder GifWithGap(std::size_t strayBytes) {
    SampleBuilder b;
    b.Text("GIF89a").Le16(4).Le16(4).U8(0).U8(0).U8(0);  // no global colour table
    b.Text("!").U8(0xF9).U8(4).Fill(4, 1).U8(0);          // graphic control extension
    GifImage(b, 7);
    // GIF blocks begin with `!`, `,` or `;`, so the walk has to search past each `A` to reach the
    // second image. It gets over 1024 of them but not 1025.
    b.Fill(strayBytes, 'A');
    GifImage(b, 9);
    b.Text(";");
    return b;
}

TEST(ImageAnalysers, GifStrayBytesBetweenBlocks) {
    FileGIFAnalyser analyser;
    for (const std::size_t stray : {std::size_t{0}, std::size_t{1024}}) {
        const SampleBuilder b = GifWithGap(stray);
        EXPECT_EQ(CarveSample(analyser, b.bytes()).size, static_cast<std::int64_t>(b.size())) << stray;
    }
    EXPECT_EQ(CarveSample(analyser, GifWithGap(1025).bytes()).size, 0);
}

// The last sub-block starts at 438 and claims 255 bytes, so it would end at 694, but the sample
// has 459 bytes and the device ends at 512. The size is therefore 512.
TEST(ImageAnalysers, GifCutInsideItsImageDataIsKeptToTheDeviceEndNotWhole) {
    SampleBuilder b;
    b.Text("GIF87a").Le16(4).Le16(4).U8(0x81).U8(0).U8(0).Fill(12, 0x22);  // a 4-colour global table
    b.Text(",").Le16(0).Le16(0).Le16(4).Le16(4).U8(0).U8(2).U8(200).Fill(200, 0x11).U8(200).Fill(200, 0x11);
    const std::size_t claim = b.size();
    b.U8(255).Fill(20, 0x11);  // a sub-block running past the device's end
    FileGIFAnalyser analyser;
    CarveOptions atEnd;
    atEnd.endAfterSample = true;
    const auto result = CarveSample(analyser, b.bytes(), atEnd);
    // Every byte up to the device's end (the sample's last sector), no more:
    // the image has no trailer there, so it is not known whole.
    EXPECT_GT(claim + 256 + 2, b.size());
    EXPECT_EQ(result.size, static_cast<std::int64_t>((b.size() + 511) / 512 * 512));
    EXPECT_TRUE(result.cut);
}

// --- BMP, ICO, EMF, WMF: sized in Match --------------------------------------

TEST(ImageAnalysers, HeaderSizedFormats) {
    // The 48 bytes are four rows of 4 pixels at 3 bytes. The data offset stays 54 whatever
    // `headerSize` says, which fits 14 + 40 but not 14 + 108 = 122.
    auto bmp = [](std::uint32_t headerSize) {
        SampleBuilder b;
        b.Text("BM").Le32(54 + 48).Le32(0).Le32(54).Le32(headerSize).Le32(4).Le32(4).Le16(1).Le16(24).PadTo(54 + 48);
        return b.bytes();
    };
    // Only the directory is built, 6 bytes and 16 per image, and the size is added up from the
    // lengths it claims. One image of 1048554 bytes gives 6 + 16 + 1048554 = 1048576, which is
    // taken; one byte more is refused.
    auto ico = [](std::uint16_t kind, std::vector<std::uint32_t> images) {
        SampleBuilder b;
        b.Le16(0).Le16(kind).Le16(static_cast<std::uint16_t>(images.size()));
        for (std::uint32_t bytes : images) b.U8(16).U8(16).U8(0).U8(0).Le16(1).Le16(32).Le32(bytes).Le32(22);
        return b.bytes();
    };
    auto emf = [] {
        SampleBuilder b;
        // The signature falls at byte 40 and the file size at byte 48; its 128 bytes are a header
        // record of 108 and an end record of 20.
        b.Le32(1).Le32(108).Fill(32).Text(" EMF").Le32(0x10000).Le32(128).Le32(2).Le16(1).Le16(0).PadTo(108);
        b.Le32(14).Le32(20).Fill(12);  // the end-of-file record
        return b.bytes();
    };
    auto wmf = [] {  // a header and one end record: 12 words
        SampleBuilder b;
        b.Le16(1).Le16(9).Le16(0x300).Le32(12).Le16(0).Le32(3).Le16(0).Le32(3).Le16(0);
        return b.bytes();
    };
    auto placeable = [&](bool rightSum) {
        SampleBuilder b;
        b.Le32(0x9AC6CDD7u).Le16(0).Le16(0).Le16(0).Le16(100).Le16(80).Le16(1440).Le32(0);
        std::uint16_t sum = 0;
        // The checksum is the exclusive or of the ten 16-bit words before it, each read low byte
        // first. Flipping its lowest bit is enough to lose the match.
        for (std::size_t i = 0; i < 20; i += 2) sum ^= static_cast<std::uint16_t>(b.bytes()[i] | b.bytes()[i + 1] << 8);
        b.Le16(rightSum ? sum : sum ^ 1).Bytes(wmf());
        return b.bytes();
    };
    const auto bmpA = Make<FileBMPAnalyser>();
    const auto icoA = Make<FileICOAnalyser>();
    const auto wmfA = Make<FileWMFAnalyser>();
    const qvtest::HeaderCase cases[] = {
        {"BMP, 40-byte header", bmp(40), bmpA, 11, 102},
        {"BMP, 108-byte header", bmp(108), bmpA, -1, 0},
        {"icon, 16 images of 60,000 bytes", ico(1, std::vector<std::uint32_t>(16, 60000)), icoA, 34, 6 + 16 * 60016},
        {"icon, 17 images", ico(1, std::vector<std::uint32_t>(17, 100)), icoA, -1, 0},
        {"icon of 1,048,576 bytes", ico(1, {1048554}), icoA, 34, 1048576},
        {"icon of 1,048,577 bytes", ico(1, {1048555}), icoA, -1, 0},
        {"cursor", ico(2, {744}), icoA, 20, 6 + 760},
        {"EMF", emf(), Make<FileEMFAnalyser>(), 26, 128},
        {"WMF", wmf(), wmfA, 70, 24},
        {"placeable WMF", placeable(true), wmfA, 70, 22 + 24},
        {"placeable WMF, wrong checksum", placeable(false), wmfA, -1, 0},
    };
    qvtest::ExpectHeaderCases(cases);
}

// --- PSD, PSP ----------------------------------------------------------------

TEST(ImageAnalysers, PsdRawPlanesOfAnImpossibleSizeDoNotWrap) {
    // 4 channels of 2^31 x 2^31 pixels at 16 bits: 2^68 bits, which a 32-bit
    // product would turn into 0.
    SampleBuilder b;
    b.Text("8BPS").Be16(1).Fill(6).Be16(4).Be32(0x80000000u).Be32(0x80000000u).Be16(16).Be16(3);
    // Three empty sections and compression 0, raw planes, leave the size to the product of the
    // header's fields.
    b.Be32(0).Be32(0).Be32(0).Be16(0);
    FilePSDAnalyser analyser;
    EXPECT_EQ(CarveSample(analyser, b.bytes()).size, CarveLimits{}.largestFile);
}

// The text with its filler takes 32 bytes and the two fields after it 4, so the blocks start at
// 36. Each has a 10-byte head and `dataBytes` of data, whatever length it claims.
SampleBuilder Psp(std::vector<std::uint32_t> blockLengths, std::size_t dataBytes) {
    SampleBuilder b;
    b.Text("Paint Shop Pro Image File\n\x1a").Fill(5).Le16(5).Le16(0);
    for (std::uint32_t length : blockLengths) b.Text("~BK").U8(0).Le16(0).Le32(length).Fill(dataBytes, 0x33);
    return b;
}

// Two blocks of 300 give 36 + 2 * 310 = 656 bytes; one of 400 gives only 446. In the wrapping case
// the second block's data also starts at 656, and 656 + 0xFFFFFFF0 in 32 bits would be 640, inside
// the file, so the position has to be kept wider.
TEST(ImageAnalysers, PspBlockWalk) {
    FilePSPAnalyser analyser;
    const SampleBuilder twoBlocks = Psp({300, 300}, 300);
    const auto result = CarveSample(analyser, twoBlocks.bytes());
    EXPECT_EQ(result.typeId, 55);
    EXPECT_EQ(result.size, static_cast<std::int64_t>(twoBlocks.size()));
    EXPECT_EQ(CarveSample(analyser, Psp({400}, 400).bytes()).size, 0) << "fewer than 512 bytes";
    // A block length near 2^32 does not wrap the position back into the file.
    EXPECT_EQ(CarveSample(analyser, Psp({600, 0xFFFFFFF0u}, 600).bytes()).size,
              CarveLimits{}.largestFile);
    SampleBuilder wrongText = Psp({600}, 600);
    wrongText.bytes()[30] = 1;
    EXPECT_FALSE(CarveSample(analyser, wrongText.bytes()).matched);
}

// --- SVG -----------------------------------------------------------------------

constexpr char kSvgHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">\n";

// `<svg` has to be followed by `>` or a blank. The last case is given its length, 29, because the
// zero byte inside would otherwise end the string and leave the tag behind it out of the sample.
TEST(ImageAnalysers, SvgStartTags) {
    struct Case {
        std::string text;
        bool match;
    } cases[] = {
        {kSvgHead, true},
        {"<?xml version=\"1.0\"?>\n<svg>\n<rect/>", true},
        {"<?xml version=\"1.0\"?>\n<svg\rwidth=\"3\"/>", false},  // CR and no blank after it
        {"<?xml version=\"1.0\"?>\n<svgx a=\"1\"/>", false},
        {"<?xml version='1.0'?>\n<svg >", false},  // the declaration's quote is a double quote
        {std::string("<?xml version=\"1.0\"?>\n\0<svg >", 29), false},  // the text ends at a zero byte
    };
    FileSVGAnalyser analyser;
    for (const Case& c : cases)
        EXPECT_EQ(CarveSample(analyser, std::vector<std::uint8_t>(c.text.begin(), c.text.end())).matched, c.match)
            << c.text;
}

// The size is counted from the line break before `</svg>`: one byte for it, six for the tag and
// two after it. With CR LF those two are the line end; with a bare LF the second is the byte after
// it, so the tag at 1000 gives 1009 although the text ends at 1008.
TEST(ImageAnalysers, SvgEndTagInTheFirstSectorThatEndsInZeros) {
    struct Case {
        const char* name;
        std::function<SampleBuilder()> build;
        std::int64_t size;
    };
    const Case cases[] = {
        {"CR LF after the end tag is included",
         [] { SampleBuilder b; b.Text(kSvgHead).Text("<rect/>\n</svg>\r\n"); return b; },
         static_cast<std::int64_t>(sizeof kSvgHead - 1 + 7 + 9)},
        {"an end tag in a sector that ends with text is passed over",
         [] {
             SampleBuilder b;
             // Blanks fill the first sector to its end, so the end tag inside the comment does not
             // close the file.
             b.Text(kSvgHead).Text("<!--\n</svg> -->").PadTo(512, ' ').Text("<rect/>").PadTo(1000, ' ');
             b.Text("\n</svg>\n");
             return b;
         },
         1000 + 9},
        {"an end tag across a sector edge",
         [] { SampleBuilder b; b.Text(kSvgHead).PadTo(509, ' ').Text("\n</svg>\n"); return b; }, 509 + 9},
    };
    // In the last case the line break and `</` fill bytes 509 to 511, so the search has to join
    // two sectors to see the tag.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSVGAnalyser analyser;
        const auto result = CarveSample(analyser, c.build().bytes());
        EXPECT_EQ(result.typeId, 91);
        EXPECT_EQ(result.size, c.size);
    }
}

}  // namespace
