// The MP3 analyser: files written by lame (ID3v2.3 and ID3v1 tags, an
// "Info" header, bare frames) carve to their sizes with their names; the
// frame walk's resynchronisation, trailing tags, the "Xing" byte count and
// the memory of the last bare file hold at their edges; frame headers and
// ID3 text frames decode as the standards say.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "carving/analysers/audio/FileMP3Analyser.h"
#include "carving/analysers/audio/Id3Text.h"
#include "carving/analysers/audio/MpegAudioFrameHeader.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/SampleBuilder.h"
#include "tests/support/Tool.h"

using qvtest::CarveOptions;
using qvtest::CarveSample;
using qvtest::SampleBuilder;

namespace {

// Free space after a file: zeros, in which no frame starts.
CarveOptions ZerosAfter() {
    CarveOptions options;
    // 80 KiB is more than the 65,536 foreign bytes after which a tagged walk gives up, so such a
    // walk ends within these zeros.
    options.after.assign(80 * 1024, 0);
    return options;
}

TEST(Mp3Analyser, LameFilesCarveToTheirSizesWithTheirNames) {
    QV_SKIP_WITHOUT_TOOLS("sox", "lame");
    const std::vector<std::string> tone = {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "@tone.wav", "synth", "1.2", "sine", "440"};
    const std::vector<std::string> names = {"--tt", "Song", "--ta", "A/B", "--ty", "2001"};
    // Two steps whose order matters: sox writes a stereo tone of 1.2 seconds, then lame encodes
    // it. The case's options and, if wanted, the names go before the two file names, input first.
    auto lame = [&](std::vector<std::string> options, bool named) {
        std::vector<std::string> step{"lame", "--quiet"};
        step.insert(step.end(), options.begin(), options.end());
        if (named) step.insert(step.end(), names.begin(), names.end());
        step.push_back("@tone.wav");
        step.push_back("@a.mp3");
        return qvtest::ToolSteps{tone, step};
    };
    struct Case {
        const char* name;
        qvtest::ToolSteps steps;
        // The texts expected: title and artist joined by an underscore, the year, and the artist
        // alone. The slash of "A/B" becomes an underscore in both places. The rows with only an
        // ID3v1 tag expect no year, although lame is given one there too.
        std::string text, text2, codeText;
    } cases[] = {
        {"ID3v2.3 tag", lame({"-b", "128", "--id3v2-only"}, true), "Song_A_B", "2001", "A_B"},
        {"ID3v1 tag after an Info header", lame({"-b", "320", "--id3v1-only"}, true), "Song_A_B", "", "A_B"},
        {"Info header, no tag", lame({"-b", "320"}, false), "", "", ""},
        {"bare frames", lame({"-b", "128", "-t"}, false), "", "", ""},
        {"bare frames and an ID3v1 tag", lame({"-b", "128", "-t", "--id3v1-only"}, true), "Song_A_B", "", "A_B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::vector<std::uint8_t> sample = qvtest::MakeWithTools(c.steps, "a.mp3", error);
        ASSERT_FALSE(sample.empty()) << error;
        // A new analyser for each case keeps the memory of the last bare file from reaching the
        // next one.
        FileMP3Analyser analyser;
        const auto result = CarveSample(analyser, sample, ZerosAfter());
        EXPECT_EQ(result.typeId, 43);
        EXPECT_EQ(result.size, static_cast<std::int64_t>(sample.size()));
        EXPECT_EQ(result.extraText, c.text);
        EXPECT_EQ(result.extraText2, c.text2);
        EXPECT_EQ(result.codeText, c.codeText);
        // The code goes with the artist: 2 when a tag gave one, -1 when there is none.
        EXPECT_EQ(result.code, c.codeText.empty() ? -1 : 2);
    }
}

// Songs that follow one another at sector starts, the first tagged, the others
// as lame writes them (an "Info" or "Xing" header in the first frame, mono or
// stereo): each walk ends where the next song begins, not in the songs after it.
TEST(Mp3Analyser, SongsBackToBackAfterATaggedFileEachCarveToTheirOwnLength) {
    QV_SKIP_WITHOUT_TOOLS("sox", "lame");
    const std::vector<std::vector<std::string>> songs = {
        {"-b", "128", "--id3v2-only", "--tt", "Song", "--ta", "A"},
        {"-b", "128"},
        {"-V", "5"},
        {"-b", "64", "-m", "m"},
        {"-b", "160", "--id3v2-only", "--tt", "Other"},
        {"-b", "96"},
    };
    // Four empty sectors come first, so the first song starts at sector 4 and not at the start of
    // the device.
    std::vector<std::uint8_t> image(4 * 512, 0);
    std::vector<std::pair<std::int64_t, std::size_t>> placed;  // start sector, bytes
    for (std::size_t i = 0; i < songs.size(); ++i) {
        // Even the smallest bare song has to pass that limit: 64 kbit/s for 2.0 seconds is about
        // 16,000 bytes. A shorter tone would carve to 0 for its length alone and say nothing about
        // where the walk ends.
        const std::string seconds = i % 2 ? "2.0" : "2.6";  // above the smallest bare file (10,240 bytes)
        const std::string pitch = std::to_string(300 + 70 * i);
        std::vector<std::string> lame{"lame", "--quiet"};
        lame.insert(lame.end(), songs[i].begin(), songs[i].end());
        lame.insert(lame.end(), {"@tone.wav", "@a.mp3"});
        const qvtest::ToolSteps steps = {
            {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "@tone.wav", "synth", seconds, "sine", pitch}, lame};
        std::string error;
        const std::vector<std::uint8_t> song = qvtest::MakeWithTools(steps, "a.mp3", error);
        ASSERT_FALSE(song.empty()) << error;
        // Noted before the song is appended, while the image still ends at a sector edge: the
        // division is exact and gives the sector where the song will start.
        placed.emplace_back(static_cast<std::int64_t>(image.size() / 512), song.size());
        image.insert(image.end(), song.begin(), song.end());
        // Rounds up to whole sectors, 1,000 bytes to 1,024 for instance, so the next song starts
        // at a sector edge. The gap is under 512 zeros, far too short to end a tagged walk by
        // itself; the start of the next song has to do it.
        image.resize((image.size() + 511) / 512 * 512, 0);
    }
    // The last song has no successor to stop its walk, so it gets the same 80 KiB of zeros as a
    // single sample.
    image.resize(image.size() + 80 * 1024, 0);
    CMemoryStorageDevice device(std::move(image));
    FileMP3Analyser analyser;  // one for all, as the carved-file tree has
    for (const auto& [sector, bytes] : placed) {
        SCOPED_TRACE(sector);
        const auto result = qvtest::CarveOnDevice(analyser, device, sector);
        EXPECT_EQ(result.typeId, 43);
        EXPECT_EQ(result.size, static_cast<std::int64_t>(bytes));
    }
}

// --- hand-built files ------------------------------------------------------------

constexpr std::size_t kFrameBytes = 417;  // MPEG-1 Layer III, 128 kbit/s, 44,100 Hz

// Each frame is a four-byte header and 413 bytes of filler. The length follows from the header:
// 144 * 128,000 / 44,100 is 417 when rounded down, with no padding byte. The filler holds no 0xFF,
// so no frame can seem to start inside another.
void Frames(SampleBuilder& b, int count) {
    for (int i = 0; i < count; ++i) b.U8(0xFF).U8(0xFB).U8(0x90).U8(0x44).Fill(kFrameBytes - 4, 0x55);
}

struct Id3Frame {
    std::string id;
    std::vector<std::uint8_t> data;
};

// The first data byte of a text frame names its encoding: 0 is ISO-8859-1, 1 is UTF-16 with a
// byte-order mark, 3 is UTF-8. The text is copied as it stands, so the caller passes it already
// encoded.
Id3Frame Text(std::string id, std::string text, std::uint8_t encoding = 0) {
    std::vector<std::uint8_t> data{encoding};
    data.insert(data.end(), text.begin(), text.end());
    return {std::move(id), std::move(data)};
}

// Builds the body first because the tag's header holds its size. Frame sizes are written as plain
// 32-bit numbers, which is the form of version 3; version 4 uses seven bits a byte, and the two
// agree only below 128. Frames for a version 4 tag must therefore stay shorter than that.
SampleBuilder Id3v2(std::uint8_t version, const std::vector<Id3Frame>& frames, std::size_t padding = 20) {
    SampleBuilder body;
    for (const Id3Frame& f : frames) body.Text(f.id).Be32(static_cast<std::uint32_t>(f.data.size())).Le16(0).Bytes(f.data);
    body.Fill(padding);
    const auto size = static_cast<std::uint32_t>(body.size());
    SampleBuilder b;
    b.Text("ID3").U8(version).U8(0).U8(0);
    // The tag's size goes out in four bytes of seven bits and leaves out the ten-byte header. A
    // body of 345 bytes, for example, becomes 0, 0, 2, 89, since 2 * 128 + 89 is 345.
    for (const int shift : {21, 14, 7, 0}) b.U8(static_cast<std::uint8_t>((size >> shift) & 0x7F));
    b.Bytes(body.bytes());
    return b;
}

// The fields add up to the fixed 128 bytes. Title and artist may have at most 30 characters and
// the year at most 4: the fill lengths are unsigned, so a longer text would wrap round to a huge
// fill.
SampleBuilder Id3v1(const std::string& title, const std::string& artist, const std::string& year) {
    SampleBuilder b;
    b.Text("TAG").Text(title).Fill(30 - title.size()).Text(artist).Fill(30 - artist.size());
    b.Fill(30).Text(year).Fill(4 - year.size()).Fill(28).U8(0).U8(1).U8(12);  // album, year, comment, track, genre
    return b;
}

// Three frames of 15, 14 and 15 bytes, headers included. With 20 bytes of padding and the tag's
// header they make a tag of 74 bytes.
const std::vector<Id3Frame> kSongTags = {Text("TIT2", "Song"), Text("TPE1", "A/B"), Text("TYER", "2001")};

TEST(Mp3Analyser, MatchesTagsOfVersion3And4AndValidFrameHeaders) {
    struct Case {
        std::vector<std::uint8_t> head;
        bool match;
    } cases[] = {
        {{'I', 'D', '3', 2, 0, 0, 0, 0, 0, 0}, false},
        {{'I', 'D', '3', 3, 0, 0, 0x80, 0x80, 0x80, 0x80}, true},  // whatever follows
        {{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}, true},
        {{0xFF, 0xFB, 0x90, 0x44}, true},
        {{0xFF, 0xFB, 0xF0, 0x44}, false},  // bit-rate index 15
        {{0xFF, 0x7B, 0x90, 0x44}, false},  // sync bits incomplete
    };
    FileMP3Analyser analyser;
    for (const Case& c : cases) {
        std::vector<std::uint8_t> sector = c.head;
        // Match is given a whole sector, so the few header bytes are padded with zeros.
        sector.resize(512, 0);
        CRawFileInfo record;
        EXPECT_EQ(analyser.Match(sector, &record) != 0, c.match) << int{c.head[3]};
    }
}

TEST(Mp3Analyser, TaggedWalkEnds) {
    auto tagged = [](const std::function<void(SampleBuilder&)>& audio) {
        SampleBuilder b = Id3v2(3, kSongTags);
        audio(b);
        return b;
    };
    const std::size_t tagBytes = Id3v2(3, kSongTags).size();
    // The end of the fifth frame: 74 + 5 * 417 = 2,159. Cases that expect this size check that
    // nothing after the last accepted frame is counted.
    const std::size_t five = tagBytes + 5 * kFrameBytes;
    struct Case {
        const char* name;
        SampleBuilder sample;
        std::int64_t size;  // -1: the sample's size
    } cases[] = {
        {"no frame after the tag", tagged([](SampleBuilder& b) { b.Fill(3000, 0x41); }), 0},
        {"65,536 foreign bytes end the file at its last frame",
         tagged([](SampleBuilder& b) { Frames(b, 5); b.Fill(65536); Frames(b, 5); }), static_cast<std::int64_t>(five)},
        {"1,000 foreign bytes between frames belong to the file",
         tagged([](SampleBuilder& b) { Frames(b, 5); b.Fill(1000, 0x41); Frames(b, 5); }), -1},
        {"an ID3v1 tag with zeros after it ends the file",
         tagged([](SampleBuilder& b) { Frames(b, 5); b.Bytes(Id3v1("", "", "").bytes()); }), -1},
        {"an ID3v1 tag with text after it in its sector is stepped over",
         tagged([](SampleBuilder& b) { Frames(b, 5); b.Bytes(Id3v1("", "", "").bytes()).Fill(700, 0x41); }),
         static_cast<std::int64_t>(five)},
        {"a tag at a sector edge starts the next file",
         tagged([](SampleBuilder& b) {
             // The frames end at 2,159 and the padding runs to 2,560, a multiple of 512, so the
             // second tag lies at a sector edge. In the next case the same tag follows directly at
             // 2,159, inside a sector, and the walk goes on through the frames behind it.
             Frames(b, 5);
             b.PadTo((b.size() + 511) / 512 * 512).Bytes(Id3v2(3, {}).bytes());
             Frames(b, 5);
         }),
         static_cast<std::int64_t>(five)},
        {"the same tag in mid-sector is stepped over",
         tagged([](SampleBuilder& b) { Frames(b, 5); b.Bytes(Id3v2(3, {}).bytes()); Frames(b, 5); }), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileMP3Analyser analyser;
        const auto result = CarveSample(analyser, c.sample.bytes(), ZerosAfter());
        EXPECT_EQ(result.size, c.size == -1 ? static_cast<std::int64_t>(c.sample.size()) : c.size);
    }
}

TEST(Mp3Analyser, NamesFromTheTags) {
    struct Case {
        const char* name;
        SampleBuilder tag;
        SampleBuilder trailer;
        // A missing artist still leaves the underscore after the title, as in "Song_". The version
        // 2 tag wins where both tags have a field: "Song" stays although the trailer says "Other".
        std::string text, year, artist;
    } cases[] = {
        {"title, artist and year", Id3v2(3, kSongTags), {}, "Song_A_B", "2001", "A_B"},
        {"no artist", Id3v2(3, {Text("TIT2", "Song")}), {}, "Song_", "", ""},
        {"ID3v2.4 in UTF-8", Id3v2(4, {Text("TIT2", "Song", 3), Text("TPE1", "A/B", 3)}), {}, "Song_A_B", "", "A_B"},
        {"an ID3v1 tag fills what the version 2 tag left empty", Id3v2(3, {Text("TIT2", "Song")}),
         Id3v1("Other", "Band", "1999"), "Song_Band", "1999", "Band"},
        {"a UTF-16 artist with a big-endian mark is no artist",
         Id3v2(3, {Text("TIT2", "Song"), Text("TPE1", std::string("\xFE\xFF\0A", 4), 1)}), {}, "Song_", "", ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleBuilder b = c.tag;
        Frames(b, 5);
        // The trailer is empty in most cases. Where there is one, its 128 bytes belong to the file
        // and count in the size expected below.
        b.Bytes(c.trailer.bytes());
        FileMP3Analyser analyser;
        const auto result = CarveSample(analyser, b.bytes(), ZerosAfter());
        EXPECT_EQ(result.size, static_cast<std::int64_t>(b.size()));
        EXPECT_EQ(result.extraText, c.text);
        EXPECT_EQ(analyser.GetText1(), c.text);
        EXPECT_EQ(result.extraText2, c.year);
        EXPECT_EQ(analyser.GetText2(), c.year);
        // Starts at 0, which is neither of the values expected, so a call that leaves the code
        // unset fails the test.
        int code = 0;
        std::string artist;
        analyser.GetCodeAndText(&code, artist);
        EXPECT_EQ(artist, c.artist);
        EXPECT_EQ(code, c.artist.empty() ? -1 : 2);
        EXPECT_EQ(result.codeText, c.artist);
    }
}

TEST(Mp3Analyser, AttachedPictureRange) {
    const Id3Frame picture{"APIC", std::vector<std::uint8_t>(300, 0x10)};
    SampleBuilder b = Id3v2(3, {Text("TIT2", "Song"), picture});
    Frames(b, 3);
    FileMP3Analyser analyser;
    // The carve result is not needed, but the analysis has to run first: it is what finds the
    // range that GetTwoValues hands out.
    CarveSample(analyser, b.bytes(), ZerosAfter());
    std::int64_t offset = 0, length = 0;
    analyser.GetTwoValues(&offset, &length);
    // The 15 is the title frame in front of the picture: ten bytes of frame header and five of
    // data.
    EXPECT_EQ(offset, 15 + 63);  // the picture frame's place in the tag, as the preview expects it
    EXPECT_EQ(length, 300);
}

TEST(Mp3Analyser, XingByteCount) {
    SampleBuilder b;
    // The frame's four header bytes and 32 bytes of side information put "Xing" at offset 36. The
    // flags value 3 announces both a frame count, 7,000, and a byte count, 3,000,000. Only zeros
    // follow, so the size can come from the byte count alone and not from a walk over frames.
    b.U8(0xFF).U8(0xFB).U8(0xE0).U8(0x44).Fill(32).Text("Xing").Be32(3).Be32(7000).Be32(3000000);
    b.PadTo(3000000, 0);
    FileMP3Analyser analyser;
    EXPECT_EQ(CarveSample(analyser, b.bytes()).size, 3000000);
    // The tag starts exactly where the byte count ends, so it is found there and adds its 128
    // bytes.
    b.Bytes(Id3v1("Song", "A/B", "2001").bytes());
    const auto tagged = CarveSample(analyser, b.bytes());
    EXPECT_EQ(tagged.size, 3000128);
    EXPECT_EQ(tagged.extraText, "Song_A_B");
}

TEST(Mp3Analyser, BareFramesRememberTheLastFile) {
    FileMP3Analyser analyser;
    SampleBuilder shortFile;
    // Below the 10,240 bytes a bare file needs, so it is refused.
    Frames(shortFile, 20);  // 8,340 bytes
    EXPECT_EQ(CarveSample(analyser, shortFile.bytes(), ZerosAfter()).size, 0);

    SampleBuilder file;
    Frames(file, 40);  // 16,680 bytes: sectors 10 to 42 of the device
    CarveOptions at = ZerosAfter();
    at.atSector = 10;
    // An assertion, because the checks below mean nothing unless this file was found and
    // remembered.
    ASSERT_EQ(CarveSample(analyser, file.bytes(), at).size, 40 * 417);
    // The bytes stay the same from here on and only the start sector moves, so a size of 0 comes
    // from the remembered range and not from the data.
    at.atSector = 11;  // inside the file found last
    EXPECT_EQ(CarveSample(analyser, file.bytes(), at).size, 0);
    at.atSector = 5;  // its walk ends at sector 38, inside the file found last
    EXPECT_EQ(CarveSample(analyser, file.bytes(), at).size, 0);
    at.atSector = 60;
    EXPECT_EQ(CarveSample(analyser, file.bytes(), at).size, 40 * 417);
}

// --- frame headers and ID3 texts ----------------------------------------------------

TEST(MpegAudioFrameHeader, ParsesAndMeasuresFrames) {
    struct Case {
        std::uint8_t b1, b2, b3;
        std::uint32_t length;  // 0: no frame
    } cases[] = {
        {0xFB, 0x90, 0x00, 417},  // MPEG-1 Layer III, 128 kbit/s, 44,100 Hz
        {0xFB, 0x92, 0x00, 418},  // the same, padded
        {0xFB, 0x00, 0x00, 0},    // free format
        {0xFB, 0x9C, 0x00, 0},    // sample-rate index 3
        {0xFB, 0x90, 0x02, 0},    // emphasis 2
        {0xEB, 0x90, 0x00, 0},    // version bits 01
        {0xF9, 0x90, 0x00, 0},    // layer bits 00
        {0xFD, 0x10, 0x00, 0},    // MPEG-1 Layer II, 32 kbit/s in stereo
        {0xFD, 0x10, 0xC0, 104},  // ... in single-channel mode
        {0xFD, 0xE0, 0xC0, 0},    // ... 384 kbit/s in single-channel mode
        {0xF3, 0x80, 0x00, 208},  // MPEG-2 Layer III, 64 kbit/s, 22,050 Hz
        {0xE3, 0x80, 0x00, 417},  // MPEG-2.5 Layer III, 64 kbit/s, 11,025 Hz
        {0xFF, 0x12, 0x00, 36},   // MPEG-1 Layer I, 32 kbit/s, 44,100 Hz, padded
    };
    for (const Case& c : cases) {
        MpegAudioFrameHeader header;
        const bool parsed = header.Parse(0xFF, c.b1, c.b2, c.b3);
        EXPECT_EQ(parsed, c.length != 0) << std::hex << int{c.b1} << " " << int{c.b2} << " " << int{c.b3};
        // The length is asked for only after a successful parse.
        if (parsed) {
            EXPECT_EQ(header.GetFrameLength(), c.length) << std::hex << int{c.b1} << " " << int{c.b2};
        }
    }
}

TEST(Id3Text, DecodesTextFramesByEncoding) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::string result;  // from a text that was "old"
    } cases[] = {
        {"ISO-8859-1", {0, 'A', 0xE9}, "A\xC3\xA9"},
        {"UTF-16, little-endian mark", {1, 0xFF, 0xFE, 'A', 0, 0xE9, 0}, "A\xC3\xA9"},
        {"UTF-16, big-endian mark", {1, 0xFE, 0xFF, 0, 'A'}, "old"},
        {"UTF-16 without a mark", {2, 0, 'A'}, "old"},
        {"UTF-8", {3, 'A', 0xC3, 0xA9}, "A\xC3\xA9"},
        {"UTF-8, invalid", {3, 'A', 0xC3, 0x41}, ""},
        {"UTF-8, a cut sequence keeps what came before", {3, 'A', 0xE2, 0x82}, "A"},
        {"unknown encoding", {7, 'A'}, "old"},
    };
    for (const Case& c : cases) {
        // A text that is not empty at the start tells two outcomes apart: an encoding that is not
        // decoded leaves "old" in place, while invalid UTF-8 clears it.
        std::string text = "old";
        DecodeId3Text(c.data, text);
        EXPECT_EQ(text, c.result) << c.name;
    }
    std::string longText = "old";
    std::vector<std::uint8_t> utf16{1, 0xFF, 0xFE};
    for (int i = 0; i < 200; ++i) utf16.insert(utf16.end(), {0xE9, 0});  // 400 bytes once converted
    // A text that grows too long in UTF-8 is dropped whole and not cut to fit, and the old text
    // goes with it.
    DecodeId3Text(utf16, longText);
    EXPECT_EQ(longText, "");
}

}  // namespace
