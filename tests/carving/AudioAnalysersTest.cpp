// The Ogg, AIFF, AU, APE, MIDI and 3DS analysers: samples written by sox and
// oggenc and hand-built files carve to their exact sizes; header checks and
// walk limits hold at their edges.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carving/analysers/AudioAnalysers.h"
#include "carving/toolkit/CarveSession.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/HeaderCases.h"
#include "tests/carving/SampleBuilder.h"
#include "tests/support/Tool.h"

using qvtest::CarveSample;
using qvtest::SampleBuilder;

namespace {

using qvtest::Make;
using Maker = qvtest::AnalyserMaker;

// Has to run first, as the later steps read its file. With no input (-n), synth makes 1.3 seconds
// at 22,050 Hz: 28,665 stereo frames, or 114,660 bytes of samples.
const qvtest::ToolSteps kTone = {{"sox", "-n", "-r", "22050", "-c", "2", "-b", "16", "@tone.wav", "synth", "1.3", "sine", "440"}};

qvtest::ToolSteps ToneThen(std::vector<std::string> step) {
    qvtest::ToolSteps steps = kTone;
    steps.push_back(std::move(step));
    return steps;
}

TEST(AudioAnalysers, ToolSamplesCarveToTheirSizes) {
    QV_SKIP_WITHOUT_TOOLS("sox", "oggenc");
    struct Case {
        const char* name;
        qvtest::ToolSteps steps;
        std::string output;
        Maker make;
        int type;
    } cases[] = {
        {"Ogg Vorbis", ToneThen({"oggenc", "-Q", "-o", "@a.ogg", "@tone.wav"}), "a.ogg", Make<CFileOggAnalyser>(), 82},
        {"AIFF", ToneThen({"sox", "@tone.wav", "@a.aiff"}), "a.aiff", Make<CFileAIFAnalyzer>(), 80},
        {"AIFC", ToneThen({"sox", "@tone.wav", "@a.aifc"}), "a.aifc", Make<CFileAIFAnalyzer>(), 80},
        {"AU", ToneThen({"sox", "@tone.wav", "@a.au"}), "a.au", Make<FileAUAnalyser>(), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::vector<std::uint8_t> sample = qvtest::MakeWithTools(c.steps, c.output, error);
        ASSERT_FALSE(sample.empty()) << error;
        const auto analyser = c.make();
        const auto result = CarveSample(*analyser, sample);
        EXPECT_TRUE(result.matched);
        EXPECT_EQ(result.typeId, c.type);
        // Pseudo-random bytes follow the sample by default, so a walk that runs past the end gives
        // another size.
        EXPECT_EQ(result.size, static_cast<std::int64_t>(sample.size()));
    }
}

// --- Ogg -----------------------------------------------------------------------

void OggPage(SampleBuilder& b, std::size_t total) {
    // Rounded up for a short last segment: a 4,096-byte page has 4,069 bytes after its fixed
    // header, so 16 table bytes and a body of 4,053. One byte holds the count, which limits total
    // to 65,307.
    const std::size_t segments = (total - 27 + 255) / 256;  // each segment with its table byte
    std::size_t body = total - 27 - segments;
    b.Text("OggS").U8(0).U8(0).Fill(8).Le32(1).Le32(0).Le32(0).U8(static_cast<std::uint8_t>(segments));
    // Entries before the last are 255 and the last holds the rest: 15 * 255 = 3,825, then 228.
    // Rounding up leaves at least 255 * i bytes of body, so the subtraction cannot wrap.
    for (std::size_t i = 0; i < segments; ++i) b.U8(static_cast<std::uint8_t>(std::min<std::size_t>(body - 255 * i, 255)));
    b.Fill(body, 0x4F);
}

TEST(AudioAnalysers, OggPagesFollowingEachOther) {
    CFileOggAnalyser analyser;
    SampleBuilder two;
    OggPage(two, 4096);
    OggPage(two, 3000);
    qvtest::CarveOptions zeros;
    zeros.after.assign(4096, 0);
    EXPECT_EQ(CarveSample(analyser, two.bytes(), zeros).size, 7096);
    // The third page starts at byte 7,096, inside a sector, so it is found by the second page's
    // length and not at a sector's start.
    SampleBuilder three = two;
    OggPage(three, 700);
    EXPECT_EQ(CarveSample(analyser, three.bytes(), zeros).size, 7796);
}

// --- AIFF, AU, 3DS ---------------------------------------------------------------

TEST(AudioAnalysers, HeaderChecks) {
    // The FORM length leaves out its own 8-byte chunk header, so 992 stands for a file of 1,000
    // bytes.
    auto form = [](const char* type) {
        SampleBuilder b;
        b.Text("FORM").Be32(1000 - 8).Text(type).PadTo(1000, 1);
        return b.bytes();
    };
    // Builds the 24-byte header alone: the expected size is offset plus length, 24 + 1,000 =
    // 1,024, with no sound data present. An offset of 16 would point inside the header.
    auto au = [](std::uint32_t offset, std::uint32_t size) {
        SampleBuilder b;
        b.Text(".snd").Be32(offset).Be32(size).Be32(3).Be32(8000).Be32(1);
        return b.bytes();
    };
    // The main chunk's length counts its own 6-byte header and so is the file's size. A 10-byte
    // chunk follows, then the editor chunk at byte 16; its length of 5,001 against 5,000 is
    // refused.
    auto mesh = [](std::uint32_t main, std::uint32_t editor) {
        SampleBuilder b;
        b.Le16(0x4D4D).Le32(main).Le16(0x0002).Le32(10).Le32(3).Le16(0x3D3D).Le32(editor);
        return b.bytes();
    };
    const qvtest::HeaderCase cases[] = {
        {"AIFC is carved as AIFF", form("AIFC"), Make<CFileAIFAnalyzer>(), 80, 1000},
        {"an ILBM picture is not", form("ILBM"), Make<CFileAIFAnalyzer>(), -1, 0},
        {"AU, offset 24 and 1,000 bytes", au(24, 1000), Make<FileAUAnalyser>(), 9, 1024},
        {"AU, offset 16", au(16, 1000), Make<FileAUAnalyser>(), -1, 0},
        {"AU of unknown length", au(24, 0xFFFFFFFF), Make<FileAUAnalyser>(), -1, 0},
        {"3DS", mesh(5000, 4000), Make<File3DSAnalyser>(), 1, 5000},
        {"3DS, main chunk length 0", mesh(0, 0), Make<File3DSAnalyser>(), -1, 0},
        {"3DS, editor chunk longer than the main chunk", mesh(5000, 5001), Make<File3DSAnalyser>(), -1, 0},
    };
    qvtest::ExpectHeaderCases(cases);
}

// --- MIDI ------------------------------------------------------------------------

// A standard MIDI file as a sequencer writes it: the header chunk, then one
// track chunk per entry (data bytes: note events and the end-of-track event).
std::vector<std::uint8_t> MidiFile(std::uint16_t format, const std::vector<std::uint32_t>& trackBytes,
                                   const char* chunkName = "MTrk") {
    SampleBuilder b;
    b.Text("MThd").Be32(6).Be16(format).Be16(static_cast<std::uint16_t>(trackBytes.size())).Be16(96);
    for (const std::uint32_t bytes : trackBytes) {
        b.Text(chunkName).Be32(bytes);
        // Each length counts the 4-byte end-of-track event, so it must be at least 4. For 100
        // bytes, 24 note events fill the first 96 and no padding is needed; with its 8-byte header
        // the chunk takes 108.
        const std::size_t start = b.size();
        while (b.size() + 4 <= start + bytes - 4) b.U8(0x00).U8(0x90).U8(0x3C).U8(0x40);
        b.PadTo(start + bytes - 4, 0x40);
        b.U8(0x00).U8(0xFF).U8(0x2F).U8(0x00);
    }
    return b.bytes();
}

TEST(AudioAnalysers, MidiTrackWalk) {
    // The last case gives the second track a length of 0xFFFFFFF0, which would end it at 14 + 108
    // + 8 + 4,294,967,280 bytes. The expected size is this limit, read from the defaults, and not
    // that sum.
    const std::int64_t largest = CarveLimits{}.largestFile;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> sample;
        bool match;
        std::int64_t size;
    } cases[] = {
        {"format 1, three tracks of 100 bytes", MidiFile(1, {100, 100, 100}), true, 14 + 3 * 108},
        {"track names in lower case", MidiFile(0, {100}, "mtrk"), true, 14 + 108},
        {"format 3", MidiFile(3, {100}), false, 0},
        {"no tracks", MidiFile(1, {}), false, 0},
        {"a track length near 2^32 ends the walk past the largest carved file",
         [] { auto m = MidiFile(1, {100, 100}); m[14 + 108 + 4] = 0xFF; m[14 + 108 + 5] = 0xFF; m[14 + 108 + 6] = 0xFF; m[14 + 108 + 7] = 0xF0; return m; }(),
         true, largest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileMIDAnalyser analyser;
        const auto result = CarveSample(analyser, c.sample);
        EXPECT_EQ(result.matched, c.match);
        if (c.match) {
            EXPECT_EQ(result.size, c.size);
        }
    }
}

// --- APE -------------------------------------------------------------------------

// The header after a descriptor: level 2000, 73728 blocks a frame, 10
// frames, 16-bit stereo at 44100 Hz.
void ApeHeader(SampleBuilder& b) { b.Le16(2000).Le16(0).Le32(73728).Le32(100).Le32(10).Le16(16).Le16(2).Le32(44100); }

TEST(AudioAnalysers, ApeDescriptorAndTagHeaders) {
    SampleBuilder b;
    // The descriptor takes 52 bytes with its MD5 sum and the header 24, so the frame data ends at
    // byte 5,000,000. The 32-byte tag header behind it makes the expected 5,000,032.
    b.Text("MAC ").Le16(3990).Le16(0).Le32(52).Le32(24).Le32(0).Le32(0).Le32(5000000 - 76).Le32(0).Le32(0);
    b.Fill(16, 0x21);  // the MD5 sum
    ApeHeader(b);
    b.PadTo(5000000, 0x21).Text("APETAGEX").Fill(24, 0x22);
    CFileAPEAnalyser analyser;
    const auto result = CarveSample(analyser, b.bytes());
    EXPECT_EQ(result.typeId, 81);
    EXPECT_EQ(result.size, 5000032);
    EXPECT_EQ(analyser.GetTypeId(), -1);

    SampleBuilder huge;  // a frame-data length of 2^64 - 2^32 and more: capped, not wrapped
    // The 20 bytes of 0xFF fill the five length fields after the header length, so a plain 64-bit
    // sum of them would wrap.
    huge.Text("MAC ").Le16(3990).Le16(0).Le32(52).Le32(24).Fill(20, 0xFF).Fill(16, 0x21);
    ApeHeader(huge);
    huge.PadTo(600, 0);
    EXPECT_EQ(CarveSample(analyser, huge.bytes()).size, CarveLimits{}.largestFile);
}

TEST(AudioAnalysers, ApeSeekTableBeforeVersion3980) {
    for (const bool wave : {false, true}) {
        SCOPED_TRACE(wave ? "after a stored WAVE header" : "at byte 40");
        SampleBuilder b;
        // Level 2000, no flags, two channels at 44100 Hz.
        b.Text("MAC ").Le16(3970).Le16(2000).Le16(0).Le16(2).Le32(44100).PadTo(40, 0x01);
        if (wave) b.Text("RIFF").PadTo(84, 0x01);
        // This is 40, or 84 behind the 44 bytes of the WAVE header. Entries count from the file's
        // start, so 200 is the first frame either way.
        const std::size_t table = b.size();
        b.Le32(200).Le32(300).Le32(400).Le32(0).PadTo(200, 0);
        b.PadTo(1000, 0x77);  // the frames: no zero word up to the end of the last
        CFileAPEAnalyser analyser;
        // The last used entry, 400, gives a frame's start and not its end. CarveSample fills the
        // sector with zeros from byte 1,000 to 1,024, and the expected size is where those zeros
        // begin.
        const auto result = CarveSample(analyser, b.bytes());
        EXPECT_EQ(result.size, 1000) << table;
    }
}

}  // namespace
